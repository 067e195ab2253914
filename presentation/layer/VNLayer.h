// VNLayer: the plain image layer, script type "Layer". A layer base with a logical position and an
// anchor (the offset mode: which point of the picture sits at that position), and the operations
// that put pictures into it: named images, solid colours, filled rectangles, pictures drawn at a
// position. Pixels are shared with other layers and copied only when this layer writes them.
#pragma once
#include <cstdint>

#include "presentation/image/VNImageTarget.h"
#include "presentation/layer/VNLayerBase.h"

class ImageSource;

// Frame animations of the Animation table play on it through VNImageTarget.
class VNLayer : public VNLayerBase, public VNImageTarget {
 public:
  // For subclasses: no picture yet, alpha plane on, anchor top-left.
  explicit VNLayer(VNEngine* engine);
  // A width or height below 0 means the screen's.
  VNLayer(VNEngine* engine, int x, int y, int width, int height, bool hasAlpha, int level, int offsetMode,
          int order);
  // Sized to the named picture and showing it; screen-sized when the name does not resolve.
  VNLayer(VNEngine* engine, const char* imageName, int level, int offsetMode, int order);
  // From a script: a LayerInit name, or x, y, width, height, hasAlpha, level, offsetMode.
  VNLayer(VNEngine* engine, IScriptThread* args);
  // Shares the other's picture and blur; takes its place, blend type, opacity, rotation, zoom and
  // origin.
  VNLayer(const VNLayer& other);
  VNLayer& operator=(const VNLayer&) = delete;
  ~VNLayer() override;

  const char* typeName() const override;  // "Layer"
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  void getOffset(int* x, int* y) const override;
  void updatePosition() override;
  void applyOffset(int x, int y) override;
  bool isMouseOver() const override;
  // A new picture of that size (screen-sized for a negative size) at logical (x, y).
  virtual void create(int x, int y, int width, int height);

  void initFromLayerInit(const char* name);
  void hide() override;  // stops the animation first
  void stopAnimation();
  // Shares the source's picture, or attaches and starts its animation.
  void setImage(ImageSource& source);
  using VNLayerBase::setImage;
  bool drawImage(const char* name);
  // The named picture file in copy mode: the layer takes the picture's size (its planes grow
  // when the picture is larger), and its anchor places it by that size.
  bool loadImage(const char* name);
  bool mergeImage(const char* name);
  bool drawPos(int x, int y, const char* name);
  void drawBuffer(int x, int y, ImageBuffer* buffer);
  void copyImage(ImageBuffer* buffer);
  void copyImageAlphaShift(ImageBuffer* buffer, int shift);
  // A still picture copied with its alpha shifted right by shift bits (1 halves it); an animation
  // is put in as it is (setImage); an empty source changes nothing.
  void setImageAlphaShift(ImageSource& source, int shift);
  void copyImageTo(ImageBuffer* buffer) const;
  // Colour 0xRRGGBB; alpha 0..255, kept on the 0..128 scale.
  void drawColor(uint32_t colour, int alpha);
  void fillRect(int x, int y, int width, int height, uint32_t colour, int alpha);
  void setOffsetMode(int mode);
  int offsetMode() const { return offsetMode_; }
  void setTransEnter(bool on) { transEnter_ = on; }
  VNAnimation* animation() const { return animation_; }
  bool hasAlpha() const { return hasAlpha_; }

  enum {
    METHOD_DRAW = 2,
    METHOD_MERGE = 3,
    METHOD_SET_OFFSET_MODE = 4,
    METHOD_SET_TRANS_ENTER = 5,
    METHOD_DRAW_POS = 6,
  };

  // What animations and image sources ask of the layer.
  ImageBuffer* sourceImage() override;
  void setSourceImage(ImageBuffer* image) override;
  void eraseImage() override;
  void setAnimation(VNAnimation* animation) override;
  bool isShown() override { return VNLayerBase::isShown(); }
  void invalidate() override { VNLayerBase::invalidate(); }
  void waitDisplayUpdate(VNThread* thread) override;

 private:
  void copyPlanes(ImageBuffer* buffer, int x, int y, int alphaShift);
  void blitBuffer(int x, int y, ImageBuffer* buffer);  // drawBuffer without stopping the animation
  void createShowing(int x, int y, const char* name);  // create sized to the named picture, showing it
  void placeAfterNewPicture();
  bool makeRoomFor(const char* name);  // a private buffer large enough for the named picture

  static const MethodEntry kMethodTable[];

  int offsetX_ = 0, offsetY_ = 0;  // the logical position
  bool hasAlpha_ = true;           // create gives the picture an alpha plane
  int offsetMode_ = 0;             // 0-8, the anchor
  bool transEnter_ = false;        // the mouse is over only where the picture is not transparent
  VNAnimation* animation_ = nullptr;  // counted, or null
};
