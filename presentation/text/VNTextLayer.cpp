/*
 * Implements the text layer, whose surface is a Letter font object bound to the layer's image. It
 * keeps a list of runs (lines_), which it draws, scrolls, selects by id and clears. Runs come from
 * puts or from attached VNTextContexts through the IVNTextLayer calls. The layer reaches contexts
 * only through the function table installed by vnSetTextContextOps: create, reset, forgetRun and
 * placeCursor. firstDrawn_ and lastDrawn_ bound the drawn runs that selection and hit tests scan.
 * A cursor thread animates the waiting cursor, and a scroll thread animates the view offset.
 */
#include "presentation/text/VNTextLayer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/VNEngine.h"
#include "engine/event/InputEvent.h"
#include "engine/object/IScriptThread.h"
#include "platform/blit/QelBlit.h"
#include "platform/font/QelFont.h"
#include "platform/font/QelLetter.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/layer/VNLayerImages.h"

namespace {

// Text placed further out than this is not drawn: it cannot reach the surface, and the glyph
// blits add positions to sizes in int arithmetic.
constexpr int kMaxCoordinate = 1 << 24;

// Both coordinates must lie strictly inside plus or minus 2^24.
bool drawable(int x, int y) { return x > -kMaxCoordinate && x < kMaxCoordinate && y > -kMaxCoordinate && y < kMaxCoordinate; }

// Null until vnSetTextContextOps is called; each use checks both the table and the entry it needs.
const VNTextContextOps* gContextOps = nullptr;

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The size of ruby over a run, and its advance scaled the same way: 0.4 of it, truncated.
int rubyScale(int v) { return clampToInt(static_cast<long long>(v) * 2 / 5); }

// The CP932 bytes of one character code, terminated.
struct CharText {
  // Three bytes hold a lead and trail byte plus the terminator. The zero initialiser terminates a
  // single-byte code.
  explicit CharText(int code) {
    if (code > 0xFF) {
      bytes[0] = static_cast<char>((code >> 8) & 0xFF);
      bytes[1] = static_cast<char>(code & 0xFF);
    } else {
      bytes[0] = static_cast<char>(code & 0xFF);
    }
  }
  char bytes[3] = {0, 0, 0};
};

// A Letter that holds no pixmaps, for a layer picture to bind its buffer to.
QelObject* makeLetter() {
  // The Letter is created with 1x1 pixmaps. They are fetched before setPixmaps detaches them, so
  // they can then be destroyed, leaving the Letter holding none.
  QelObject* letter = qelLetterCreate(qelPixmapCreate(1, 1, QEL_FORMAT_XRGB32), qelPixmapCreate(1, 1, QEL_FORMAT_8));
  if (!letter) return nullptr;
  QelPlainOps* ops = qelPlainOps(letter);
  QelPixmap* colour = ops->getColour(letter);
  QelPixmap* alpha = ops->getAlpha(letter);
  ops->setPixmaps(letter, nullptr, nullptr);
  qelPixmapDestroy(colour);
  qelPixmapDestroy(alpha);
  return letter;
}

}  // namespace

void vnSetTextContextOps(const VNTextContextOps* ops) { gContextOps = ops; }

const MethodEntry VNTextLayer::kMethodTable[] = {
    {"getSelectId", METHOD_GET_SELECT_ID},
    {"setSelectId", METHOD_SET_SELECT_ID},
    {"puts", METHOD_PUTS},
    {"clear", METHOD_CLEAR},
    {"update", METHOD_UPDATE},
    {"rollUp", METHOD_ROLL_UP},
    {"rollDown", METHOD_ROLL_DOWN},
    {"pageDown", METHOD_PAGE_DOWN},
    {"pageUp", METHOD_PAGE_UP},
    {"setFontSize", METHOD_SET_FONT_SIZE},
    {"setFontColor", METHOD_SET_FONT_COLOR},
    {"setFontAttr", METHOD_SET_FONT_ATTR},
    {"setFont", METHOD_SET_FONT},
    {"setWait", METHOD_SET_WAIT},
    {"setDispOffset", METHOD_SET_DISP_OFFSET},
    {"setAutoRoll", METHOD_SET_AUTO_ROLL},
    {"resize", METHOD_RESIZE},
    {"setSelectColor", METHOD_SET_SELECT_COLOR},
    {"setCurrentId", METHOD_SET_CURRENT_ID},
    {"setCursorMode", METHOD_SET_CURSOR_MODE},
    {"setCursorImage", METHOD_SET_CURSOR_IMAGE},
    {"setCursorFlip", METHOD_SET_CURSOR_FLIP},
    {"scroll", METHOD_SCROLL},
    {"scrollTo", METHOD_SCROLL_TO},
    {"getContext", METHOD_GET_CONTEXT},
    {nullptr, 0},
};

// ---- threads -----------------------------------------------------------------------------------

