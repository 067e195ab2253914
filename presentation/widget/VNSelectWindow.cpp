/*
 * Turns the text window into a list of choosable entries. entrySelect lays out each entry as a
 * text run with its own highlight rectangle, and select recolours the runs and scrolls the chosen
 * one into view. drawBox and eraseBox paint that rectangle on a separate highlight layer. Pointer,
 * key and script input all go through select, selectUp and selectDown, and only a selection that
 * lands on a real entry sends "select". selectedEntry_ points into the inherited line list, so
 * clear, scrollText and the destructor drop it before or after runs can vanish, and each geometry
 * override passes its change on to the highlight layer.
 */
#include "presentation/widget/VNSelectWindow.h"

#include <algorithm>
#include <climits>

#include "engine/core/VNEngine.h"
#include "engine/event/InputEvent.h"
#include "engine/object/IScriptThread.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayer.h"

namespace {

// Sums are widened to 64 bits and saturated back to int, so coordinates near the int limits pin
// there instead of wrapping.
int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// A select window highlights its entry in red until a script says otherwise.
constexpr int kDefaultSelectColour = 0xFF0000;

// How many ids selectUp and selectDown try before they give up on finding an entry.
constexpr int kSelectTries = 5;

}  // namespace

const MethodEntry VNSelectWindow::kMethodTable[] = {
    {"entrySelect", METHOD_ENTRY_SELECT},
    {"getSelectedParam", METHOD_GET_SELECTED_PARAM},
    {"setSelectColor", METHOD_SET_SELECT_COLOR},
    {"setSelectCursor", METHOD_SET_SELECT_CURSOR},
    {"selectParam", METHOD_SELECT_PARAM},
    {"selectUp", METHOD_SELECT_UP},
    {"selectDown", METHOD_SELECT_DOWN},
    {"setCancel", METHOD_SET_CANCEL},
    {nullptr, 0},
};

VNSelectWindow::VNSelectWindow(VNEngine* engine, IScriptThread* args) : VNTextWindow(engine, args) {
  autoSize_ = args ? args->argBool(12, false) : false;
  // Any true argument becomes exactly 1.
  commandParam_ = (args && args->argBool(13, false)) ? 1 : 0;
  // Read after the base constructor has sized the window.
  baseWidth_ = width();
  baseHeight_ = height();
  // The text layer's select colour is the one colour of the highlighted entry: the entries are all
  // run 0 of the layer, so a second colour here would lose to it whenever that run is selected.
  setSelectColour(kDefaultSelectColour);
  // Keys and the mouse are added to the mask the text window already set.
  setEventMask(eventMask() | KEY_MASK | MOUSE_MASK);
  // Paired with the removal in the destructor.
  if (VNDisplay* d = display()) d->addHideableWindow(this);
}

VNSelectWindow::~VNSelectWindow() {
  if (VNDisplay* d = display()) d->removeHideableWindow(this);
  // The run belongs to the line list, so only the pointer is dropped.
  selectedEntry_ = nullptr;
  releaseHighlight();
}

const char* VNSelectWindow::typeName() const { return "SelectWindow"; }

void VNSelectWindow::releaseHighlight() {
  // The member is nulled before hide and release, so a repeated call returns at once.
  if (!highlight_) return;
  VNLayer* h = highlight_;
  highlight_ = nullptr;
  h->hide();
  h->release();
}

bool VNSelectWindow::holdsEntry(const VNSelectTextInfo* entry) const {
  // Compares pointers against the line list. Null is never held.
  return entry && std::find(lines().begin(), lines().end(), entry) != lines().end();
}

// ---- entries -----------------------------------------------------------------------------------

