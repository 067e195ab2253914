/*
 * Implements the layer base that script layers share: geometry is read from and written to the
 * drawing object returned by plain(), showing and ordering go through the engine's display, and
 * the picture is held in a LayerImage. Script calls enter through invoke. Each call either applies
 * a value at once or installs a timed module in one of the slots and starts the layer's
 * VNLayerBaseThread. That thread calls stepModules once per displayed frame, or every 33 ms
 * without a display. One step after every slot has emptied, the thread stops and either hides the
 * layer or wakes its waiters. Visual changes call invalidate around the change so that both the
 * old and the new area are redrawn on the planes marked in planeBits_.
 */
#include "presentation/layer/VNLayerBase.h"

#include <algorithm>
#include <climits>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "engine/script/VNLua.h"
#include "platform/compose/QelPlain.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayerModule.h"

namespace {

// Positions, zooms and origins from scripts are kept inside this range before they reach the
// drawing object, whose bounds and band walks add them to image sizes in int arithmetic.
constexpr int kMaxCoordinate = 1 << 24;
// Upper bound for zoom percentages on either axis, applied in applyZoom in both directions.
constexpr int kMaxZoom = 100000;  // percent

// For example, 20,000,000 becomes 16,777,216 and -20,000,000 becomes -16,777,216.
int clampCoordinate(int v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }

// An origin code passes as it is; any other origin is a coordinate.
int clampOrigin(int v) { return v <= -100000 && v >= -100002 ? v : clampCoordinate(v); }

// The blur kernels: 1 marks a pixel that takes part in the average.
const uint32_t kBlur1[] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
const uint32_t kBlur2[] = {0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0};
const uint32_t kBlur3[] = {0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0};
const uint32_t kBlur4[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1,
                           1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
const uint32_t kBlur5[] = {0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0};
const uint32_t kBlur6[] = {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0};
// Each kernel holds size × size weights row by row: 9 entries for size 3, 25 for size 5 and 49 for
// size 7.
struct BlurKernel {
  const uint32_t* weights;
  int size;
};
// Indexed by blur type minus one, so applyBlur maps types 1 to 6 onto these six entries.
const BlurKernel kBlurKernels[] = {{kBlur1, 3}, {kBlur2, 5}, {kBlur3, 5}, {kBlur4, 7}, {kBlur5, 7}, {kBlur6, 7}};

// The LAYERTYPE values are the blend types that scripts pass to setType; the nullptr entry ends
// the table.
const VNScriptConstant kLayerConstants[] = {
    {"LAYERTYPE_NORMAL", 0},       {"LAYERTYPE_ADD", 1},         {"LAYERTYPE_SUBTRACT", 2},
    {"LAYERTYPE_MULTIPLY", 3},     {"LAYERTYPE_SCREEN", 4},      {"LAYERTYPE_OVERLAY", 5},
    {"LAYERTYPE_HARDLIGHT", 6},    {"LAYERTYPE_SOFTLIGHT", 7},   {"LAYERTYPE_COLORDODGE", 8},
    {"LAYERTYPE_COLORBURN", 9},    {"LAYERTYPE_LIGHTEN", 10},    {"LAYERTYPE_DARKEN", 11},
    {"LAYERTYPE_DIFFERENCE", 12},  {"LAYERTYPE_EXCLUSION", 13},  {"LAYERTYPE_MONOCHROME", 14},
    {"AFFINEOFFSET_CENTER", AFFINEOFFSET_CENTER},  {"AFFINEOFFSET_TOP", AFFINEOFFSET_TOP},
    {"AFFINEOFFSET_RIGHT", AFFINEOFFSET_RIGHT},    {"AFFINEOFFSET_BOTTOM", AFFINEOFFSET_BOTTOM},
    {"AFFINEOFFSET_LEFT", AFFINEOFFSET_LEFT},
    {nullptr, 0},
};

}  // namespace

// A null state registers nothing; otherwise both this table and the module constants are
// registered.
void vnRegisterLayerConstants(lua_State* L) {
  if (!L) return;
  vnRegisterScriptConstants(L, kLayerConstants);
  vnRegisterLayerModuleConstants(L);
}

// Maps script method names to the ids that invoke dispatches on; the nullptr entry ends the table.
const MethodEntry VNLayerBase::kMethodTable[] = {
    {"show", METHOD_SHOW},
    {"getShow", METHOD_GET_SHOW},
    {"setLevel", METHOD_SET_LEVEL},
    {"setOffset", METHOD_SET_OFFSET},
    {"setType", METHOD_SET_TYPE},
    {"setOpacity", METHOD_SET_OPACITY},
    {"setRotate", METHOD_SET_ROTATE},
    {"setZoom", METHOD_SET_ZOOM},
    {"setAffineOffset", METHOD_SET_AFFINE_OFFSET},
    {"setBlur", METHOD_SET_BLUR},
    {"getX", METHOD_GET_X},
    {"getY", METHOD_GET_Y},
    {"move", METHOD_MOVE},
    {"mode", METHOD_MODE},
    {"rotate", METHOD_ROTATE},
    {"zoom", METHOD_ZOOM},
    {"effect", METHOD_EFFECT},
    {"action", METHOD_ACTION},
    {"stop", METHOD_STOP},
    {"getGrab", METHOD_GET_GRAB},
    {"ungetGrab", METHOD_UNGET_GRAB},
    {"getFocus", METHOD_GET_FOCUS},
    {"ungetFocus", METHOD_UNGET_FOCUS},
    {"front", METHOD_FRONT},
    {"back", METHOD_BACK},
    {nullptr, 0},
};

// ---- the module thread ---------------------------------------------------------------------

void VNLayerBaseThread::start(bool hideWhenDone) {
  // Cleared so that a thread which had already seen all modules finish, but has not stopped yet,
  // steps the newly installed modules instead of ending. The latest caller's hideWhenDone wins, so
  // a later timed setter passing false overrides an earlier action that asked to hide.
  modulesDone_ = false;
  hideWhenDone_ = hideWhenDone;
  // A running thread is in the engine's list already.
  if (isEnded()) VNThread::start();
}

bool VNLayerBaseThread::tick(bool skipping, bool interrupted, int elapsed) {
  // Saved for step, which passes it on to stepModules; an interruption is treated as a skip.
  skip_ = skipping || interrupted;
  return VNThread::tick(skipping, interrupted, elapsed);
}

// Modules advance once per displayed frame; one frame after the last one finished the thread
// ends and hides the layer or wakes its waiters.
void VNLayerBaseThread::step() {
  // With no layer there is nothing to step, so the thread only stops.
  if (!layer_) {
    stop();
    return;
  }
  if (modulesDone_) {
    stop();
    VNLayerBase* layer = layer_;
    if (hideWhenDone_) {
      layer->hide();
    } else {
      layer->wakeWaiters();
    }
    return;
  }
  // stepModules returns true once no slot holds a module. The thread then runs one more step
  // before ending, so the last state is shown for one frame first.
  if (layer_->stepModules(skip_)) modulesDone_ = true;
  // With a display, the thread sleeps until the next display update, which paces the modules to
  // one step per drawn frame.
  if (vnDisplayOf(engine())) {
    layer_->waitDisplayUpdate(this);
  } else {
    setDelay(33);  // no display draws frames: the modules still advance about as often
  }
}

// ---- construction --------------------------------------------------------------------------

VNLayerBase::VNLayerBase(VNEngine* engine) : VNEventSystem(engine), thread_(new VNLayerBaseThread(engine, this)) {}

// Order matters: the thread is detached from this layer, stopped and then released. After that the
// display forgets the layer, so neither of them keeps a pointer to the destroyed object.
VNLayerBase::~VNLayerBase() {
  thread_->detach();
  thread_->stop();
  thread_->release();
  if (VNDisplay* d = display()) d->forgetLayer(this);
}

VNDisplay* VNLayerBase::display() const { return vnDisplayOf(engine()); }

// ---- geometry ------------------------------------------------------------------------------

void VNLayerBase::getPosition(int* x, int* y) const {
  // Both coordinates are 0 without a drawing object, and either out pointer may be null.
  int px = 0, py = 0;
  if (QelObject* p = plain()) p->ops->getPosition(p, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
}

// The colour plane's size: loading a picture resizes the plane, and the layer is that picture.
void VNLayerBase::getSize(int* width, int* height) const {
  // The size is 0 × 0 when there is no image or no colour plane.
  ImageBuffer* b = image_ ? image_->source() : nullptr;
  QelPixmap* colour = b ? b->colour : nullptr;
  if (width) *width = colour ? colour->width : 0;
  if (height) *height = colour ? colour->height : 0;
}

void VNLayerBase::getOffset(int* x, int* y) const { getPosition(x, y); }

void VNLayerBase::applyOffset(int x, int y) {
  QelObject* p = plain();
  if (!p) return;
  // The action offset is added in 64 bits, clamped to int and then to ±2^24. For example,
  // 2,000,000,000 plus 500,000,000 saturates to 2,147,483,647 and ends as 16,777,216.
  x = clampCoordinate(static_cast<int>(std::clamp<long long>(static_cast<long long>(x) + actionOffsetX_, INT_MIN, INT_MAX)));
  y = clampCoordinate(static_cast<int>(std::clamp<long long>(static_cast<long long>(y) + actionOffsetY_, INT_MIN, INT_MAX)));
  int px = 0, py = 0;
  p->ops->getPosition(p, &px, &py);
  // An unchanged position costs no redraw.
  if (px == x && py == y) return;
  // Invalidating before and after the move redraws both the vacated area and the new one.
  invalidate();
  p->ops->setPosition(p, x, y);
  invalidate();
}

// Hit-tests only the axis-aligned rectangle at the position with the picture's size, so rotation
// and zoom are not considered. The right and bottom edges are exclusive and the sums are taken in
// 64 bits: with x = 10 and w = 5, mouse x 10 to 14 is over the layer.
bool VNLayerBase::isMouseOver() const {
  VNDisplay* d = display();
  if (!d) return false;
  int x = 0, y = 0, w = 0, h = 0;
  getPosition(&x, &y);
  getSize(&w, &h);
  const int mx = d->mouseX(), my = d->mouseY();
  return mx >= x && static_cast<long long>(mx) < static_cast<long long>(x) + w && my >= y &&
         static_cast<long long>(my) < static_cast<long long>(y) + h;
}

// r and b start at the picture size, which is the result when there is no drawing object. With
// one, the values the drawing object's getBounds gives back are shifted by its position.
void VNLayerBase::getBounds(int* left, int* top, int* right, int* bottom) const {
  int l = 0, t = 0, r = 0, b = 0;
  getSize(&r, &b);
  if (QelObject* p = plain()) {
    qelPlainOps(p)->getBounds(p, &l, &t, &r, &b);
    int x = 0, y = 0;
    p->ops->getPosition(p, &x, &y);
    l += x, t += y, r += x, b += y;
  }
  *left = l, *top = t, *right = r, *bottom = b;
}

void VNLayerBase::invalidateRect(int left, int top, int right, int bottom) {
  // planeBits_ of 0 means the layer is on no plane, so nothing needs redrawing.
  if (planeBits_ == 0 || !plain()) return;
  VNDisplay* d = display();
  if (!d) return;
  QelObject* p = plain();
  // The layer-space rectangle goes through the drawing object's getBounds, then is shifted to
  // screen space by the position and invalidated on every plane in planeBits_.
  qelPlainOps(p)->getBounds(p, &left, &top, &right, &bottom);
  int x = 0, y = 0;
  p->ops->getPosition(p, &x, &y);
  d->invalidate(planeBits_, left + x, top + y, right + x, bottom + y);
}

void VNLayerBase::invalidate() {
  int w = 0, h = 0;
  getSize(&w, &h);
  invalidateRect(0, 0, w, h);
}

bool VNLayerBase::isShown() const {
  VNDisplay* d = display();
  // Bit n of planeBits_ stands for plane n. isShownOnOtherPlane tests plane 1 minus the current
  // one, so it works with the planes 0 and 1.
  return d && (planeBits_ & (1 << d->currentPlane())) != 0;
}

bool VNLayerBase::isShownOnOtherPlane() const {
  VNDisplay* d = display();
  return d && (planeBits_ & (1 << (1 - d->currentPlane()))) != 0;
}

// ---- showing and placing ---------------------------------------------------------------------

void VNLayerBase::show() {
  if (VNDisplay* d = display()) d->showLayer(this);
}

void VNLayerBase::hide() {
  // Keeps the layer alive in case hideLayer drops its last reference, so wakeWaiters still runs on
  // a live object.
  KeepAlive alive(this);
  if (VNDisplay* d = display()) d->hideLayer(this, true);
  wakeWaiters();
}

int VNLayerBase::levelPlus(int level, int by) {
  // A saturating add, so INT_MAX plus 1 stays INT_MAX.
  return static_cast<int>(std::clamp<long long>(static_cast<long long>(level) + by, INT_MIN, INT_MAX));
}

// A shown layer moves in the order without losing focus or grab.
void VNLayerBase::setLevel(int level, int order) {
  VNDisplay* d = display();
  if (d && isShown()) {
    d->reinsertLayer(this, level, order);
  } else {
    // A layer that is not shown only records the level and order for when it is shown.
    storeLevel(level, order);
  }
}

void VNLayerBase::setType(int type) {
  // The type is stored even without a drawing object, and even when the drawing object refuses it.
  blendType_ = type;
  QelObject* p = plain();
  if (!p) return;
  qelPlainOps(p)->blendMode(p, type);  // an unknown mode is refused and the old one kept
  invalidate();
}

void VNLayerBase::applyOpacity(int percent) {
  opacity_ = percent;
  QelObject* p = plain();
  if (!p) return;
  // Clamped before the scaling: the drawing object keeps only the low byte, so 101 % would wrap
  // to nearly invisible and -10 % to nearly opaque.
  qelPlainOps(p)->setOpacity(p, std::clamp(percent, 0, 100) * 255 / 100);
  invalidate();
}

void VNLayerBase::applyRotate(int angle) {
  // angle_ keeps the script's value, while the drawing object gets it reduced. For example, 725 is
  // stored and 5 is passed on; a negative angle stays negative, so -30 is passed as -30.
  angle_ = angle;
  QelObject* p = plain();
  if (!p) return;
  invalidate();
  qelPlainOps(p)->setAngle(p, angle % 360);  // the same turn, without huge products in the bounds
  invalidate();
}

void VNLayerBase::applyZoom(int zoomX, int zoomY) {
  // The values are stored unclamped, and the drawing object gets them clamped, so 250000 reaches
  // it as 100000.
  zoomX_ = zoomX;
  zoomY_ = zoomY;
  QelObject* p = plain();
  if (!p) return;
  invalidate();
  qelPlainOps(p)->setZoomXY(p, std::clamp(zoomX, -kMaxZoom, kMaxZoom), std::clamp(zoomY, -kMaxZoom, kMaxZoom));
  invalidate();
}

void VNLayerBase::setAffineOffset(int x, int y) {
  // Stored as given; only the copy passed to the drawing object is clamped.
  originX_ = x;
  originY_ = y;
  QelObject* p = plain();
  if (!p) return;
  invalidate();
  qelPlainOps(p)->setOrigin(p, clampOrigin(x), clampOrigin(y));
  invalidate();
}

void VNLayerBase::applyBlur(int type) {
  // The type is stored even while there is no image, in which case nothing else happens.
  blurType_ = type;
  if (!image_) return;
  if (type >= 1 && type <= 6) {
    const BlurKernel& k = kBlurKernels[type - 1];
    image_->setBlurKernel(k.weights, k.size, k.size);
  } else {
    // Any type outside 1 to 6, 0 included, removes the kernel.
    image_->setBlurKernel(nullptr, 0, 0);
  }
  invalidate();
}

// ---- the picture -----------------------------------------------------------------------------

void VNLayerBase::setImage(ImageBuffer* buffer) {
  // The old picture's area is invalidated before the source changes. The LayerImage is made on
  // first use, and imageChanged tells the display.
  invalidate();
  if (!image_) image_ = std::make_unique<LayerImage>();
  image_->setSource(buffer);
  imageChanged();
}

bool VNLayerBase::createImage(int width, int height, bool withAlpha, QelObject* drawingObject) {
  invalidate();
  // The old drawing object goes only once no plane can draw it any more.
  std::unique_ptr<LayerImage> old = std::move(image_);
  // If the buffer cannot be made, the drawing object handed in is destroyed, image_ stays null and
  // false is returned. The old image is dropped in both cases.
  ImageBuffer* buffer = ImageBuffer::create(width, height, withAlpha);
  if (!buffer && drawingObject) drawingObject->ops->destroy(drawingObject);
  if (buffer) {
    image_ = drawingObject ? std::make_unique<LayerImage>(drawingObject) : std::make_unique<LayerImage>();
    image_->setSource(buffer);
    // Gives back the reference that ImageBuffer::create returned, once the layer image has the
    // buffer as its source.
    ImageBuffer::release(buffer);
  }
  imageChanged();
  old.reset();
  return image_ != nullptr;
}

bool VNLayerBase::writablePixels(bool keepPixels) {
  // False when there is no picture at all.
  if (!image_ || !image_->source()) return false;
  ImageBuffer* before = image_->source();
  // keepPixels asks for a writable copy of the current pixels; otherwise it asks for a writable
  // buffer without them.
  const bool ok = keepPixels ? image_->makeWritable() : image_->makeWritableBlank();
  // The display is told only when a new buffer replaced the shared one.
  if (image_->source() != before) imageChanged();
  return ok;
}

void VNLayerBase::imageChanged() {
  if (VNDisplay* d = display()) d->layerImageChanged(this);
}

// ---- modules ---------------------------------------------------------------------------------

void VNLayerBase::setModule(int kind, int type, int time, int p1, int p2, int p3) {
  // An out-of-range kind is ignored.
  if (kind < 0 || kind >= MODULE_COUNT) return;
  // The old module goes first, so the new one starts from where the layer stands now.
  modules_[kind].reset();
  modules_[kind].reset(vnCreateLayerModule(this, kind, type, time, p1, p2, p3));
  // When no action module results (a stop type, for instance), the action offset is cleared and
  // the position reapplied, so the layer returns to its logical place.
  if (kind == MODULE_ACTION && !modules_[kind]) {
    actionOffsetX_ = actionOffsetY_ = 0;
    updatePosition();
  }
}

void VNLayerBase::move(int type, int time, int x, int y, int p3) { setModule(MODULE_MOVE, type, time, x, y, p3); }
void VNLayerBase::action(int type, int time, int p1, int p2) { setModule(MODULE_ACTION, type, time, p1, p2, 0); }
void VNLayerBase::rotate(int type, int time, int p1, int p2) { setModule(MODULE_ROTATE, type, time, p1, p2, 0); }
void VNLayerBase::zoom(int type, int time, int p1, int p2) { setModule(MODULE_ZOOM, type, time, p1, p2, 0); }
void VNLayerBase::mode(int type, int time, int p1, int p2) { setModule(MODULE_MODE, type, time, p1, p2, 0); }
void VNLayerBase::effect(int type, int time, int p1, int p2) { setModule(MODULE_EFFECT, type, time, p1, p2, 0); }

void VNLayerBase::setModule(int slot, VNLayerBaseModule* module) {
  // The module passed in is owned from here on; one for an invalid slot is deleted.
  if (slot < 0 || slot >= MODULE_COUNT) {
    delete module;
    return;
  }
  modules_[slot].reset(module);
}

VNLayerBaseModule* VNLayerBase::module(int slot) const {
  return slot >= 0 && slot < MODULE_COUNT ? modules_[slot].get() : nullptr;
}

void VNLayerBase::startModuleThread(bool hideWhenDone) { thread_->start(hideWhenDone); }

void VNLayerBase::stop() {
  // Only the slots are emptied. A running thread sees them empty on its next step and ends from
  // there.
  for (auto& m : modules_) m.reset();
  actionOffsetX_ = actionOffsetY_ = 0;
  updatePosition();
}

bool VNLayerBase::stepModules(bool skip) {
  // Keeps the layer alive, since a module step may hide or release it.
  KeepAlive alive(this);
  const int now = engine() ? engine()->clock() : 0;
  bool any = false;
  for (auto& m : modules_) {
    if (!m) continue;
    // Taken out for the step: a module may clear its own slot through the layer.
    std::unique_ptr<VNLayerBaseModule> running = std::move(m);
    const bool finished = running->step(now, skip);
    // A finished module is dropped. If the module put a new module into its own slot during the
    // step, the new one stays and the old one is dropped.
    if (!finished && !m) m = std::move(running);
    any = any || m != nullptr;
  }
  // True when every slot is empty after this step.
  return !any;
}

void VNLayerBase::waitDisplayUpdate(VNThread* thread) {
  // Without a display the thread is not made to wait.
  if (VNDisplay* d = display()) d->waitUpdate(thread);
}

void VNLayerBase::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  // Waiters are registered only while the layer is shown and has modules running; otherwise
  // nothing would wake them, so the call adds none.
  if (isShown() && modulesRunning()) VNEventSystem::addWaiter(waiter, timeout, interrupt);
}

int VNLayerBase::getMouseX() const {
  VNDisplay* d = display();
  // Both mouse getters give 0 without a display.
  return d ? d->mouseX() : 0;
}

int VNLayerBase::getMouseY() const {
  VNDisplay* d = display();
  return d ? d->mouseY() : 0;
}

// ---- script methods --------------------------------------------------------------------------

// Without arguments a module method only clears its slot (effect() asks for type 1, which is no
// effect); otherwise it installs the module and starts the thread, even for a STOP type, so that
// waiters of a layer left without modules are woken.
void VNLayerBase::invokeModule(IScriptThread* args, int slot) {
  if (args->argCount() == 0) {
    // Indexed by slot, so the entries follow the slot order from move to effect. This path clears
    // the slot without starting the thread.
    static const int kStop[MODULE_COUNT] = {MOVE_STOP, ACTION_STOP, ROTATE_STOP, ZOOM_STOP, MODE_STOP, 1};
    setModule(slot, kStop[slot], 0, 0, 0, 0);
    return;
  }
  // The arguments are type, time, p1 and p2. Argument 4, read only for the action slot, is the
  // flag to hide the layer when the modules are done.
  setModule(slot, args->argInt(0, 0), args->argInt(1, 0), args->argInt(2, 0), args->argInt(3, 0), 0);
  startModuleThread(slot == MODULE_ACTION && args->argBool(4, false));
}

void VNLayerBase::invoke(IScriptThread* args, int id) {
  if (!args) return;
  VNDisplay* d = display();
  // The timed setters: a time of 0 or less ends that slot's module and applies the value at once;
  // a positive one installs the module that goes from the current value to the target in that
  // time. True when the value is to be applied at once.
  auto timed = [&](int slot, int type, int target) {
    // setOffset takes (x, y, time), so its time is argument 2; the other setters take (value,
    // time).
    const int time = args->argInt(slot == MODULE_MOVE ? 2 : 1, 0);
    if (time <= 0) {
      modules_[slot].reset();
      return true;
    }
    // The target is p1; for a move, p2 is the y argument.
    setModule(slot, type, time, target, slot == MODULE_MOVE ? args->argInt(1, 0) : 0, 0);
    startModuleThread(false);
    return false;
  };
  switch (id) {
    case METHOD_SHOW:
      // Called with no argument, show hides the layer.
      if (args->argCount() > 0 && args->argBool(0, false)) {
        show();
      } else {
        hide();
      }
      break;
    case METHOD_GET_SHOW: args->setResultBool(isShown()); break;
    case METHOD_SET_LEVEL: setLevel(args->argInt(0, 0), args->argInt(1, 0)); break;
    case METHOD_SET_OFFSET:
      // For example, setOffset(100, 50) clears the move slot and applies (100, 50) at once.
      // setOffset(100, 50, 500) installs a MOVE_NORMAL module heading to (100, 50) over 500.
      if (timed(MODULE_MOVE, MOVE_NORMAL, args->argInt(0, 0))) applyOffset(args->argInt(0, 0), args->argInt(1, 0));
      break;
    case METHOD_SET_TYPE: setType(args->argInt(0, 0)); break;
    case METHOD_SET_OPACITY:
      if (timed(MODULE_MODE, MODE_FADETO, args->argInt(0, 0))) applyOpacity(args->argInt(0, 0));
      break;
    case METHOD_SET_ROTATE:
      if (timed(MODULE_ROTATE, ROTATE_TO, args->argInt(0, 0))) applyRotate(args->argInt(0, 0));
      break;
    case METHOD_SET_ZOOM: {
      // The zoom defaults to 100 percent, and the same percentage is used for both axes.
      const int percent = args->argInt(0, 100);
      if (timed(MODULE_ZOOM, ZOOM_NORMAL, percent)) applyZoom(percent, percent);
      break;
    }
    case METHOD_SET_AFFINE_OFFSET: setAffineOffset(args->argInt(0, AFFINEOFFSET_CENTER), args->argInt(1, AFFINEOFFSET_CENTER)); break;
    case METHOD_SET_BLUR:
      if (timed(MODULE_EFFECT, LAYER_EFFECT_BLUR, args->argInt(0, 0))) applyBlur(args->argInt(0, 0));
      break;
    case METHOD_GET_X:
    case METHOD_GET_Y: {
      int x = 0, y = 0;
      // getOffset is virtual, so a subclass such as VNLayer answers with its own position here
      // rather than the drawing object's.
      getOffset(&x, &y);
      args->setResultInt(id == METHOD_GET_X ? x : y);
      break;
    }
    case METHOD_MOVE: invokeModule(args, MODULE_MOVE); break;
    case METHOD_MODE: invokeModule(args, MODULE_MODE); break;
    case METHOD_ROTATE: invokeModule(args, MODULE_ROTATE); break;
    case METHOD_ZOOM: invokeModule(args, MODULE_ZOOM); break;
    case METHOD_EFFECT: invokeModule(args, MODULE_EFFECT); break;
    case METHOD_ACTION: invokeModule(args, MODULE_ACTION); break;
    case METHOD_STOP: stop(); break;
    // Grab, focus and front or back requests do nothing without a display.
    case METHOD_GET_GRAB: if (d) d->setGrab(this); break;
    case METHOD_UNGET_GRAB: if (d) d->releaseGrab(this); break;
    case METHOD_GET_FOCUS: if (d) d->setFocus(this); break;
    case METHOD_UNGET_FOCUS: if (d) d->releaseFocus(this); break;
    case METHOD_FRONT: if (d) d->bringToFront(this); break;
    case METHOD_BACK: if (d) d->sendToBack(this); break;
    // Ids this class does not know go to VNEventSystem.
    default: VNEventSystem::invoke(args, id); break;
  }
}

void VNLayerBase::mergeMethodTables(VNMethodMap& map) {
  // The event-system names are merged first and this class's table after them.
  VNEventSystem::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
