// presentation/layer: what stands on the screen planes. VNLayerBase is the base of every on-screen
// object; LayerImage holds its picture.
//
// A layer sits on the display's current plane while shown, and may also sit on the other plane,
// which keeps the previous scene during a plane swap; its plane-bits word says which (bit 1 plane
// 0, bit 2 plane 1) and only the planes change it. Every change to what a layer covers goes to the
// planes it is on as dirty rectangles, before and after the change, so a frame composes only
// what changed. The layer finds the display through its engine each time: a layer may outlive the
// display at shutdown, and then it finds none.
#pragma once
#include "engine/event/VNEventSystem.h"
#include "presentation/layer/LayerImage.h"

class VNDisplay;

class VNLayerBase : public VNEventSystem {
 public:
  explicit VNLayerBase(VNEngine* engine);
  ~VNLayerBase() override;  // leaves both planes, then frees the picture

  // The plain's screen position; (0, 0) without a picture.
  virtual void getPosition(int* x, int* y) const;
  // The source picture's size; (0, 0) without a picture.
  virtual void getSize(int* width, int* height) const;
  // The logical position; the base answers getPosition.
  virtual void getOffset(int* x, int* y) const;
  virtual void updatePosition() {}
  // Places the plain at (x, y), dirtying the screen before and after.
  virtual void applyOffset(int x, int y);
  // The display's mouse position lies in the unrotated, unzoomed rectangle of the picture.
  virtual bool isMouseOver() const;
  // Told when a layer was inserted in front of this one; no layer class reacts to it.
  virtual void orderChanged() {}
  virtual void show();
  virtual void hide();
  virtual void setLevel(int level, int order);

  // The screen rectangle the layer covers, right and bottom exclusive.
  void getBounds(int* left, int* top, int* right, int* bottom) const;
  // Adds a rectangle in the layer's own pixels, mapped to the screen, to the planes it is on.
  void invalidateRect(int left, int top, int right, int bottom);
  void invalidate();

  bool isShown() const;              // on the current plane
  bool isShownOnOtherPlane() const;  // on the other plane (the previous scene during a swap)

  int planeBits() const { return planeBits_; }
  void setPlaneBits(int bits) { planeBits_ = bits; }  // the planes' side of adding and removing
  int level() const { return level_; }
  int order() const { return order_; }
  // Stores the place without re-inserting (the display does that for a shown layer).
  void storeLevel(int level, int order) {
    level_ = level;
    order_ = order;
  }

  LayerImage* image() const { return image_; }
  QelObject* plain() const { return image_ ? image_->plain() : nullptr; }
  // Shows buffer (one reference taken; null drops the picture). The planes the layer is on rebuild
  // their drawing lists, so none keeps the old Plain or its old pixmaps.
  void setImage(ImageBuffer* buffer);

  int getMouseX() const;
  int getMouseY() const;

 protected:
  VNDisplay* display() const;

 private:
  LayerImage* image_ = nullptr;  // owned; made by the first setImage
  int planeBits_ = 0;            // bit 1: on plane 0, bit 2: on plane 1
  int level_ = 0;                // lower levels are nearer the viewer
  int order_ = 0;                // within a level, lower is nearer
};