void VNSelectWindow::entrySelect(int x, int y, const char* text, int id, int flags) {
  if (!text) return;
  // With y < 0 the entry takes nextY_ and nextY_ advances one pitch. An explicit y leaves nextY_
  // alone, so mixed calls can overlap. E.g. pitch 24: three automatic entries land at y 0, 24 and
  // 48.
  if (y < 0) {
    y = nextY_;
    nextY_ = clampToInt(static_cast<long long>(nextY_) + pitch());
  }
  // A negative x forces centring. FLAG_CENTRE is tested before FLAG_RIGHT, so it also overrides a
  // right flag.
  if (x < 0) {
    x = 0;
    flags |= VNSelectTextInfo::FLAG_CENTRE;
  }
  auto* entry = new VNSelectTextInfo;
  entry->size = defaultSize();
  entry->colour = defaultColour();
  entry->edgeColour = defaultEdgeColour();
  entry->attr = defaultAttr();
  entry->id = 0;
  entry->text = text;  // as given: markup is not read here
  entry->width = textWidth(entry->size, text);
  entry->entryId = id;
  entry->flags = flags;
  const long long area = textAreaWidth();
  // Centring ignores x, and right alignment treats x as a margin from the right edge. E.g. area
  // 400, width 100, x 10: centred x = 150, right x = 290.
  if (flags & VNSelectTextInfo::FLAG_CENTRE) {
    x = clampToInt((area - entry->width) / 2);
  } else if (flags & VNSelectTextInfo::FLAG_RIGHT) {
    x = clampToInt(area - entry->width - x);
  }
  entry->x = x;
  entry->y = y;
  // The box reaches 4 pixels past the text on each side, in window pixels, while x and y stay text
  // coordinates. E.g. left 16, x 150, width 100: boxX 162, boxWidth 108.
  const long long boxTop = static_cast<long long>(top()) + y - 4;
  if (flags & VNSelectTextInfo::FLAG_FULL_WIDTH) {
    // A full-width box starts at the left margin and spans the text area, whatever the entry's x.
    entry->boxX = left();
    entry->boxWidth = clampToInt(area);
  } else {
    entry->boxX = clampToInt(static_cast<long long>(left()) + x - 4);
    entry->boxWidth = clampToInt(static_cast<long long>(entry->width) + 8);
  }
  entry->boxY = clampToInt(boxTop);
  entry->boxHeight = clampToInt(static_cast<long long>(entry->size) + 8);
  // maxId_ is the wrap target for selectUp and the upper bound for selectDown. Negative ids never
  // raise it.
  maxId_ = std::max(maxId_, id);

  // The layer is made on the first selectable entry while the box is enabled, and it covers the
  // whole window. Labels with id 0 never create it.
  if (boxEnabled_ && id != 0 && !highlight_) {
    // Behind the frame's background, so the box shows through where the background lets it.
    highlight_ = new VNLayer(engine(), this->x(), this->y(), width(), height(), true, levelPlus(level(), 2), 0, 0);
    // Starts as the same colour 0, alpha 0 fill that eraseBox uses, so nothing shows until
    // drawBox.
    highlight_->drawColor(0, 0);
    if (isShown()) highlight_->show();
  }

  addTextInfo(entry);
  if (y > textBottom()) setTextBottom(y);

  // Width grows only when the entry runs past the text area, and then to its right edge plus both
  // margins. Height is measured from the scrolled top in the same way. E.g. area 400, margins 16,
  // entry x 0, width 420: needW = 452.
  if (autoSize_) {
    long long needW = static_cast<long long>(entry->x) + entry->width;
    needW = needW > area ? needW + left() + right() : width();
    long long needH = static_cast<long long>(entry->y) + entry->size - scrollOffset();
    needH = needH > visibleHeight() ? needH + top() + bottom() : height();
    if (width() < needW || height() < needH) {
      // The height gets 2 pixels of slack.
      const int w = clampToInt(needW), h = clampToInt(needH + 2);
      // Growing to fit is not a new base size: a clear still returns to the size last asked for.
      VNTextWindow::resize(this->x(), this->y(), w, h, top(), left(), bottom(), right());
      // Recreated at the new size so the layer keeps covering the window.
      if (highlight_) highlight_->create(this->x(), this->y(), w, h);
      return;  // the resize drew the entry
    }
  }
  drawRun(*entry);
}

void VNSelectWindow::eraseBox() {
  if (!highlight_ || !selectedEntry_) return;
  const VNSelectTextInfo& e = *selectedEntry_;
  // boxY is stored before scrolling, so the current offset is subtracted to match the visible
  // text.
  highlight_->fillRect(e.boxX, clampToInt(static_cast<long long>(e.boxY) - scrollOffset()), e.boxWidth, e.boxHeight, 0, 0);
}

void VNSelectWindow::drawBox() {
  // Without a highlight layer (the box was enabled after the entries came) there is no box.
  if (!highlight_ || !selectedEntry_) return;
  const VNSelectTextInfo& e = *selectedEntry_;
  // Same rectangle as eraseBox, filled with the colour and alpha from setSelectCursor.
  highlight_->fillRect(e.boxX, clampToInt(static_cast<long long>(e.boxY) - scrollOffset()), e.boxWidth, e.boxHeight,
                       static_cast<uint32_t>(boxColour_), boxAlpha_);
}