void VNTextCursorThread::step() {
  // A thread whose layer pointer is gone stops instead of drawing.
  if (!layer_) {
    stop();
    return;
  }
  layer_->cursorFrame();
  const int flip = std::max(layer_->cursorFlip(), 1);  // a flip of 0 would spin within one tick
  if (engine()) {
    // The thread waits on the engine flip ms between cursor frames.
    engine()->addWaiter(this, flip, INTERRUPT_NONE);
  } else {
    setDelay(flip);
  }
}

void VNTextScrollThread::step() {
  if (!layer_) {
    stop();
    return;
  }
  VNTextLayer* layer = layer_;
  // Holds the layer for the rest of the step, across wakeWaiters and setDispOffset.
  VNObject::KeepAlive alive(layer);
  int t = runTime();
  const bool done = t >= duration_;
  // At or past the duration, waiters are woken and the thread stops. t is pinned to the duration,
  // so the last offset is exactly start + distance.
  if (done) {
    layer->wakeWaiters();
    stop();
    t = duration_;
  }
  // For example, start 0, distance 300, duration 1000 and t 250 give offset 75.
  const int offset = duration_ > 0
                         ? clampToInt(start_ + static_cast<long long>(distance_) * t / duration_)
                         : clampToInt(static_cast<long long>(start_) + distance_);
  if (offset != layer->scrollOffset()) layer->setDispOffset(offset);
  if (done) return;
  // Also when the offset did not change: stepping again in the same tick would not advance time.
  if (vnDisplayOf(engine())) {
    // With a display, the next step waits for its update; otherwise it comes after 33 ms.
    layer->waitDisplayUpdate(this);
  } else {
    setDelay(33);
  }
}

// ---- construction ------------------------------------------------------------------------------

VNTextLayer::VNTextLayer(VNEngine* engine, IScriptThread* args)
    : VNLayerBase(engine),
      cursorThread_(new VNTextCursorThread(engine, this)),
      scrollThread_(new VNTextScrollThread(engine, this)) {
  // Arguments 1 to 4 are x, y, width and height, where -1 means screen size. Arguments 5 to 8 are
  // the margins: top defaults to 16, left and bottom to top, right to left, so giving only top 8
  // sets all four to 8. Argument 9 is the level, 10 mouse selection and 11 keep lines.
  auto arg = [&](int i, int def) { return args ? args->argInt(i, def) : def; };
  const int x = arg(1, 0), y = arg(2, 0), w = arg(3, -1), h = arg(4, -1);
  const int top = arg(5, 16), left = arg(6, top), bottom = arg(7, top), right = arg(8, left);
  const int level = arg(9, 0);
  mouseSelect_ = args ? args->argBool(10, false) : false;
  keepLines_ = args ? args->argBool(11, false) : false;
  init(x, y, w, h, top, left, bottom, right, level);
}

VNTextLayer::VNTextLayer(VNEngine* engine, int x, int y, int width, int height, int top, int left, int bottom,
                         int right, int level, bool mouseSelect, bool keepLines)
    : VNLayerBase(engine),
      keepLines_(keepLines),
      cursorThread_(new VNTextCursorThread(engine, this)),
      scrollThread_(new VNTextScrollThread(engine, this)) {
  mouseSelect_ = mouseSelect;
  init(x, y, width, height, top, left, bottom, right, level);
}

void VNTextLayer::init(int x, int y, int width, int height, int top, int left, int bottom, int right, int level) {
  // Mouse selection needs mouse events for onEvent's hit test.
  if (mouseSelect_) setEventMask(eventMask() | MOUSE_MASK);
  // A negative size takes the screen size, or 0 without an engine.
  if (width < 0) width = engine() ? engine()->getScreenWidth() : 0;
  if (height < 0) height = engine() ? engine()->getScreenHeight() : 0;
  storeLevel(level, 0);
  resize(x, y, width, height, top, left, bottom, right);
}

VNTextLayer::~VNTextLayer() {
  // clear resets every attached context before deleting runs, so no context keeps a run pointer.
  // It runs while both threads still exist.
  clear(true, true);
  // Each thread is detached from the layer before it is stopped and released.
  cursorThread_->detach();
  cursorThread_->stop();
  cursorThread_->release();
  scrollThread_->detach();
  scrollThread_->stop();
  scrollThread_->release();
  for (ImageBuffer*& image : cursorImages_) {
    ImageBuffer::release(image);
    image = nullptr;
  }
  deleteRuns();
}

const char* VNTextLayer::typeName() const { return "TextLayer"; }

QelObject* VNTextLayer::surface() const {
  // Answers null unless the plain object is a Letter and the image has a source buffer; drawing
  // then returns early and measuring answers 0.
  QelObject* p = plain();
  return qelLetterOf(p) && image()->source() ? p : nullptr;
}

void VNTextLayer::addTextInfo(VNTextInfo* run) {
  if (!run) return;
  // A run written behind the drawn range and inside the view is drawn with it (placed
  // characters draw at once), so hit tests and selection see it before the next redraw.
  const bool extends = VNLayerBase::isShown() && lastDrawn_ == static_cast<int>(lines_.size()) && run->y >= scroll_ &&
                       static_cast<long long>(run->y) + run->size <= static_cast<long long>(scroll_) + visibleHeight();
  lines_.push_back(run);
  if (extends) ++lastDrawn_;
}

