/*
 * A script slider whose own rectangle only takes events, while two layers it owns draw the track
 * and the knob. Every position change goes through setPosition, which clamps the value and calls
 * placeKnob to move the knob layer. stepBy, drag and the script methods all reach it, reporting
 * through onDrag during a drag and onSlide once a step or drag is done. hitTest sorts each pointer
 * move into before, on or after the knob, and presses act on that last result. No layer exists
 * until setImages, so until then show, hide and placeKnob touch only the bar's own state.
 */
#include "presentation/widget/VNSlideBar.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/widget/WidgetImages.h"

namespace {

// Saturates 64-bit intermediates to the int range.
int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

const MethodEntry VNSlideBar::kMethodTable[] = {
    {"enable", WIDGET_METHOD_ENABLE},          {"disable", WIDGET_METHOD_DISABLE},
    {"getParam", WIDGET_METHOD_GET_PARAM},     {"getEnter", WIDGET_METHOD_GET_ENTER},
    {"select", WIDGET_METHOD_SELECT},          {"submit", WIDGET_METHOD_SUBMIT},
    {"getEnable", WIDGET_METHOD_GET_ENABLE},   {"setEnable", WIDGET_METHOD_SET_ENABLE},
    {"getPos", METHOD_GET_POS},         {"setPos", METHOD_SET_POS},
    {"setRange", METHOD_SET_RANGE},     {"setDispRange", METHOD_SET_DISP_RANGE},
    {"setLineStep", METHOD_SET_LINE_STEP}, {"setPageStep", METHOD_SET_PAGE_STEP},
    {"linePrev", METHOD_LINE_PREV},     {"lineNext", METHOD_LINE_NEXT},
    {"pagePrev", METHOD_PAGE_PREV},     {"pageNext", METHOD_PAGE_NEXT},
    {"setImage", METHOD_SET_IMAGE},     {nullptr, 0},
};

VNSlideBar::VNSlideBar(VNEngine* engine, IScriptThread* args) : VNLayerBase(engine) {
  const WidgetRect r = vnWidgetArgRect(engine, args, 1);
  x_ = r.x, y_ = r.y, width_ = r.width, height_ = r.height;
  // Argument 5 is the level, 6 the parameter sent with commands, and 7 the vertical flag.
  storeLevel(args ? args->argInt(5, 0) : 0, 0);
  param_ = args ? args->argInt(6, 0) : 0;
  vertical_ = args ? args->argBool(7, false) : false;
  // The track fills the whole bar at offset 0, 0.
  trackWidth_ = width_;
  trackHeight_ = height_;
  setEventMask(eventMask() | KEY_MASK | MOUSE_MASK);
}

VNSlideBar::~VNSlideBar() {
  // The layer and image references taken by makeLayer and setImages are released.
  releaseLayer(track_);
  releaseLayer(knob_);
  ImageBuffer::release(trackImage_);
  ImageBuffer::release(knobImage_);
}

const char* VNSlideBar::typeName() const { return "SlideBar"; }

void VNSlideBar::releaseLayer(VNLayer*& layer) {
  // The layer is hidden before it is released, and the caller's pointer is nulled so a repeated
  // call does nothing.
  if (!layer) return;
  layer->hide();
  layer->release();
  layer = nullptr;
}

// ---- geometry --------------------------------------------------------------------------------

void VNSlideBar::getPosition(int* x, int* y) const {
  if (x) *x = x_;
  if (y) *y = y_;
}

void VNSlideBar::getSize(int* width, int* height) const {
  if (width) *width = width_;
  if (height) *height = height_;
}

int VNSlideBar::knobLength() const {
  // A length set by setDispRange wins. Otherwise the knob image's extent along the bar is used, or
  // 0 without an image.
  if (knobLength_ > 0) return knobLength_;
  if (!knobImage_) return 0;
  return vertical_ ? knobImage_->height : knobImage_->width;
}

void VNSlideBar::placeKnob() {
  // span stays at least 0 so a knob as long as the track sits at the start, and an empty range
  // divides by 1. With min > max both factors are negative, so min still sits at the start. E.g.
  // track 200, knob 20, range 0..100, position 50: span 179, along 89.
  const long long span = std::max(0, trackLength() - knobLength() - 1);
  const long long range = max_ == min_ ? 1 : static_cast<long long>(max_) - min_;
  const int along = clampToInt(span * (static_cast<long long>(position_) - min_) / range);
  knobX_ = vertical_ ? 0 : along;
  knobY_ = vertical_ ? along : 0;
  // Layers sit in screen pixels: bar origin plus track offset plus knob offset.
  if (knob_) knob_->applyOffset(x_ + trackX_ + knobX_, y_ + trackY_ + knobY_);
}

void VNSlideBar::applyOffset(int x, int y) {
  // Only the origin moves, and the knob is placed again from the stored position.
  x_ = x;
  y_ = y;
  if (track_) track_->applyOffset(x + trackX_, y + trackY_);
  placeKnob();
}

void VNSlideBar::show() {
  VNLayerBase::show();
  if (track_) track_->show();
  if (knob_) knob_->show();
}

void VNSlideBar::hide() {
  KeepAlive alive(this);
  if (track_) track_->hide();
  if (knob_) knob_->hide();
  VNLayerBase::hide();
}

// ---- position and steps ----------------------------------------------------------------------

bool VNSlideBar::setPosition(int value) {
  // No event is sent here; callers choose between onDrag and onSlide.
  value = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (value == position_) return false;
  position_ = value;
  placeKnob();
  return true;
}

void VNSlideBar::setRange(int min, int max) {
  min_ = min;
  max_ = max;
  // The position is pulled into the new range without an event.
  position_ = std::clamp(position_, std::min(min_, max_), std::max(min_, max_));
  placeKnob();
}

void VNSlideBar::setDispRange(int n) {
  // n is the visible share of the range, so the knob takes n/span of the track, never less than
  // its image. E.g. range 0..1000, track 200, n 100: k = 20. An n of at least the span fills the
  // track, and 0 returns to the image's size.
  if (n < 0) n = 0;
  if (n == dispRange_) return;
  dispRange_ = n;
  if (n != 0) {
    const long long span = std::max<long long>(1, std::llabs(static_cast<long long>(max_) - min_));
    const int length = trackLength();
    long long k = span >= n ? static_cast<long long>(n) * length / span : length;
    const int imageSize = knobImage_ ? (vertical_ ? knobImage_->height : knobImage_->width) : 0;
    knobLength_ = std::max(clampToInt(k), imageSize);
  } else {
    knobLength_ = 0;
  }
  // Rebuilt because the knob's length may have changed.
  rebuildKnob();
}

void VNSlideBar::stepBy(int step) {
  KeepAlive alive(this);
  // onSlide fires only when the clamped position actually moved.
  if (setPosition(clampToInt(static_cast<long long>(position_) + step))) onSlide(position_);
}

void VNSlideBar::lineStep(int direction) {
  // Negated when min >= max, so "next" always moves toward max.
  const int step = min_ >= max_ ? -lineStep_ : lineStep_;
  stepBy(direction < 0 ? -step : step);
}

void VNSlideBar::pageStep(int direction) {
  int step = 0;
  // An explicit page step is negated for a reversed range. Without one, the step is a signed tenth
  // of the range, at least one unit. E.g. 0..100 gives 10, 0..5 gives 1, 100..0 gives -10.
  if (pageStep_ > 0) {
    step = min_ >= max_ ? -pageStep_ : pageStep_;
  } else {
    step = clampToInt((static_cast<long long>(max_) - min_) / 10);
    if (step <= 0) step = min_ < max_ ? 1 : -1;
  }
  stepBy(direction < 0 ? -step : step);
}

void VNSlideBar::onDrag(int position) { vnSendCommandEvent(this, "drag", param_, position); }

void VNSlideBar::onSlide(int position) { vnSendCommandEvent(this, "slide", param_, position); }

// ---- the pointer -----------------------------------------------------------------------------

bool VNSlideBar::hitTest(int mx, int my) {
  const long long left = static_cast<long long>(x_) + trackX_, top = static_cast<long long>(y_) + trackY_;
  // The track is half-open: its right and bottom edges count as outside.
  if (mx < left || mx >= left + trackWidth_ || my < top || my >= top + trackHeight_) {
    hit_ = HIT_NONE;
    // Leaving the track ends a drag the way a release does, so the value chosen still arrives.
    endDrag();
    return false;
  }
  if (dragging_) {
    // During a drag, moves inside the track go straight to drag without new classification.
    drag(mx, my);
    return dragging_;
  }
  // Classifies along the bar's axis. On the knob, the grab offset is stored so the knob does not
  // jump when the drag starts.
  const long long pointer = vertical_ ? my : mx;
  const long long knobStart = vertical_ ? top + knobY_ : left + knobX_;
  if (pointer < knobStart) {
    hit_ = HIT_BEFORE;
  } else if (pointer >= knobStart + knobLength()) {
    hit_ = HIT_AFTER;
  } else {
    hit_ = HIT_KNOB;
    grabX_ = clampToInt(mx - (left + knobX_));
    grabY_ = clampToInt(my - (top + knobY_));
  }
  return true;
}

void VNSlideBar::drag(int mx, int my) {
  // Reverses placeKnob: the pointer's place along the track, less the grab offset, scaled by
  // range/span. E.g. span 179, range 10: the half step is 8, so t 10 becomes 18 and maps to 1
  // rather than 0.
  const long long span = trackLength() - knobLength() - 1;
  long long t = vertical_ ? static_cast<long long>(my) - grabY_ - trackY_ - y_
                          : static_cast<long long>(mx) - grabX_ - trackX_ - x_;
  const long long range = static_cast<long long>(max_) - min_;
  if (range != 0) t += span / (range * 2);  // half a step, so the nearest position wins
  const long long value = span > 0 ? t * range / span + min_ : min_;
  KeepAlive alive(this);
  if (setPosition(clampToInt(value))) {
    // Tells endDrag that an onSlide is owed.
    moved_ = true;
    onDrag(position_);
  }
}

void VNSlideBar::endDrag() {
  // onSlide fires once with the final position, and only if the drag moved it.
  if (!dragging_) return;
  dragging_ = false;
  if (moved_) {
    moved_ = false;
    KeepAlive alive(this);
    onSlide(position_);
  }
}

bool VNSlideBar::onEvent(const InputEvent& event) {
  // A disabled bar passes every event on unhandled.
  if (!enabled_) return false;
  KeepAlive alive(this);
  switch (event.type) {
    case MOUSE_MOVE:
      // Refreshes the hit from the current pointer, which a later press acts on.
      entered_ = hitTest(getMouseX(), getMouseY());
      return true;
    case MOUSE_LEAVE:
      entered_ = false;
      // The pointer is off the bar, so off its track too.
      hit_ = HIT_NONE;
      endDrag();
      return true;
    case MOUSE_PRESS:
      // Only the left button acts. A press on the knob starts a drag; a press either side pages
      // toward the pointer.
      if (event.param != MOUSE_LEFT) return false;
      if (hit_ == HIT_KNOB) {
        dragging_ = true;
        moved_ = false;
      } else if (hit_ == HIT_BEFORE) {
        pageStep(-1);
      } else if (hit_ == HIT_AFTER) {
        pageStep(+1);
      }
      return true;
    case MOUSE_RELEASE:
      if (event.param != MOUSE_LEFT) return false;
      endDrag();
      return true;
    default: return false;
  }
}

// ---- layers ----------------------------------------------------------------------------------

VNLayer* VNSlideBar::makeLayer(ImageBuffer* image, int x, int y, int width, int height, int level) {
  auto* layer = new VNLayer(engine(), x, y, width, height, true, level, 0, 0);
  ImageBuffer* b = layer->image() ? layer->image()->source() : nullptr;
  // The alpha plane is cleared before the image is stretched in along the bar's axis.
  if (b && b->alpha) qelPixmapFill(b->alpha, 0);
  if (b) vnWidgetStretchImage(b, image, vertical_);
  // The bar's look goes to both parts.
  layer->setType(blendType());
  layer->applyOpacity(opacity());
  // Matches the bar's current visibility.
  if (isShown()) layer->show();
  return layer;
}

void VNSlideBar::rebuildKnob() {
  releaseLayer(knob_);
  const int k = knobLength();
  const int w = knobImage_ ? knobImage_->width : 0, h = knobImage_ ? knobImage_->height : 0;
  // Along the bar the knob takes its length, or the image's size when the length is 0; across the
  // bar it takes the image's size.
  knob_ = makeLayer(knobImage_, x_ + trackX_ + knobX_, y_ + trackY_ + knobY_, vertical_ ? w : (k > 0 ? k : w),
                    vertical_ ? (k > 0 ? k : h) : h, levelPlus(level(), -1));
  placeKnob();
}

void VNSlideBar::rebuildLayers() {
  releaseLayer(track_);
  // The track sits at the bar's own level.
  track_ = makeLayer(trackImage_, x_ + trackX_, y_ + trackY_, trackWidth_, trackHeight_, level());
  rebuildKnob();
}

void VNSlideBar::setImages(const char* track, const char* knob) {
  auto load = [&](const char* name) -> ImageBuffer* {
    ImageBuffer* b = vnWidgetLookUpImage(engine(), name);
    // An image with no width or height is released and treated as absent.
    if (b && (b->width <= 0 || b->height <= 0)) {
      ImageBuffer::release(b);
      b = nullptr;
    }
    return b;
  };
  // Both old images are released before loading, even when a name is unchanged.
  ImageBuffer::release(trackImage_);
  ImageBuffer::release(knobImage_);
  trackImage_ = load(track);
  knobImage_ = load(knob);
  rebuildLayers();
}

// ---- script methods --------------------------------------------------------------------------

void VNSlideBar::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case WIDGET_METHOD_ENABLE:
      // Enabling or disabling always clears the entered state.
      enabled_ = true;
      entered_ = false;
      break;
    case WIDGET_METHOD_DISABLE:
      enabled_ = false;
      entered_ = false;
      break;
    case WIDGET_METHOD_GET_PARAM: args->setResultInt(param_); break;
    case WIDGET_METHOD_GET_ENTER: args->setResultBool(entered_); break;
    case WIDGET_METHOD_SELECT:
      // Marks the bar entered only when the argument equals its parameter; ignored while disabled.
      if (enabled_) entered_ = args->argInt(0, 0) == param_;
      break;
    case WIDGET_METHOD_SUBMIT:
      // Reports the current position as a finished slide.
      if (enabled_ && entered_) onSlide(position_);
      break;
    case WIDGET_METHOD_GET_ENABLE: args->setResultBool(enabled_); break;
    case WIDGET_METHOD_SET_ENABLE:
      enabled_ = args->argBool(0, false);
      entered_ = false;
      break;
    case METHOD_GET_POS: args->setResultInt(position_); break;
    // Sends no event.
    case METHOD_SET_POS: setPosition(args->argInt(0, 0)); break;
    case METHOD_SET_RANGE: setRange(args->argInt(0, 0), args->argInt(1, 0)); break;
    case METHOD_SET_DISP_RANGE: setDispRange(args->argInt(0, 0)); break;
    case METHOD_SET_LINE_STEP: setLineStep(args->argInt(0, 0)); break;
    case METHOD_SET_PAGE_STEP: setPageStep(args->argInt(0, 0)); break;
    case METHOD_LINE_PREV: lineStep(-1); break;
    case METHOD_LINE_NEXT: lineStep(+1); break;
    case METHOD_PAGE_PREV: pageStep(-1); break;
    case METHOD_PAGE_NEXT: pageStep(+1); break;
    case METHOD_SET_IMAGE: setImages(args->argString(0, ""), args->argString(1, "")); break;
    default: VNLayerBase::invoke(args, id); break;
  }
}

void VNSlideBar::mergeMethodTables(VNMethodMap& map) {
  VNLayerBase::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
