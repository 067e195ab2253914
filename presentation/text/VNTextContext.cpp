/*
 * Lays parsed markup into an IVNTextLayer as runs, and writes timed text as an engine thread. The
 * CText parser calls the overridden sink operations. putChar starts runs lazily through startRun,
 * which first makes room at the bottom, applies the break rules against the layer's text area
 * width, and hands each character to the layer with the pending ruby. Font changes split the open
 * run, so each run keeps one setting. A timed write copies its text into text_, and step places
 * characters on schedule, sleeping on the engine between them; tick writes the rest at once on a
 * skip or an interrupt.
 */
#include "presentation/text/VNTextContext.h"

#include <climits>
#include <cstdint>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "platform/log/QelLog.h"

namespace {

// setIndent multiplies this character's width at the current size by the indent count.
constexpr int kIdeographicSpace = 0x8140;  // "　", the unit of an indent

// Saturates a 64-bit intermediate to int, so products of game-data values such as pitch * height
// cannot wrap.
int clampToInt(int64_t value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

// Script names mapped to the ids that invoke switches on; the null entry ends the table for
// vnMergeMethodTable.
const MethodEntry VNTextContext::kMethodTable[] = {
    {"write", METHOD_WRITE},
    {"newline", METHOD_NEWLINE},
    {"scroll", METHOD_SCROLL},
    {"setIndent", METHOD_SET_INDENT},
    {"setAutoRoll", METHOD_SET_AUTO_ROLL},
    {nullptr, 0},
};

// Starts with the layer's default font settings and a line height of the default size. It takes
// one reference on the layer's object, which the destructor releases, and registers with the layer
// so that the layer's clear, scroll and cursor can reach it.
VNTextContext::VNTextContext(VNEngine* engine, IVNTextLayer* layer)
    : VNThread(engine),
      CText(layer->defaultSize(), layer->defaultColour(), layer->defaultEdgeColour(), layer->defaultAttr()),
      layer_(layer),
      pitch_(layer->defaultPitch()),
      lineHeight_(layer->defaultSize()),
      autoRoll_(layer->autoRoll()) {
  layer_->textLayerObject()->addRef();
  layer_->addContext(this);
}

VNTextContext::~VNTextContext() {
  // The layer must not keep this context as its last writer once the context is gone.
  if (layer_->lastWritingContext() == this) layer_->setLastWritingContext(nullptr);
  layer_->removeContext(this);
  layer_->textLayerObject()->release();
}

const char* VNTextContext::typeName() const { return "VNTextContext"; }

void VNTextContext::mergeMethodTables(VNMethodMap& map) {
  VNThread::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNTextContext::invoke(IScriptThread* args, int id) {
  switch (id) {
    // Arguments: 0 the text, 1 write it all at once, 2 show the layer afterwards. A timed write
    // passes count and duration 0 at speed 100, so the length comes from the layer's wait per
    // character.
    case METHOD_WRITE: {
      if (!args || args->argCount() < 1) return;
      const char* text = args->argText(0);
      if (args->argBool(1, false)) {
        writeAll(text);
      } else {
        write(args, text, 0, 0, 100);
      }
      if (args->argBool(2, false)) layer_->show();
      return;
    }
    case METHOD_NEWLINE:
      newLine();
      return;
    case METHOD_SCROLL:
      scrollLine();
      return;
    case METHOD_SET_INDENT:
      // Without arguments the indent goes back to 0.
      setIndent(args ? args->argInt(0, 0) : 0);
      return;
    case METHOD_SET_AUTO_ROLL:
      if (args && args->argCount() >= 1) autoRoll_ = args->argBool(0, false);
      return;
    default:
      VNThread::invoke(args, id);
      return;
  }
}

// ---- the sink ----------------------------------------------------------------------------------

int VNTextContext::defaultColor() { return layer_->defaultColour(); }
int VNTextContext::defaultEdgeColor() { return layer_->defaultEdgeColour(); }
int VNTextContext::defaultAttr() { return layer_->defaultAttr(); }
int VNTextContext::defaultSize() { return layer_->defaultSize(); }
int VNTextContext::defaultPitch() { return layer_->defaultPitch(); }

// Each new run carries the layer's current id and belongs to the layer from addTextInfo on; run_
// only points at it.
VNTextInfo* VNTextContext::appendRun(int x, int y, int size, int colour, int edgeColour, int attr) {
  auto* run = new VNTextInfo;
  run->x = x;
  run->y = y;
  run->size = size;
  run->attr = attr;
  run->colour = colour;
  run->edgeColour = edgeColour;
  run->id = layer_->currentId();
  layer_->addTextInfo(run);
  return run;
}

void VNTextContext::startRun() {
  // makeRoom comes first because scrolling a layer that does not keep lines moves y_, and the run
  // must take the moved y_.
  makeRoom();
  run_ = appendRun(indent_, y_, size_, colour_, edgeColour_, attr_);
}

void VNTextContext::putChar(int code) {
  // Any writing hides the waiting cursor.
  layer_->showCursor(false);
  // A code with lead byte 0x80 is reduced to its trail byte and placed as a single byte.
  if ((code >> 8) == 0x80) code &= 0xFF;
  if (!run_) startRun();

  // The reserve: a character must leave one size free at the right edge.
  const int advance = layer_->charWidth(run_->size, code);
  // Worked example: area 600, size 24, advance 24, run at x 0. With width 540, end is 588, which
  // fits, but end + size is 612, so an opening bracket moves down while other characters stay.
  // With width 560, end is 608, so the line breaks unless the character may hang.
  const int64_t end = static_cast<int64_t>(run_->x) + run_->width + advance + run_->size;
  const int area = layer_->textAreaWidth();
  if (end + run_->size > area && vnIsNoLineEndChar(code)) {
    newLine();
  } else if (end > area) {
    // hangCount_ of 0 or 1 still lets a character hang, so at most two characters per line hang
    // past the edge.
    if (vnIsNoLineStartChar(code) && hangCount_ <= 1) {
      ++hangCount_;
    } else {
      newLine();
    }
  }
  // After a break the character goes on the new line untested, so a narrow area cannot loop.
  if (!run_) startRun();

  layer_->placeChar(run_, code, pendingRuby_);
  // The line height follows the largest run size on the line; newLine advances by it.
  if (run_->size > lineHeight_) lineHeight_ = run_->size;
}

// Queued ruby waits for the next placed character, which takes every queued entry.
void VNTextContext::addRuby(int code, int offset) { pendingRuby_.push_back(PendingRuby{code, offset}); }

int VNTextContext::lineAdvance(int height) const {
  // A size of 0 (\s0 in game data) has no scale: the pitch is taken as it is.
  if (size_ <= 0) return pitch_;
  // The pitch scales with the line height. For example, pitch 28 at size 20, on a line whose
  // largest run is 40, gives 56.
  return clampToInt(static_cast<int64_t>(pitch_) * height / size_);
}

// The next line starts one advance below the open run's line top, or below y_ when no run is open.
// Clearing run_ makes the next character start a new run at the indent.
void VNTextContext::newLine() {
  const int advance = lineAdvance(lineHeight_);
  if (run_) {
    y_ = clampToInt(static_cast<int64_t>(run_->y) + advance);
    run_ = nullptr;
  } else {
    y_ = clampToInt(static_cast<int64_t>(y_) + advance);
  }
  // textBottom holds the largest line top reached, which the layer uses to limit rollUp.
  if (y_ > layer_->textBottom()) layer_->setTextBottom(y_);
  lineHeight_ = layer_->defaultSize();
  hangCount_ = 0;
  ++lineCount_;
}

void VNTextContext::setIndent(int n) {
  // For example, an indent of 2 with a 24-pixel space gives 48 pixels. It only affects runs that
  // startRun begins later.
  indent_ = clampToInt(static_cast<int64_t>(n) * layer_->charWidth(size_, kIdeographicSpace));
}

void VNTextContext::splitRun(int size, int colour, int edgeColour, int attr) {
  // Without an open run nothing is split; the caller's stored fields then apply at the next
  // startRun.
  if (run_) run_ = appendRun(run_->x + run_->width, run_->y, size, colour, edgeColour, attr);
}

void VNTextContext::setSize(int size, int pitch) {
  // The split run reads the open run's colour and attribute before size_ changes, so only the size
  // differs.
  if (run_) splitRun(size, run_->colour, run_->edgeColour, run_->attr);
  size_ = size;
  pitch_ = pitch;
}

void VNTextContext::setColor(int colour, int edgeColour) {
  if (run_) splitRun(run_->size, colour, edgeColour, run_->attr);
  colour_ = colour;
  edgeColour_ = edgeColour;
}

void VNTextContext::setAttr(int attr) {
  if (run_) splitRun(run_->size, run_->colour, run_->edgeColour, attr);
  attr_ = attr;
}

// ---- room, scrolling, cursor and reset ----------------------------------------------------------

void VNTextContext::makeRoom() {
  const int visible = layer_->visibleHeight();
  // A line overflows when its top, relative to the view, plus the current size passes the visible
  // height.
  auto overflows = [&] { return static_cast<int64_t>(y_) - layer_->scrollOffset() + size_ > visible; };
  if (layer_->keepLines() || autoRoll_) {
    while (overflows()) {
      // A scroll that gains nothing (a pitch of 0) would repeat for ever; the text then goes
      // below the visible area as on a layer that does not scroll.
      const int64_t before = static_cast<int64_t>(y_) - layer_->scrollOffset();
      scrollLine();
      if (static_cast<int64_t>(y_) - layer_->scrollOffset() >= before) break;
    }
  } else if (layer_->warnOnOverflow() && !overflowReported_ && overflows()) {
    qelLogWrite(2, "テキスト窓に表示する文字が多すぎます。\n");
    overflowReported_ = true;
  }
}

void VNTextContext::scrollLine() {
  const int amount = lineAdvance(lineHeight_);
  layer_->scrollText(amount);
  // A keep-lines layer only moves its view, so y_ stays in text coordinates. Otherwise the layer
  // shifts its runs up, and y_ follows by the same amount.
  if (!layer_->keepLines()) y_ = clampToInt(static_cast<int64_t>(y_) - amount);
}

void VNTextContext::placeCursor(int width) {
  // If the cursor would not fit behind the open run, it goes to the start of a new line.
  if (run_ && static_cast<int64_t>(run_->x) + run_->width + width > layer_->textAreaWidth()) newLine();
  makeRoom();
  // Text y is converted to surface y by adding the top margin and subtracting the scroll offset.
  const int top = layer_->topMargin() - layer_->scrollOffset();
  if (run_) {
    layer_->setCursorPosition(run_->x + run_->width, top + run_->y);
  } else {
    layer_->setCursorPosition(indent_, top + y_);
  }
}

void VNTextContext::reset(bool force) {
  // On a keep-lines layer an unforced reset only starts a new line below the kept text; otherwise
  // writing starts again at the top.
  if (!force && layer_->keepLines()) {
    newLine();
  } else {
    run_ = nullptr;
    y_ = 0;
    lineCount_ = 0;
  }
  indent_ = 0;
  hangCount_ = 0;
  lineHeight_ = layer_->defaultSize();
  overflowReported_ = false;
  // Both branches leave run_ null, so these calls split nothing and only store the defaults.
  setColor(defaultColor(), defaultEdgeColor());
  setSize(defaultSize(), defaultPitch());
  setAttr(defaultAttr());
}

void VNTextContext::forgetRun(VNTextInfo* run) {
  if (run && run == run_) run_ = nullptr;
}

// ---- writing -----------------------------------------------------------------------------------

void VNTextContext::carryOutPendingClear() {
  // A clear requested with now false is carried out at the start of the next write.
  if (layer_->pendingClear()) layer_->clear(true, false);
}

void VNTextContext::writeAll(const char* text) {
  carryOutPendingClear();
  if (!text) return;
  while (parseNext(&text, false)) {
  }
  layer_->setLastWritingContext(this);
}

void VNTextContext::write(IScriptThread* caller, const char* text, int count, int duration, int speed) {
  carryOutPendingClear();
  if (!text) return;
  // Skipping, or both duration and speed 0, writes the whole text at once.
  if ((caller && caller->isSkipping()) || (duration == 0 && speed == 0)) {
    while (parseNext(&text, false)) {
    }
    layer_->setLastWritingContext(this);
    return;
  }
  // Counting asks only for the defaults, so it changes no state of this context.
  if (count == 0) count = countChars(text);
  startTimedWrite(text, count, duration, speed);
  if (caller) {
    // The caller's thread is added as a waiter on this context with a timeout of -1.
    if (VNObject* thread = caller->callerThread()) addWaiter(thread, -1, INTERRUPT_NONE);
  }
}

void VNTextContext::startTimedWrite(const char* text, int count, int duration, int speed) {
  // A restart ends the sleep of the write it replaces, so the new first character is not held
  // back by the old one's timing.
  if (engine()) endWait(engine());
  setDelay(0);
  start();
  // text_ is a std::string, so the text is copied and the caller's buffer may go away.
  text_ = text ? text : "";
  cursor_ = 0;
  written_ = 0;
  count_ = count;
  if (duration == 0) {
    // For example, wait 40 ms at speed 150 gives 60 ms per character; 12 characters give 720 ms.
    const int perChar = clampToInt(static_cast<int64_t>(layer_->waitPerChar()) * speed / 100);
    duration = clampToInt(static_cast<int64_t>(count) * perChar);
  }
  duration_ = duration;
}

void VNTextContext::sleep(int ms) {
  if (engine()) {
    engine()->addWaiter(this, ms, INTERRUPT_NONE);
  } else {
    setDelay(ms);  // a context without an engine sleeps by its delay
  }
}

void VNTextContext::step() {
  while (cursor_ < text_.size() && text_[cursor_] != 0) {
    // Character i is due at duration * i / count. With 720 ms and 12 characters, character 5 is
    // due at 300 ms. If it is not yet due, the thread sleeps for the difference and returns.
    const int due = count_ > 0 ? clampToInt(static_cast<int64_t>(duration_) * written_ / count_) : 0;
    if (due > runTime()) {
      sleep(due - runTime());
      return;
    }
    const char* p = text_.c_str() + cursor_;
    // Every parseNext call counts as one written character, matching how countChars counts.
    parseNext(&p, false);
    cursor_ = static_cast<size_t>(p - text_.c_str());
    ++written_;
  }
  // The write lasts its full duration even when the text runs out early.
  if (runTime() < duration_) {
    sleep(duration_ - runTime());
    return;
  }
  layer_->setLastWritingContext(this);
  stop();
}

void VNTextContext::writeRest() {
  // cursor_ is capped at the text size, so parsing starts at the terminator at worst.
  const char* p = text_.c_str() + (cursor_ < text_.size() ? cursor_ : text_.size());
  while (parseNext(&p, false)) {
  }
  cursor_ = static_cast<size_t>(p - text_.c_str());
}

bool VNTextContext::tick(bool skipping, bool interrupted, int elapsed) {
  // A skip or a click finishes the write before the base tick runs.
  if (!isEnded() && (skipping || interrupted)) {
    writeRest();
    layer_->setLastWritingContext(this);
    stop();
  }
  return VNThread::tick(skipping, interrupted, elapsed);
}