void VNTextLayer::deleteRuns() {
  // Contexts are not told here; clear resets them before calling this.
  for (VNTextInfo* run : lines_) delete run;
  lines_.clear();
}

// ---- geometry ----------------------------------------------------------------------------------

void VNTextLayer::resize(int x, int y, int width, int height, int top, int left, int bottom, int right) {
  x_ = x, y_ = y, width_ = width, height_ = height;
  top_ = top, left_ = left, bottom_ = bottom, right_ = right;
  // Margins that do not fit are dropped. For example, width 20 with left and right 16 gives -12,
  // so both become 0.
  if (static_cast<long long>(width) - left - right < 0) left_ = right_ = 0;
  if (static_cast<long long>(height) - top - bottom < 0) top_ = bottom_ = 0;
  // The surface starts at the left margin but covers the top margin. This is why drawing adds top_
  // to y but nothing to x.
  long long sw = static_cast<long long>(width_) - left_, sh = static_cast<long long>(height_) - bottom_;
  // A size ImageBuffer refuses becomes an empty 0x0 surface, and the failure is logged.
  if (!ImageBuffer::sizeAllowed(sw, sh)) {
    qelLogPrintf(2, "text layer %dx%d: surface size out of range, left empty\n", width_, height_);
    sw = sh = 0;
  }
  // The cursor is erased from the old image before a new one replaces it.
  eraseCursor();
  // The Letter binds the buffer's colour and alpha planes: Plain flags 0.
  createImage(static_cast<int>(sw), static_cast<int>(sh), true, makeLetter());
  if (image()) image()->textSurface = 1;
  applyOffset(x_, y_);
  setLevel(level(), order());
  applyFont();
  // The new image is drawn without clearing first.
  update(false);
}

void VNTextLayer::getOffset(int* x, int* y) const {
  if (x) *x = x_;
  if (y) *y = y_;
}

void VNTextLayer::applyOffset(int x, int y) {
  x_ = x;
  y_ = y;
  // x_ and y_ keep the unshifted position that getOffset returns; the image itself sits left_
  // pixels further right.
  VNLayerBase::applyOffset(clampToInt(static_cast<long long>(x) + left_), y);
}

// ---- showing -----------------------------------------------------------------------------------

void VNTextLayer::show() {
  // Showing drops the selection to -2, as hide and clear do, then redraws from a cleared surface.
  selectedId_ = -2;
  VNLayerBase::show();
  update(true);
}

void VNTextLayer::hide() {
  selectedId_ = -2;
  VNLayerBase::hide();
}

void VNTextLayer::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  // A waiter is registered only while the layer is shown and modulesRunning() or scrolling()
  // holds; otherwise the call does nothing.
  if (isShown() && (modulesRunning() || scrolling())) {
    VNEventSystem::addWaiter(waiter, timeout, interrupt);
  }
}

// ---- drawing -----------------------------------------------------------------------------------

QelObject* VNTextLayer::beginDraw() {
  QelObject* letter = surface();
  // The Letter is fetched again after writablePixels(true) instead of reusing the first pointer.
  if (!letter || !writablePixels(true)) return nullptr;
  letter = surface();
  ImageBuffer* source = image()->source();
  // A blurred layer shows its blurred copy; the text goes into the source it is made from.
  if (image()->hasKernel()) qelPlainOps(letter)->setPixmaps(letter, source->colour, source->alpha);
  return letter;
}

void VNTextLayer::invalidateArea(long long left, long long top, long long right, long long bottom) {
  int w = 0, h = 0;
  getSize(&w, &h);
  // Clamping in 64 bits keeps far-off text from wrapping; an area that clamps to nothing is not
  // invalidated.
  left = std::clamp<long long>(left, 0, w), right = std::clamp<long long>(right, 0, w);
  top = std::clamp<long long>(top, 0, h), bottom = std::clamp<long long>(bottom, 0, h);
  if (left < right && top < bottom) {
    invalidateRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
  }
}

void VNTextLayer::endDraw() {
  if (image() && image()->hasKernel()) image()->reapplyBlur();
}

void VNTextLayer::applyFont() {
  QelObject* letter = surface();
  if (!letter) return;
  QelLetterOps* ops = qelLetterOps(letter);
  // The face length passed includes the terminator.
  if (!face_.empty()) ops->setFace(letter, QEL_FONT_FACE_TEXT, face_.size() + 1, face_.c_str());
  // Bit 1 of the font flags selects quality 2; otherwise quality 0.
  ops->setQuality(letter, (fontFlags_ & 1) ? 2 : 0);
}

int VNTextLayer::charWidth(int size, int code) {
  QelObject* letter = surface();
  return letter ? qelLetterOps(letter)->charWidth(letter, size, code) : 0;
}

