// A layer's picture: the LayerImage holder that binds one buffer to the layer's drawing object
// (a QelPlain the plane's compositor draws).
//
// The Plain never owns the buffer's pixmaps: it only points at them, and loses them (setPixmaps
// with nulls) before it is destroyed, so one picture can sit under several Plains at once.
#pragma once
#include <cstdint>
#include <vector>

#include "presentation/image/ImageBuffer.h"

struct QelObject;
struct QelPixmap;


class LayerImage {
 public:
  LayerImage();   // a Plain without pixmaps; plain() is null when it cannot be made
  // Adopts a drawing object of a Plain type (a Letter, for text) that holds no pixmaps.
  explicit LayerImage(QelObject* plain) : plain_(plain) {}
  ~LayerImage();  // the Plain loses its pixmaps first, then both buffers are released
  LayerImage(const LayerImage&) = delete;
  LayerImage& operator=(const LayerImage&) = delete;

  QelObject* plain() const { return plain_; }
  ImageBuffer* source() const { return source_; }
  ImageBuffer* blurred() const { return blurred_; }
  bool hasKernel() const { return !kernel_.empty(); }
  const std::vector<uint32_t>& kernel() const { return kernel_; }
  int kernelWidth() const { return kernelWidth_; }
  int kernelHeight() const { return kernelHeight_; }
  uint8_t textSurface = 0;  // set by text layers

  // Takes a reference to buffer as the source (null drops it), recomputes the blur of a set
  // kernel and binds what is to be shown.
  void setSource(ImageBuffer* buffer);
  // Binds a buffer to the Plain: flags 0 with an alpha plane; without one, ignore-alpha and
  // opacity 255.
  void attach(ImageBuffer* buffer);

  // Copy-on-write before the source's pixels change: a shared source is replaced by a private
  // copy (with the pixels, or blank). False when memory runs out; the source is then unchanged.
  bool makeWritable();
  bool makeWritableBlank();
  // Recomputes the blurred picture after a pixel change; nothing without a kernel.
  void reapplyBlur();
  // A copy of the weights (null removes the blur and shows the source again).
  void setBlurKernel(const uint32_t* kernel, int width, int height);
  // Shares another holder's kernel and blurred picture (a copied layer).
  void shareBlur(const LayerImage& other);

 private:
  bool replaceSource(bool keepPixels);
  void bindShown();

  QelObject* plain_ = nullptr;      // owned
  ImageBuffer* source_ = nullptr;   // counted reference
  ImageBuffer* blurred_ = nullptr;  // counted reference, only while a kernel is set
  std::vector<uint32_t> kernel_;    // 0/1 weights, kernelWidth_ x kernelHeight_; empty: no blur
  int kernelWidth_ = 0, kernelHeight_ = 0;
};
