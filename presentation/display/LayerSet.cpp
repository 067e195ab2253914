#include "presentation/display/LayerSet.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <unordered_map>

#include "engine/event/InputEvent.h"
#include "platform/blit/QelBlit.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelScreen.h"
#include "presentation/layer/VNLayerBase.h"

LayerSet::LayerSet(int width, int height, int planeBit) : planeBit_(planeBit), width_(width), height_(height) {
  image_ = qelPlainCreate(width, height, QEL_FORMAT_XRGB32, QEL_FORMAT_8);
  if (!image_) {
    qelLogPrintf(2, "screen plane %dx%d: out of memory\n", width, height);
    return;
  }
  // A created plain's pixels start at 0, a black plane, so it is not filled again: its pages are
  // first touched when a frame draws into them, and a plane never drawn costs no memory.
  compositor_ = qelCompositorCreate(colour());
}

LayerSet::~LayerSet() {
  removeAllLayers();
  releaseHeldLayers();
  if (compositor_) {
    qelCompositorSetTarget(compositor_, nullptr);
    qelCompositorDestroy(compositor_);
  }
  if (image_) image_->ops->destroy(image_);
}

QelPixmap* LayerSet::colour() const { return image_ ? qelPlainOps(image_)->getColour(image_) : nullptr; }

// ---- the frame -------------------------------------------------------------------------------

void LayerSet::rebuildDrawList() {
  drawList_.clear();
  for (VNLayerBase* layer : layers_) {
    QelObject* p = layer->plain();
    if (p && qelPlainOps(p)->getColour(p)) drawList_.push_back(p);
  }
  // The compositor refuses an empty array and keeps its old one, which nothing draws then; a
  // failed rebuild leaves nothing to draw either, so no freed Plain is ever drawn.
  if (!drawList_.empty() &&
      qelCompositorSetLayers(compositor_, drawList_.data(), static_cast<int>(drawList_.size())) < 0) {
    qelLogPrintf(2, "screen plane: cannot prepare %zu layers\n", drawList_.size());
    drawList_.clear();
  }
  orderChanged_ = false;
  dirty_ = true;
}

void LayerSet::render() {
  if (!image_ || !compositor_) return;
  if (orderChanged_) rebuildDrawList();
  if (!dirty_) return;
  if (drawList_.empty()) {
    // Nothing to draw: the whole plane is its background colour and is shown whole.
    qelPixmapFill(colour(), backgroundColour_);
    addDirtyRect(0, 0, width_, height_);
    return;
  }
  if (dirtyRight_ <= dirtyLeft_ || dirtyBottom_ <= dirtyTop_) return;
  const int w = dirtyRight_ - dirtyLeft_, h = dirtyBottom_ - dirtyTop_;
  // The compositor never clears its target: without this fill a layer moving over the bare
  // background would leave a trail.
  qelPixmapFillRect(colour(), dirtyLeft_, dirtyTop_, w, h, backgroundColour_);
  // The plane images can trade pixmaps (a transition without a swap), so the target is set anew.
  qelCompositorSetTarget(compositor_, colour());
  qelCompositorDrawRect(compositor_, dirtyLeft_, dirtyTop_, w, h);
}

void LayerSet::presentTo(QelScreen* screen, QelPixmap* surface) {
  const int w = dirtyRight_ - dirtyLeft_, h = dirtyBottom_ - dirtyTop_;
  if (!screen || !surface || !image_ || w <= 0 || h <= 0) return;
  qelPixmapBlit(surface, dirtyLeft_, dirtyTop_, colour(), dirtyLeft_, dirtyTop_, w, h);
  screen->ops->presentRect(screen, dirtyLeft_, dirtyTop_, w, h);
}

void LayerSet::addDirtyRect(int left, int top, int right, int bottom) {
  // Clipped before the union: a rectangle beyond an edge would otherwise turn inside out, and an
  // inverted width reads as "whole rows" further down.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  if (left >= right || top >= bottom) return;
  if (dirtyLeft_ == dirtyRight_) {
    dirtyLeft_ = left, dirtyTop_ = top, dirtyRight_ = right, dirtyBottom_ = bottom;
  } else {
    dirtyLeft_ = std::min(dirtyLeft_, left);
    dirtyTop_ = std::min(dirtyTop_, top);
    dirtyRight_ = std::max(dirtyRight_, right);
    dirtyBottom_ = std::max(dirtyBottom_, bottom);
  }
  dirty_ = true;
}