void VNTextLayer::drawDecorated(QelObject* letter, int x, int y, int size, uint32_t colour, uint32_t edge,
                                const char* text) {
  if (!drawable(x, y)) return;
  QelLetterOps* ops = qelLetterOps(letter);
  // Bit 4 draws an outline of eight copies two pixels out in the edge colour. Otherwise bit 2
  // draws one shadow at +2,+2. The main text goes last, so it is on top.
  if (fontFlags_ & 4) {
    static const int kOutline[8][2] = {{-2, 0}, {2, 0}, {-2, -2}, {0, -2}, {2, -2}, {-2, 2}, {0, 2}, {2, 2}};
    for (const auto& d : kOutline) ops->drawText(letter, x + d[0], y + d[1], size, edge, text);
  } else if (fontFlags_ & 2) {
    ops->drawText(letter, x + 2, y + 2, size, edge, text);
  }
  ops->drawText(letter, x, y, size, colour, text);
}

// A ruby mark over a base character of the given advance whose left edge is at x.
void VNTextLayer::drawRuby(QelObject* letter, int x, int y, int size, int advance, const RubyMark& mark,
                           uint32_t colour) {
  const int rubySize = rubyScale(size);
  // For example, size and advance 30 give ruby size 12. With offset 50, rx = x + 15 - 6 = x + 9
  // and ry = y - 12.
  const long long rx = static_cast<long long>(x) + static_cast<long long>(advance) * mark.offset / 100 -
                       rubyScale(advance) / 2;
  const long long ry = static_cast<long long>(y) - rubySize;
  if (!drawable(clampToInt(rx), clampToInt(ry))) return;
  CharText text(mark.code);
  qelLetterOps(letter)->drawText(letter, clampToInt(rx), clampToInt(ry), rubySize,
                                 colour & 0xFFFFFF, text.bytes);
}

void VNTextLayer::drawRun(const VNTextInfo& run) {
  QelObject* letter = beginDraw();
  if (!letter) return;
  // Runs with the selected id draw in the selection colour.
  const uint32_t colour = static_cast<uint32_t>(run.id == selectedId_ ? selectColour_ : run.colour) & 0xFFFFFF;
  const uint32_t edge = static_cast<uint32_t>(run.edgeColour) & 0xFFFFFF;
  const int sx = run.x;
  // Text y becomes surface y via the top margin and the scroll offset.
  const int sy = clampToInt(static_cast<long long>(top_) + run.y - scroll_);
  if (!drawable(sx, sy)) {
    endDraw();
    return;
  }
  drawDecorated(letter, sx, sy, run.size, colour, edge, run.text.c_str());
  // Bit 8 draws the run twice, one pixel apart, so the invalidated width grows by one.
  if (fontFlags_ & 8) drawDecorated(letter, sx + 1, sy, run.size, colour, edge, run.text.c_str());
  endDraw();
  // The two-pixel border covers the outline and shadow offsets.
  invalidateArea(sx - 2LL, sy - 2LL, static_cast<long long>(sx) + run.width + ((fontFlags_ & 8) ? 3 : 2),
                 static_cast<long long>(sy) + run.size + 2);
  if (run.ruby.empty()) return;

  // Ruby: each mark over the first character at or after its byte position.
  letter = beginDraw();
  if (!letter) return;
  QelLetterOps* ops = qelLetterOps(letter);
  const char* begin = run.text.c_str();
  const char* cursor = begin;
  size_t mark = 0;
  long long sum = 0;
  // Characters are walked with their summed advances. Each mark is drawn over the first character
  // at or after its byte position, centred by the same 0.4 scale as the ruby size.
  while (mark < run.ruby.size()) {
    const int position = static_cast<int>(cursor - begin);
    const int code = qelTextNextChar(&cursor, 0);
    if (code == 0) break;
    const int advance = ops->charWidth(letter, run.size, code);
    for (; mark < run.ruby.size() && run.ruby[mark].position <= position; ++mark) {
      drawRuby(letter, clampToInt(sx + sum), sy, run.size, advance, run.ruby[mark], colour);
    }
    sum += advance;
  }
  endDraw();
  const int rubySize = rubyScale(run.size);
  // The ruby band reaches rubySize above the line and one size past each end of the run.
  invalidateArea(static_cast<long long>(sx) - run.size, static_cast<long long>(sy) - rubySize,
                 static_cast<long long>(sx) + run.width + run.size, sy);
}