void VNSelectWindow::select(int id) {
  // Selecting the current id again does nothing.
  if (id == selectedParam_) return;
  if (selectedEntry_) {
    // The old box is erased while its entry pointer is still valid.
    eraseBox();
    selectedEntry_ = nullptr;
  }
  selectedParam_ = id;
  // Every run that carries the id takes the select colour and the rest revert to the default. Only
  // the first match becomes selectedEntry_, and id 0 matches none.
  for (VNTextInfo* run : lines()) {
    auto* e = dynamic_cast<VNSelectTextInfo*>(run);
    if (!e) continue;
    if (id != 0 && e->entryId == id) {
      if (!selectedEntry_) selectedEntry_ = e;
      e->colour = selectColour();
    } else {
      e->colour = defaultColour();
    }
  }
  // With no matching entry, selectedParam_ still keeps the id, and selectUp and selectDown step on
  // from it.
  if (!selectedEntry_) {
    update(true);
    return;
  }
  const VNSelectTextInfo& e = *selectedEntry_;
  const long long bottom = static_cast<long long>(e.y) + e.size;
  // Scrolls just enough to show the whole entry: to its top when it is above the view, otherwise
  // so its bottom meets the visible bottom. E.g. visible 200, y 300, size 24: offset 124.
  if (e.y < scrollOffset()) {
    setDispOffset(e.y);
  } else if (bottom - scrollOffset() > visibleHeight()) {
    setDispOffset(clampToInt(bottom - visibleHeight()));
  } else {
    update(true);
  }
  // Drawn after any scroll so the box uses the new offset.
  drawBox();
}

void VNSelectWindow::selectUp() {
  // Steps back one id, wrapping from 1 or below to maxId_. Each id without an entry uses up a try,
  // so after five misses the selection rests on an empty id. E.g. ids 1, 2, 4 with 4 selected: 3
  // misses, then 2 is found.
  for (int i = 0; i < kSelectTries; ++i) {
    const int n = selectedParam_;
    select(n >= 2 ? n - 1 : maxId_);
    if (selectedEntry_) return;
  }
}

void VNSelectWindow::selectDown() {
  for (int i = 0; i < kSelectTries; ++i) {
    // Steps forward, wrapping past maxId_ to 1. The INT_MAX guard keeps the +1 from overflowing.
    int n = selectedParam_ == INT_MAX ? INT_MAX : selectedParam_ + 1;
    if (n > maxId_) n = 1;
    select(n);
    if (selectedEntry_) return;
  }
}

VNSelectTextInfo* VNSelectWindow::entryAt(int x, int y) {
  // Returns the first selectable run hit in list order. Text coordinates are turned into screen
  // ones through the window position, top and left margins and scroll offset.
  for (VNTextInfo* run : lines()) {
    auto* e = dynamic_cast<VNSelectTextInfo*>(run);
    if (!e || e->entryId == 0) continue;
    const long long ex = static_cast<long long>(left()) + this->x() + e->x;
    const long long ey = static_cast<long long>(top()) + this->y() + e->y - scrollOffset();
    // Every bound counts as inside, and the line height is the window's size, not the entry's.
    if (x >= ex && x <= ex + e->width && y >= ey && y <= ey + defaultSize()) return e;
  }
  return nullptr;
}

void VNSelectWindow::setSelectCursor(int colour, int alpha) {
  boxColour_ = colour;
  boxAlpha_ = alpha;
  // A box enabled after the layer's chance passed stays invisible until a later selectable entry
  // creates the layer.
  boxEnabled_ = alpha != 0;
}

// ---- events ------------------------------------------------------------------------------------

bool VNSelectWindow::onEvent(const InputEvent& event) {
  if (event.type == MOUSE_MOVE) {
    // Moves are consumed even over gaps, and neither a gap nor leaving the window clears the
    // selection.
    if (VNSelectTextInfo* e = entryAt(event.x, event.y)) select(e->entryId);
    return true;
  }
  if (event.type == MOUSE_LEAVE) return true;
  switch (event.eventCode()) {
    case EVENT_SELECT:
      // Only a real entry: an id left by stepping over a gap has nothing to choose.
      if (selectedEntry_) vnSendCommandEvent(this, "select", commandParam_, selectedParam_);
      return true;
    case EVENT_CANCEL:
      // With cancel disallowed the event is passed on unhandled.
      if (!cancelAllowed_) return false;
      vnSendCommandEvent(this, "cancel", commandParam_, 0);
      return true;
    case EVENT_UP:
    // Left and right act as up and down.
    case EVENT_LEFT: selectUp(); return true;
    case EVENT_DOWN:
    case EVENT_RIGHT: selectDown(); return true;
    default: return false;
  }
}