void LayerSet::clearDirtyRect() {
  dirtyLeft_ = dirtyTop_ = dirtyRight_ = dirtyBottom_ = 0;
  dirty_ = false;
}

// ---- the layer list --------------------------------------------------------------------------

bool LayerSet::contains(const VNLayerBase* layer) const {
  return std::find(layers_.begin(), layers_.end(), layer) != layers_.end();
}

void LayerSet::addLayerBounds(VNLayerBase* layer) {
  int l = 0, t = 0, r = 0, b = 0;
  layer->getBounds(&l, &t, &r, &b);
  addDirtyRect(l, t, r, b);
}

void LayerSet::addLayer(VNLayerBase* layer) {
  if (!layer || (layer->planeBits() & planeBit_)) return;
  const int level = layer->level(), order = layer->order();
  auto at = std::find_if(layers_.begin(), layers_.end(), [&](const VNLayerBase* other) {
    return other->level() > level || (other->level() == level && other->order() >= order);
  });
  const size_t index = static_cast<size_t>(at - layers_.begin());
  layers_.insert(at, layer);
  for (size_t i = index + 1; i < layers_.size(); ++i) layers_[i]->orderChanged();
  layer->setPlaneBits(layer->planeBits() | planeBit_);
  orderChanged_ = true;
  addLayerBounds(layer);
}

// The list as adding the layers one by one in turn would leave it, built in one pass: in the
// order, a later layer of the batch goes in front of an earlier one of the same level and order,
// and every layer of the batch in front of the listed ones of its level and order.
void LayerSet::addLayers(const std::vector<VNLayerBase*>& layers) {
  const auto before = [](const VNLayerBase* a, const VNLayerBase* b) {
    return a->level() < b->level() || (a->level() == b->level() && a->order() < b->order());
  };
  // A layer whose place changed while it stayed listed (on this plane while another was current)
  // leaves the list out of order; then only the layer-by-layer search finds where addLayer goes.
  if (!std::is_sorted(layers_.begin(), layers_.end(), before)) {
    for (VNLayerBase* layer : layers) addLayer(layer);
    return;
  }
  // In turn, as addLayer would take them: a layer already here, or given twice, counts once.
  std::vector<VNLayerBase*> batch;
  batch.reserve(layers.size());
  for (VNLayerBase* layer : layers) {
    if (!layer || (layer->planeBits() & planeBit_)) continue;
    layer->setPlaneBits(layer->planeBits() | planeBit_);
    batch.push_back(layer);
  }
  if (batch.empty()) return;
  std::unordered_map<const VNLayerBase*, size_t> turn;  // from 1; listed layers have none
  turn.reserve(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) turn[batch[i]] = i + 1;
  // Reversed and sorted stably, the batch is in its final order; the merge puts a batch layer
  // before a listed layer of the same place.
  std::reverse(batch.begin(), batch.end());
  std::stable_sort(batch.begin(), batch.end(), before);
  std::vector<VNLayerBase*> merged;
  merged.reserve(layers_.size() + batch.size());
  std::merge(batch.begin(), batch.end(), layers_.begin(), layers_.end(), std::back_inserter(merged), before);
  // A layer is told when one added after it went in front of it: a listed layer when any batch
  // layer is ahead, a batch layer when a later one of the batch is.
  size_t latestAhead = 0;
  for (VNLayerBase* layer : merged) {
    auto t = turn.find(layer);
    const size_t own = t == turn.end() ? 0 : t->second;
    if (latestAhead > own) layer->orderChanged();
    latestAhead = std::max(latestAhead, own);
  }
  layers_.swap(merged);
  orderChanged_ = true;
  for (VNLayerBase* layer : batch) addLayerBounds(layer);
}

void LayerSet::removeLayer(VNLayerBase* layer) {
  auto end = std::remove(layers_.begin(), layers_.end(), layer);
  if (end == layers_.end()) return;
  layers_.erase(end, layers_.end());
  layer->setPlaneBits(layer->planeBits() & ~planeBit_);
  orderChanged_ = true;
  addLayerBounds(layer);
}