void VNTextLayer::placeChar(VNTextInfo* run, int code, std::deque<PendingRuby>& pendingRuby) {
  if (!run) return;
  const int advance = charWidth(run->size, code);
  const int before = run->width;
  // Only the marks this character takes are drawn below; earlier marks are already on the surface.
  const size_t marksBefore = run->ruby.size();
  run->appendChar(code, advance, pendingRuby);
  // A hidden layer only records the character; update draws it once shown.
  if (!VNLayerBase::isShown()) return;  // the next redraw draws it
  QelObject* letter = beginDraw();
  if (!letter) return;
  // The character goes where the run ended before the append.
  const int x = clampToInt(static_cast<long long>(run->x) + before);
  const int y = clampToInt(static_cast<long long>(top_) + run->y - scroll_);
  const uint32_t colour = static_cast<uint32_t>(run->colour) & 0xFFFFFF;
  CharText text(code);
  drawDecorated(letter, x, y, run->size, colour, static_cast<uint32_t>(run->edgeColour) & 0xFFFFFF, text.bytes);
  for (size_t i = marksBefore; i < run->ruby.size(); ++i) drawRuby(letter, x, y, run->size, advance, run->ruby[i], colour);
  endDraw();
  const int rubySize = run->ruby.size() > marksBefore ? rubyScale(run->size) : 0;
  // For example, size 30 gives ruby size 12, so the invalidated area grows by 12 above and 30 on
  // each side.
  const long long spread = rubySize ? run->size : 0;  // ruby may stand out on both sides
  invalidateArea(x - 2LL - spread, y - 2LL - rubySize, static_cast<long long>(x) + advance + 2 + spread,
                 static_cast<long long>(y) + run->size + 2);
}

void VNTextLayer::update(bool clearFirst) {
  if (!VNLayerBase::isShown()) return;
  // clearFirst wipes the whole surface and invalidates it, so nothing stale stays on screen.
  if (clearFirst) {
    if (QelObject* letter = beginDraw()) {
      qelLetterOps(letter)->clear(letter);
      endDraw();
    }
    invalidate();
  }
  const long long limit = static_cast<long long>(scroll_) + visibleHeight();
  size_t i = 0;
  while (i < lines_.size() && lines_[i]->y < scroll_) ++i;
  firstDrawn_ = static_cast<int>(i);
  for (; i < lines_.size() && static_cast<long long>(lines_[i]->y) + lines_[i]->size <= limit; ++i) drawRun(*lines_[i]);
  lastDrawn_ = static_cast<int>(i);
}

// ---- text --------------------------------------------------------------------------------------

void VNTextLayer::puts(int x, int y, const char* text, int align) {
  if (!text) return;
  auto* run = new VNTextInfo;
  run->size = size_;
  run->attr = attr_;
  run->colour = colour_;
  run->edgeColour = edgeColour_;
  // puts runs get id 0 and are not wrapped.
  run->id = 0;
  run->y = y;
  run->text = text;
  run->width = textWidth(size_, text);
  const long long area = textAreaWidth();
  switch (align) {
    // Align 1 centres the run, ignoring x: area 600 and width 200 give x 200. Align 2 takes x from
    // the right edge: with x 10 it gives 390.
    case 1: run->x = clampToInt((area - run->width) / 2); break;
    case 2: run->x = clampToInt(area - run->width - x); break;
    default: run->x = x; break;
  }
  addTextInfo(run);
  drawRun(*run);
  if (y > textBottom_) textBottom_ = y;
}

int VNTextLayer::textWidth(int size, const char* text) {
  QelObject* letter = surface();
  return letter && text ? qelLetterOps(letter)->textWidth(letter, size, text) : 0;
}

void VNTextLayer::scrollText(int pixels) {
  // A keep-lines layer only moves its view.
  if (keepLines_) {
    scroll_ = clampToInt(static_cast<long long>(scroll_) + pixels);
  } else {
    // Otherwise, runs at or above y 0 are deleted from the front. Each context forgets a run
    // before it is deleted.
    while (!lines_.empty() && lines_.front()->y <= 0) {
      VNTextInfo* run = lines_.front();
      lines_.pop_front();
      if (gContextOps && gContextOps->forgetRun) {
        for (VNTextContext* c : contexts_) gContextOps->forgetRun(c, run);
      }
      delete run;
    }
    // The rest move up by at least pixels, or further when the new first run is lower. For
    // example, with a first run at 56 and pixels 28, everything moves 56, so that run lands at 0.
    const int by = lines_.empty() ? pixels : std::max(pixels, lines_.front()->y);
    for (VNTextInfo* run : lines_) run->y = clampToInt(static_cast<long long>(run->y) - by);
  }
  update(true);
}

void VNTextLayer::clear(bool now, bool all) {
  // A deferred clear only sets the flag; the next write carries it out.
  if (!now) {
    pendingClear_ = true;
    return;
  }
  // The layer is kept alive while contexts reset and waiters wake.
  KeepAlive alive(this);
  showCursor(false);
  // Contexts let go of their runs before the runs go.
  if (gContextOps && gContextOps->reset) {
    // The loop walks a copy, so a change to contexts_ during a reset does not disturb it.
    const std::vector<VNTextContext*> attached = contexts_;
    for (VNTextContext* c : attached) gContextOps->reset(c, all);
  }
  // A keep-lines layer keeps its runs and view unless all is set.
  if (all || !keepLines_) {
    deleteRuns();
    scroll_ = textBottom_ = firstDrawn_ = lastDrawn_ = 0;
    selectedId_ = -2;
    currentId_ = -1;
  }
  update(true);
  wakeWaiters();
  // The flag is cleared last, after the redraw and the wake-up.
  pendingClear_ = false;
}

void VNTextLayer::setFont(const char* face, int flags) {
  // A null face keeps the current face; the flags are always replaced.
  if (face) face_ = face;
  fontFlags_ = flags;
  applyFont();
  update(true);
}