// ---- overrides ---------------------------------------------------------------------------------

void VNSelectWindow::clear(bool now, bool all) {
  (void)all;
  KeepAlive alive(this);
  if (now) selectedEntry_ = nullptr;  // the runs are about to go
  // The all flag is ignored: the base clear always runs with it set.
  VNTextWindow::clear(now, true);
  // A deferred clear keeps the selection, the highlight layer and the counters.
  if (!now) return;
  releaseHighlight();
  // Later entries start again at the top, with ids counted afresh.
  nextY_ = selectedParam_ = maxId_ = 0;
  if (autoSize_ && (width() != baseWidth_ || height() != baseHeight_)) {
    // The base resize is called so the recorded base size is not overwritten.
    VNTextWindow::resize(x(), y(), baseWidth_, baseHeight_, top(), left(), bottom(), right());
  }
}

void VNSelectWindow::scrollText(int pixels) {
  VNTextWindow::scrollText(pixels);
  // The pointer is dropped if the scroll freed its run.
  if (selectedEntry_ && !holdsEntry(selectedEntry_)) selectedEntry_ = nullptr;
}

void VNSelectWindow::resize(int x, int y, int width, int height, int top, int left, int bottom, int right) {
  // Recorded first, then the highlight layer is rebuilt to the new rectangle.
  baseWidth_ = width;
  baseHeight_ = height;
  VNTextWindow::resize(x, y, width, height, top, left, bottom, right);
  if (highlight_) highlight_->create(x, y, width, height);
}

void VNSelectWindow::applyOffset(int x, int y) {
  VNTextWindow::applyOffset(x, y);
  if (highlight_) highlight_->applyOffset(x, y);
}

void VNSelectWindow::show() {
  VNTextWindow::show();
  if (highlight_) highlight_->show();
}

void VNSelectWindow::hide() {
  KeepAlive alive(this);
  VNTextWindow::hide();
  if (highlight_) highlight_->hide();
}

void VNSelectWindow::setLevel(int level, int order) {
  VNTextWindow::setLevel(level, order);
  // Keeps the highlight two levels from the window's level, as at creation.
  if (highlight_) highlight_->setLevel(levelPlus(level, 2), order);
}

void VNSelectWindow::setType(int type) {
  VNTextWindow::setType(type);
  if (highlight_) highlight_->setType(type);
}

void VNSelectWindow::applyOpacity(int percent) {
  VNTextWindow::applyOpacity(percent);
  if (highlight_) highlight_->applyOpacity(percent);
}

void VNSelectWindow::reconfig() {
  // Does nothing without an engine.
  if (!engine()) return;
  const VNUserSettings& s = engine()->settings();
  setWaitPerChar(s.textSpeed);
  setFont(s.fontFace.c_str(), s.textMethod);  // redraws the whole text
}

// ---- script methods ----------------------------------------------------------------------------

void VNSelectWindow::invoke(IScriptThread* args, int id) {
  if (!args) return;
  const int n = args->argCount();
  switch (id) {
    case METHOD_ENTRY_SELECT:
      // x, y and text are required. id and flags default to 0, so a three-argument call adds an
      // unselectable label.
      if (n >= 3) {
        entrySelect(args->argInt(0, -1), args->argInt(1, -1), args->argText(2), args->argInt(3, 0), args->argInt(4, 0));
      }
      break;
    case METHOD_GET_SELECTED_PARAM: args->setResultInt(selectedParam_); break;
    case METHOD_SET_SELECT_COLOR:
      if (n >= 1) setSelectColour(args->argInt(0, selectColour()));
      break;
    case METHOD_SET_SELECT_CURSOR:
      // Each missing argument keeps its current value.
      if (n >= 2) setSelectCursor(args->argInt(0, boxColour_), args->argInt(1, boxAlpha_));
      break;
    case METHOD_SELECT_PARAM:
      if (n >= 1) select(args->argInt(0, 0));
      break;
    case METHOD_SELECT_UP: selectUp(); break;
    case METHOD_SELECT_DOWN: selectDown(); break;
    // Called without an argument, this disallows cancel.
    case METHOD_SET_CANCEL: cancelAllowed_ = args->argBool(0, false); break;
    default: VNTextWindow::invoke(args, id); break;
  }
}

void VNSelectWindow::mergeMethodTables(VNMethodMap& map) {
  VNTextWindow::mergeMethodTables(map);
  // Added after the text window's table, so ids from both reach invoke.
  vnMergeMethodTable(map, kMethodTable);
}
