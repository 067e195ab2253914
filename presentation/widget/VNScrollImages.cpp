#include "presentation/widget/VNScrollImages.h"

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/widget/WidgetArgs.h"
#include "presentation/widget/WidgetImages.h"

const MethodEntry VNScrollImages::kMethodTable[] = {
    {"entry", METHOD_ENTRY},
    {"move", METHOD_MOVE},
    {nullptr, 0},
};

// ---- the scroll thread -----------------------------------------------------------------------

void VNScrollImagesScrollThread::begin(int startX, int startY, int targetX, int targetY, int duration) {
  if (!isEnded()) stop();
  startX_ = startX;
  startY_ = startY;
  targetX_ = targetX;
  targetY_ = targetY;
  duration_ = duration;
  // Wider than int: from one end of the int range to the other is twice what an int holds.
  distanceX_ = static_cast<long long>(targetX) - startX;
  distanceY_ = static_cast<long long>(targetY) - startY;
  VNThread::start();
}

// The place at run time t is start + distance x t / duration, the fraction in floating point and
// truncated; at the end the content sits exactly on the target.
void VNScrollImagesScrollThread::step() {
  VNScrollImages* owner = owner_;
  if (!owner) {
    stop();
    return;
  }
  int t = runTime();
  // A duration of 0 or less would divide by zero: the move ends on the target at once.
  const bool done = duration_ <= 0 || t >= duration_;
  int x = targetX_, y = targetY_;
  if (!done) {
    // t < duration, so each part of the way is shorter than the whole and lands between start and
    // target, inside the int range.
    const double f = static_cast<double>(t) / duration_;
    x = static_cast<int>(startX_ + static_cast<long long>(static_cast<double>(distanceX_) * f));
    y = static_cast<int>(startY_ + static_cast<long long>(static_cast<double>(distanceY_) * f));
  }
  if (done) {
    // Stopped first, so a waiter woken here finds the move over.
    stop();
    owner->applyOffset(x, y);
    owner->wakeWaiters();
    return;
  }
  owner->applyOffset(x, y);
  owner->waitDisplayUpdate(this);
  if (!vnDisplayOf(engine())) setDelay(33);  // no display draws frames: about as often
}

// ---- the widget ------------------------------------------------------------------------------

VNScrollImages::VNScrollImages(VNEngine* engine, IScriptThread* args)
    : VNLayerBase(engine), thread_(new VNScrollImagesScrollThread(engine, this)) {
  const WidgetRect r = vnWidgetArgRect(engine, args, 1);
  viewX_ = r.x, viewY_ = r.y, viewWidth_ = r.width, viewHeight_ = r.height;
  hasAlpha_ = args ? args->argBool(5, false) : false;
  storeLevel(args ? args->argInt(6, 0) : 0, 0);
}

VNScrollImages::~VNScrollImages() {
  thread_->detach();
  thread_->stop();
  thread_->release();
  releaseEntryLayers();
}

const char* VNScrollImages::typeName() const { return "ScrollImages"; }

void VNScrollImages::releaseEntryLayers() {
  for (Entry& e : entries_) {
    if (!e.layer) continue;
    VNLayer* layer = e.layer;
    e.layer = nullptr;
    layer->hide();
    layer->release();
  }
}

VNLayer* VNScrollImages::entryLayer(int i) const {
  return i >= 0 && i < entryCount() ? entries_[static_cast<size_t>(i)].layer : nullptr;
}

void VNScrollImages::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  if (moving()) thread_->addWaiter(waiter, timeout, interrupt);
}

void VNScrollImages::getOffset(int* x, int* y) const {
  if (x) *x = scrollX_;
  if (y) *y = scrollY_;
}

void VNScrollImages::applyOffset(int x, int y) {
  if (isShown()) {
    const long long viewRight = static_cast<long long>(viewX_) + viewWidth_;
    const long long viewBottom = static_cast<long long>(viewY_) + viewHeight_;
    for (Entry& e : entries_) {
      const long long left = static_cast<long long>(x) + e.x, top = static_cast<long long>(y) + e.y;
      const bool inView = left < viewRight && left + e.width > viewX_ && top < viewBottom && top + e.height > viewY_;
      if (inView) {
        if (!e.layer) {
          e.layer = new VNLayer(engine(), static_cast<int>(left), static_cast<int>(top), e.width, e.height, hasAlpha_,
                                level(), 0, 0);
          if (ImageBuffer* picture = vnWidgetLookUpImage(engine(), e.name.c_str())) {
            e.layer->setImage(picture);
            ImageBuffer::release(picture);
          }
          e.layer->setType(blendType());
          e.layer->applyOpacity(opacity());
        }
        e.layer->applyOffset(static_cast<int>(left), static_cast<int>(top));
        e.layer->show();
      } else if (e.layer) {
        VNLayer* layer = e.layer;
        e.layer = nullptr;
        layer->hide();
        layer->release();
      }
    }
  }
  scrollX_ = x;
  scrollY_ = y;
}

void VNScrollImages::show() {
  VNLayerBase::show();
  applyOffset(scrollX_, scrollY_);
}

void VNScrollImages::hide() {
  KeepAlive alive(this);
  releaseEntryLayers();
  VNLayerBase::hide();
}

void VNScrollImages::setType(int type) {
  VNLayerBase::setType(type);
  for (Entry& e : entries_) {
    if (e.layer) e.layer->setType(type);
  }
}

void VNScrollImages::applyOpacity(int percent) {
  VNLayerBase::applyOpacity(percent);
  for (Entry& e : entries_) {
    if (e.layer) e.layer->applyOpacity(percent);
  }
}

void VNScrollImages::addEntry(int x, int y, const char* name) {
  int w = 0, h = 0;
  if (ImageBuffer* picture = vnWidgetLookUpImage(engine(), name)) {
    w = picture->width;
    h = picture->height;
    ImageBuffer::release(picture);
  }
  // Kept in ascending y: a newcomer goes before the first entry at or below it.
  auto at = entries_.begin();
  while (at != entries_.end() && at->y < y) ++at;
  entries_.insert(at, Entry{x, y, w, h, name ? name : "", nullptr});
}

void VNScrollImages::move(int x, int y, int duration) {
  if (!isShown()) return;
  thread_->begin(scrollX_, scrollY_, x, y, duration);
  // Without a time to take, the images are on the target before the call returns.
  if (duration <= 0) thread_->step();
}

void VNScrollImages::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case METHOD_ENTRY:
      if (args->argCount() >= 3) addEntry(args->argInt(0, 0), args->argInt(1, 0), args->argString(2, ""));
      break;
    case METHOD_MOVE:
      if (args->argCount() >= 3) move(args->argInt(0, 0), args->argInt(1, 0), args->argInt(2, 0));
      break;
    default: VNLayerBase::invoke(args, id); break;
  }
}

void VNScrollImages::mergeMethodTables(VNMethodMap& map) {
  VNLayerBase::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