void VNTextLayer::setFontSize(int size, int pitch) {
  size_ = size;
  pitch_ = pitch;
}

void VNTextLayer::setFontSize(int size) {
  // The pitch keeps its ratio to the size: size 20 with pitch 28 set to 30 gives 42. With no size
  // set yet, the pitch is 1.4 times the size, so 30 again gives 42.
  setFontSize(size, size_ != 0 ? clampToInt(static_cast<long long>(pitch_) * size / size_)
                               : clampToInt(static_cast<long long>(size) * 14 / 10));
}

void VNTextLayer::setDispOffset(int offset) {
  // The offset is not limited here; rollUp and rollDown limit it.
  scroll_ = offset;
  update(true);
}

void VNTextLayer::rollUp(int pixels) {
  // Rolling up stops at textBottom_, the lowest line top.
  setDispOffset(clampToInt(std::min<long long>(static_cast<long long>(scroll_) + pixels, textBottom_)));
}

void VNTextLayer::rollDown(int pixels) {
  // Rolling down stops at offset 0.
  setDispOffset(clampToInt(std::max<long long>(static_cast<long long>(scroll_) - pixels, 0)));
}

void VNTextLayer::startScroll(int from, int to, int duration) {
  int start = scroll_;
  // A from of 0 or more jumps the view there first; a negative from starts at the current offset.
  if (from >= 0) {
    start = from;
    setDispOffset(from);
  }
  if (duration <= 0) {
    // Nothing to animate: the view goes to the target and the animation is over.
    scrollThread_->stop();
    if (to != scroll_) setDispOffset(to);
    wakeWaiters();
    return;
  }
  // The thread is stopped and started again, so a scroll in progress is replaced by the new one.
  scrollThread_->setUp(start, clampToInt(static_cast<long long>(to) - start), duration);
  scrollThread_->stop();
  scrollThread_->start();
}

void VNTextLayer::stopScroll() { scrollThread_->stop(); }

// ---- selection ---------------------------------------------------------------------------------

void VNTextLayer::selectId(int id) {
  // Only drawn runs with the new or old id are redrawn. Each has its rectangle cleared first, so
  // the old colour does not show through. Without a surface only the id is recorded.
  const int old = selectedId_;
  selectedId_ = id;
  QelObject* letter = surface();
  if (!letter) return;
  const int end = std::min(lastDrawn_, static_cast<int>(lines_.size()));
  for (int i = std::max(firstDrawn_, 0); i < end; ++i) {
    const VNTextInfo& run = *lines_[i];
    if (run.id != id && run.id != old) continue;
    const int sy = clampToInt(static_cast<long long>(top_) + run.y - scroll_);
    if (!drawable(run.x, sy)) continue;
    if (QelObject* l = beginDraw()) {
      qelLetterOps(l)->clearRect(l, run.x, sy, run.width, run.size);
      endDraw();
    }
    drawRun(run);
  }
}

void VNTextLayer::hitTest(int x, int y, bool redraw) {
  if (!redraw) {
    // Without redraw, the mouse position replaces x and y, and only the id is recorded.
    x = getMouseX();
    y = getMouseY();
  }
  const int end = std::min(lastDrawn_, static_cast<int>(lines_.size()));
  for (int i = std::max(firstDrawn_, 0); i < end; ++i) {
    const VNTextInfo& run = *lines_[i];
    if (run.id < 0) continue;
    // A run's screen box is the layer position plus the margins plus the run position, less the
    // scroll offset for y.
    const long long rx = static_cast<long long>(x_) + left_ + run.x;
    const long long ry = static_cast<long long>(y_) + top_ + run.y - scroll_;
    if (x < rx || x >= rx + run.width || y < ry || y >= ry + run.size) continue;
    // The first run hit decides; hitting the selected id changes nothing.
    if (run.id == selectedId_) return;
    if (redraw) {
      selectId(run.id);
    } else {
      selectedId_ = run.id;
    }
    return;
  }
}

bool VNTextLayer::onEvent(const InputEvent& event) {
  // Only mouse moves on a mouse-select layer are handled, and those are consumed.
  if (!mouseSelect_ || event.type != MOUSE_MOVE) return false;
  hitTest(getMouseX(), getMouseY(), true);
  return true;
}

// ---- the waiting cursor ------------------------------------------------------------------------

void VNTextLayer::showCursor(bool show) {
  // The wish is recorded even when the cursor is disabled, so setCursorMode(true) can show it
  // later.
  cursorWanted_ = show;
  if (!cursorEnabled_) return;
  if (show) {
    // A running thread is left as it is; a new start begins at the first frame.
    if (cursorThread_->isEnded()) {
      cursorFrameOffset_ = 0;
      cursorThread_->start();
    }
  } else {
    eraseCursor();
    cursorThread_->stop();
  }
}

void VNTextLayer::setCursorType(int type) {
  // Only types 0 and 1 exist; any other value is ignored.
  if (type < 0 || type > 1) return;
  if (type != cursorType_) {
    eraseCursor();  // the square of the old size
    cursorFrameOffset_ = 0;
  }
  cursorType_ = type;
}

