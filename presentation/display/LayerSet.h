// LayerSet: one screen plane. An ordered list of layers (front first), the rectangle that changed
// since the last frame, a background colour, and a plane image that a compositor draws the layers
// into. The display owns two: the current plane holds the scene being shown, the other keeps the
// previous scene during a plane swap.
//
// Order: ascending level, then ascending order; a layer added at the level and order of existing
// ones goes in front of them. The compositor's drawing array is rebuilt only when the list, or a
// listed layer's picture, changed; a frame composes only the dirty rectangle, over the background
// colour.
//
// Input and reordering call into layers, which may show, hide or release layers meanwhile; those
// walks go over a snapshot holding a reference to each layer and skip layers that have left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct InputEvent;
struct QelCompositor;
struct QelObject;
struct QelPixmap;
struct QelScreen;
class VNLayerBase;

class LayerSet {
 public:
  LayerSet(int width, int height, int planeBit);
  ~LayerSet();  // removes every layer and lets go of the held ones
  LayerSet(const LayerSet&) = delete;
  LayerSet& operator=(const LayerSet&) = delete;

  // Brings the plane image up to date: rebuilds the drawing array when the list changed, then,
  // when dirty, fills the dirty rectangle with the background colour and composes the layers
  // over it.
  void render();
  // Copies the dirty rectangle to surface and presents it; nothing when it is empty.
  void presentTo(QelScreen* screen, QelPixmap* surface);

  // The part of the rectangle inside the plane joins the dirty rectangle; an empty or wholly
  // outside rectangle changes nothing.
  void addDirtyRect(int left, int top, int right, int bottom);
  void clearDirtyRect();
  void dirtyAll() { addDirtyRect(0, 0, width_, height_); }

  void addLayer(VNLayerBase* layer);
  // Adds the layers as addLayer one after the other would, in time about linear in their number.
  void addLayers(const std::vector<VNLayerBase*>& layers);
  void removeLayer(VNLayerBase* layer);
  void removeAllLayers();  // the whole plane becomes dirty
  void clear(uint32_t colour);
  // A listed layer's picture or drawing object changed: the drawing array is rebuilt.
  void layerImageChanged(VNLayerBase* layer);

  // Every layer but the one that takes the move (the first under the mouse that handles it) gets a
  // MOUSE_LEAVE; true when one took it.
  bool dispatchMouseMove(const InputEvent& event);
  // Front to back to the layers under the mouse, until one handles the event.
  bool dispatchEvent(const InputEvent& event);

  void holdLayers();         // one reference per listed layer
  void releaseHeldLayers();

  void bringToFront(VNLayerBase* layer);
  void sendToBack(VNLayerBase* layer);

  bool contains(const VNLayerBase* layer) const;
  bool dirty() const { return dirty_; }
  bool orderChanged() const { return orderChanged_; }
  int dirtyLeft() const { return dirtyLeft_; }
  int dirtyTop() const { return dirtyTop_; }
  int dirtyRight() const { return dirtyRight_; }
  int dirtyBottom() const { return dirtyBottom_; }
  uint32_t backgroundColour() const { return backgroundColour_; }
  QelObject* image() const { return image_; }  // the plane image, a Plain
  QelPixmap* colour() const;                   // its colour pixmap
  const std::vector<VNLayerBase*>& layers() const { return layers_; }
  size_t heldCount() const { return held_.size(); }
  int planeBit() const { return planeBit_; }

 private:
  // The listed layers, each with one reference, for a walk that calls into them.
  std::vector<VNLayerBase*> snapshot() const;
  static void releaseSnapshot(std::vector<VNLayerBase*>& layers);
  void rebuildDrawList();
  void addLayerBounds(VNLayerBase* layer);

  int planeBit_;                  // 1 (plane 0) or 2 (plane 1)
  int width_, height_;            // the screen size
  int dirtyLeft_ = 0, dirtyTop_ = 0, dirtyRight_ = 0, dirtyBottom_ = 0;  // right, bottom exclusive
  bool dirty_ = false;            // something changed since the last frame
  bool orderChanged_ = false;     // the drawing array must be rebuilt
  uint32_t backgroundColour_ = 0; // 0xRRGGBB
  std::vector<VNLayerBase*> layers_;  // front first; not counted
  std::vector<VNLayerBase*> held_;    // counted: the previous scene during a swap
  std::vector<QelObject*> drawList_;  // the Plains handed to the compositor, front first
  QelObject* image_ = nullptr;        // owned Plain: colour format 0, alpha format 6
  QelCompositor* compositor_ = nullptr;  // owned; draws into image_'s colour pixmap
};