void LayerSet::removeAllLayers() {
  for (VNLayerBase* layer : layers_) layer->setPlaneBits(layer->planeBits() & ~planeBit_);
  layers_.clear();
  orderChanged_ = true;
  // What the removed layers covered must be recomposed, even when a smaller layer is shown next.
  dirtyAll();
}

void LayerSet::clear(uint32_t colour) {
  removeAllLayers();
  backgroundColour_ = colour;
}

void LayerSet::layerImageChanged(VNLayerBase* layer) {
  if (!(layer->planeBits() & planeBit_)) return;
  orderChanged_ = true;
  addLayerBounds(layer);
}

// ---- walks that call into layers ---------------------------------------------------------------

std::vector<VNLayerBase*> LayerSet::snapshot() const {
  std::vector<VNLayerBase*> copy = layers_;
  for (VNLayerBase* layer : copy) layer->addRef();
  return copy;
}

void LayerSet::releaseSnapshot(std::vector<VNLayerBase*>& layers) {
  for (VNLayerBase* layer : layers) layer->release();
  layers.clear();
}

bool LayerSet::dispatchMouseMove(const InputEvent& event) {
  std::vector<VNLayerBase*> walk = snapshot();
  InputEvent leave = event;
  leave.type = MOUSE_LEAVE;
  bool taken = false;
  for (VNLayerBase* layer : walk) {
    if (!(layer->planeBits() & planeBit_)) continue;  // left the plane during the walk
    if (!taken && layer->isMouseOver() && layer->dispatchEvent(event)) {
      taken = true;
    } else {
      layer->dispatchEvent(leave);
    }
  }
  releaseSnapshot(walk);
  return taken;
}

bool LayerSet::dispatchEvent(const InputEvent& event) {
  std::vector<VNLayerBase*> walk = snapshot();
  bool handled = false;
  for (VNLayerBase* layer : walk) {
    if (!(layer->planeBits() & planeBit_)) continue;
    if (layer->isMouseOver() && layer->dispatchEvent(event)) {
      handled = true;
      break;
    }
  }
  releaseSnapshot(walk);
  return handled;
}

void LayerSet::holdLayers() {
  for (VNLayerBase* layer : layers_) {
    layer->addRef();
    held_.push_back(layer);
  }
}

void LayerSet::releaseHeldLayers() {
  // Taken out first: a release may destroy a layer, which leaves the planes on its way.
  std::vector<VNLayerBase*> held;
  held.swap(held_);
  for (VNLayerBase* layer : held) layer->release();
}

namespace {

// Orders come from scripts, so a shift saturates instead of overflowing.
int shiftOrder(int order, int by) {
  const long long shifted = static_cast<long long>(order) + by;
  return static_cast<int>(std::clamp<long long>(shifted, INT_MIN, INT_MAX));
}

}  // namespace

// The layers of a level are re-placed through their own setLevel, which re-inserts a shown layer;
// the others' orders move by two so that their relative order is kept.
void LayerSet::bringToFront(VNLayerBase* layer) {
  const int level = layer->level(), order = layer->order();
  std::vector<VNLayerBase*> walk = snapshot();
  bool anyOther = false;
  int lowest = 0;
  for (VNLayerBase* other : walk) {
    if (other == layer || other->level() != level) continue;
    if (other->order() < order) other->setLevel(level, shiftOrder(other->order(), 2));
    lowest = anyOther ? std::min(lowest, other->order()) : other->order();
    anyOther = true;
  }
  // Order 0 is in front of every shifted order unless some were negative: then the lowest wins,
  // since an equal order is inserted in front.
  layer->setLevel(level, anyOther ? std::min(0, lowest) : 0);
  releaseSnapshot(walk);
}

void LayerSet::sendToBack(VNLayerBase* layer) {
  const int level = layer->level(), order = layer->order();
  std::vector<VNLayerBase*> walk = snapshot();
  int highest = 0;
  for (VNLayerBase* other : walk) {
    if (other->level() != level) continue;
    const int before = other->order();
    if (before > order) other->setLevel(level, shiftOrder(before, -2));
    highest = std::max(highest, before);
  }
  // An equal order would put the layer in front again: it goes behind the hindmost other.
  for (VNLayerBase* other : walk) {
    if (other != layer && other->level() == level && other->order() >= highest) {
      highest = shiftOrder(other->order(), 1);
    }
  }
  layer->setLevel(level, highest);
  releaseSnapshot(walk);
}