void VNTextLayer::setCursorMode(bool enabled) {
  if (enabled) {
    cursorEnabled_ = true;
    if (cursorWanted_) showCursor(true);
  } else {
    if (cursorEnabled_ && cursorWanted_) {
      eraseCursor();
      cursorThread_->stop();
    }
    cursorEnabled_ = false;
  }
}

void VNTextLayer::setCursorImage(int index, const ImageBuffer* picture) {
  if (index < 0 || index > 1 || !picture || picture->width <= 0 || picture->height <= 0) return;
  // The picture is copied, so the caller keeps and releases its own reference.
  ImageBuffer* copy = ImageBuffer::create(picture->width, picture->height, true);
  if (!copy) return;
  qelPixmapBlit(copy->colour, 0, 0, picture->colour, 0, 0, picture->width, picture->height);
  if (picture->alpha) {
    qelPixmapBlit(copy->alpha, 0, 0, picture->alpha, 0, 0, picture->width, picture->height);
  } else {
    // A picture without alpha is treated as fully opaque.
    qelPixmapFillAll(copy->alpha, 0xFF);  // an opaque picture: full cover
  }
  if (index == cursorType_) eraseCursor();
  ImageBuffer::release(cursorImages_[index]);
  cursorImages_[index] = copy;
  // The width is the square frame size; the height holds the frames stacked vertically.
  cursorSizes_[index] = picture->width;
  cursorImageHeights_[index] = picture->height;
  // A frame offset beyond the new picture goes back to the first frame.
  if (index == cursorType_ && cursorFrameOffset_ >= picture->height) cursorFrameOffset_ = 0;
}

void VNTextLayer::cursorFrame() {
  const int s = cursorSizes_[cursorType_];
  if (!cursorDrawn_) {
    // The first frame after an erase asks the last writing context to place the cursor, which sets
    // cursorX_ and cursorY_.
    if (lastContext_ && gContextOps && gContextOps->placeCursor) gContextOps->placeCursor(lastContext_, s);
    cursorDrawn_ = true;
  }
  ImageBuffer* picture = cursorImages_[cursorType_];
  if (!picture || !drawable(cursorX_, cursorY_)) return;
  if (QelObject* letter = beginDraw()) {
    ImageBuffer* source = image()->source();
    // The last frame is cut to what is left of the picture.
    const int h = std::min(s, picture->height - cursorFrameOffset_);
    qelPixmapBlit(source->colour, cursorX_, cursorY_, picture->colour, 0, cursorFrameOffset_, s, h);
    qelPixmapBlit(source->alpha, cursorX_, cursorY_, picture->alpha, 0, cursorFrameOffset_, s, h);
    (void)letter;
    endDraw();
    invalidateArea(cursorX_, cursorY_, static_cast<long long>(cursorX_) + s, static_cast<long long>(cursorY_) + s);
  }
  // For example, frame size 24 and height 96 step through offsets 0, 24, 48 and 72, then back to
  // 0.
  cursorFrameOffset_ += s;
  if (cursorFrameOffset_ >= cursorImageHeights_[cursorType_]) cursorFrameOffset_ = 0;
}

void VNTextLayer::eraseCursor() {
  if (!cursorDrawn_) return;
  // Clearing the flag makes the next frame place the cursor again.
  cursorDrawn_ = false;
  const int s = cursorSizes_[cursorType_];
  if (!drawable(cursorX_, cursorY_)) return;
  if (QelObject* letter = beginDraw()) {
    qelLetterOps(letter)->clearRect(letter, cursorX_, cursorY_, s, s);
    endDraw();
    invalidateArea(cursorX_, cursorY_, static_cast<long long>(cursorX_) + s, static_cast<long long>(cursorY_) + s);
  }
}

// ---- contexts ----------------------------------------------------------------------------------

void VNTextLayer::addContext(VNTextContext* context) {
  // Null and duplicate contexts are ignored.
  if (context && std::find(contexts_.begin(), contexts_.end(), context) == contexts_.end()) contexts_.push_back(context);
}

void VNTextLayer::removeContext(VNTextContext* context) {
  contexts_.erase(std::remove(contexts_.begin(), contexts_.end(), context), contexts_.end());
  // A removed context can no longer be asked to place the cursor.
  if (lastContext_ == context) lastContext_ = nullptr;
}

// ---- script methods ----------------------------------------------------------------------------

void VNTextLayer::invoke(IScriptThread* args, int id) {
  if (!args) return;
  const int n = args->argCount();
  auto argInt = [&](int i, int def) { return args->argInt(i, def); };
  switch (id) {
    case METHOD_GET_SELECT_ID: args->setResultInt(selectedId_); break;
    case METHOD_SET_SELECT_ID: selectedId_ = argInt(0, -2); break;
    case METHOD_PUTS:
      if (n >= 3) puts(argInt(0, 0), argInt(1, 0), args->argText(2), argInt(3, 0));
      break;
    case METHOD_CLEAR: clear(args->argBool(0, true), args->argBool(0, false)); break;
    case METHOD_UPDATE: update(args->argBool(0, true)); break;
    case METHOD_ROLL_UP: rollUp(argInt(0, 0)); break;
    case METHOD_ROLL_DOWN: rollDown(argInt(0, 0)); break;
    case METHOD_PAGE_DOWN:
    case METHOD_PAGE_UP: {
      // A page is the visible height times the count, which defaults to 1; page down rolls the
      // view up.
      const int pixels = clampToInt(static_cast<long long>(argInt(0, 1)) * visibleHeight());
      if (id == METHOD_PAGE_DOWN) {
        rollUp(pixels);
      } else {
        rollDown(pixels);
      }
      break;
    }
    case METHOD_SET_FONT_SIZE:
      if (n >= 2) {
        setFontSize(argInt(0, size_), argInt(1, pitch_));
      } else if (n == 1) {
        setFontSize(argInt(0, size_));
      }
      break;
    case METHOD_SET_FONT_COLOR:
      if (n >= 1) setFontColour(argInt(0, colour_), argInt(1, edgeColour_));
      break;
    case METHOD_SET_FONT_ATTR:
      if (n >= 1) attr_ = argInt(0, attr_);
      break;
    case METHOD_SET_FONT:
      if (n >= 1) {
        const char* face = args->argType(0) == IScriptThread::ARG_STRING ? args->argString(0, "") : nullptr;
        setFont(face, argInt(1, fontFlags_));
      }
      break;
    case METHOD_SET_WAIT:
      if (n >= 1) waitPerChar_ = argInt(0, waitPerChar_);
      break;
    case METHOD_SET_DISP_OFFSET:
      if (n >= 1) setDispOffset(argInt(0, scroll_));
      break;
    case METHOD_SET_AUTO_ROLL:
      if (n >= 1) autoRoll_ = args->argBool(0, autoRoll_);
      break;
    case METHOD_RESIZE: {
      if (n < 4) break;
      int top = 16, left = 16, bottom = 16, right = 16;
      // Four arguments give 16 on every side. Five give one margin for all sides. Six or seven
      // give vertical then horizontal margins. Eight or more give top, left, bottom and right.
      if (n == 5) {
        top = left = bottom = right = argInt(4, 16);
      } else if (n == 6 || n == 7) {
        top = bottom = argInt(4, 16);
        left = right = argInt(5, 16);
      } else if (n >= 8) {
        top = argInt(4, 16), left = argInt(5, 16), bottom = argInt(6, 16), right = argInt(7, 16);
      }
      int w = argInt(2, 0), h = argInt(3, 0);
      if (w < 0) w = engine() ? engine()->getScreenWidth() : 0;
      if (h < 0) h = engine() ? engine()->getScreenHeight() : 0;
      resize(argInt(0, 0), argInt(1, 0), w, h, top, left, bottom, right);
      break;
    }
    case METHOD_SET_SELECT_COLOR:
      if (n >= 1) selectColour_ = argInt(0, selectColour_);
      break;
    case METHOD_SET_CURRENT_ID: currentId_ = argInt(0, -1); break;
    case METHOD_SET_CURSOR_MODE:
      if (n >= 1) setCursorMode(args->argBool(0, cursorEnabled_));
      break;
    case METHOD_SET_CURSOR_IMAGE:
      if (n >= 2 && args->argType(1) == IScriptThread::ARG_STRING) {
        const int index = argInt(0, 0);
        if (index < 0 || index > 1) break;
        ImageBuffer* picture = vnLayerLookUpImage(engine(), args->argString(1, ""));
        // setCursorImage makes its own copy, so the looked-up picture is released right after.
        setCursorImage(index, picture);  // a picture that cannot be read is ignored
        ImageBuffer::release(picture);
      }
      break;
    case METHOD_SET_CURSOR_FLIP:
      if (n >= 1) cursorFlip_ = argInt(0, cursorFlip_);
      break;
    case METHOD_SCROLL:
      if (n == 0) {
        stopScroll();
      } else {
        // scroll takes from, to and duration; scrollTo takes to and duration from the current
        // offset. Without arguments both stop a running scroll.
        startScroll(argInt(0, -1), argInt(1, 0), argInt(2, 0));
      }
      break;
    case METHOD_SCROLL_TO:
      if (n == 0) {
        stopScroll();
      } else {
        startScroll(-1, argInt(0, 0), argInt(1, 0));
      }
      break;
    case METHOD_GET_CONTEXT: {
      if (!gContextOps || !gContextOps->create) {
        // The presentation's registration installs them; only a test leaves them out.
        qelLogPrintf(2, "text layer: no text context available\n");
        break;
      }
      VNObject* context = gContextOps->create(engine(), this);
      if (!context) break;
      args->setResultObject(context);
      // The context is released after being set as the result.
      context->release();
      break;
    }
    default: VNLayerBase::invoke(args, id); break;
  }
}

void VNTextLayer::mergeMethodTables(VNMethodMap& map) {
  VNLayerBase::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
