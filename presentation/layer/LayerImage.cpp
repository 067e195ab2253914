/*
 * Holds a layer's source buffer and, while a blur kernel is set, a blurred copy, and keeps the
 * Plain bound to the one shown: the blurred buffer when it exists, the source otherwise. Every
 * change of either buffer ends in bindShown. replaceSource swaps a shared source for a private one
 * before pixels are written.
 */
#include "presentation/layer/LayerImage.h"

#include "platform/blit/QelBlit.h"
#include "platform/compose/QelPlain.h"
#include "platform/pixmap/QelPixmap.h"

LayerImage::LayerImage() {
  plain_ = qelPlainCreateOfType(&gQelObjectTypePlain, sizeof(QelPlain), sizeof(QelPlainOps));
}

LayerImage::~LayerImage() {
  if (plain_) {
    // The pixmaps are detached first, so destroying the Plain never touches the buffers' planes.
    qelPlainOps(plain_)->setPixmaps(plain_, nullptr, nullptr);
    plain_->ops->destroy(plain_);
  }
  ImageBuffer::release(source_);
  ImageBuffer::release(blurred_);
}

void LayerImage::setSource(ImageBuffer* buffer) {
  // The reference is taken before the old one is released, so setting the same buffer again never
  // frees it in between.
  if (buffer) buffer->addRef();
  ImageBuffer* old = source_;
  source_ = buffer;
  if (hasKernel()) {
    // The blurred picture follows the source's size.
    ImageBuffer::release(blurred_);
    blurred_ = nullptr;
    reapplyBlur();
  }
  bindShown();
  // The old buffer is released only after the new one is bound, so the Plain never points at freed
  // planes.
  ImageBuffer::release(old);
}

void LayerImage::bindShown() { attach(hasKernel() && blurred_ ? blurred_ : source_); }

bool LayerImage::replaceSource(bool keepPixels) {
  // An unshared source is already writable (true); with no source there is nothing to copy
  // (false).
  if (!source_ || !source_->shared()) return source_ != nullptr;
  // The copy keeps the source's size and whether it has an alpha plane.
  ImageBuffer* copy = ImageBuffer::create(source_->width, source_->height, source_->alpha != nullptr);
  if (!copy) return false;
  if (keepPixels) {
    qelPixmapBlit(copy->colour, 0, 0, source_->colour, 0, 0, source_->width, source_->height);
    if (copy->alpha) qelPixmapBlit(copy->alpha, 0, 0, source_->alpha, 0, 0, source_->width, source_->height);
  }
  ImageBuffer::release(source_);
  source_ = copy;
  bindShown();
  return true;
}

bool LayerImage::makeWritable() { return replaceSource(true); }
bool LayerImage::makeWritableBlank() { return replaceSource(false); }

void LayerImage::reapplyBlur() {
  if (!hasKernel() || !source_) return;
  // A blurred picture shared with a copied layer is written only once it is this layer's own.
  if (!blurred_ || blurred_->shared() || blurred_->width != source_->width || blurred_->height != source_->height ||
      (blurred_->alpha != nullptr) != (source_->alpha != nullptr)) {
    ImageBuffer* own = ImageBuffer::create(source_->width, source_->height, source_->alpha != nullptr);
    // When allocation fails, the old blurred buffer stays bound.
    if (!own) return;
    ImageBuffer::release(blurred_);
    blurred_ = own;
  }
  const int w = source_->width, h = source_->height;
  if (source_->alpha) {
    qelPixmapConvolveAlpha(blurred_->colour, blurred_->alpha, 0, 0, source_->colour, source_->alpha, 0, 0, w, h,
                           kernel_.data(), kernelWidth_, kernelHeight_);
  } else {
    qelPixmapConvolve(blurred_->colour, 0, 0, source_->colour, 0, 0, w, h, kernel_.data(), kernelWidth_,
                      kernelHeight_);
  }
  bindShown();
}

void LayerImage::setBlurKernel(const uint32_t* kernel, int width, int height) {
  // A null kernel or a side of 0 or less removes the blur and shows the source again.
  if (!kernel || width <= 0 || height <= 0) {
    kernel_.clear();
    kernelWidth_ = kernelHeight_ = 0;
    ImageBuffer::release(blurred_);
    blurred_ = nullptr;
    bindShown();
    return;
  }
  // width * height is computed in size_t, so large sides do not overflow int.
  kernel_.assign(kernel, kernel + static_cast<size_t>(width) * static_cast<size_t>(height));
  kernelWidth_ = width;
  kernelHeight_ = height;
  reapplyBlur();
}

void LayerImage::shareBlur(const LayerImage& other) {
  // When the other holder has no blurred buffer, this holder keeps its own kernel.
  if (!other.hasKernel() || !other.blurred_) return;
  kernel_ = other.kernel_;
  kernelWidth_ = other.kernelWidth_;
  kernelHeight_ = other.kernelHeight_;
  ImageBuffer::release(blurred_);
  // The buffer is shared, so the next reapplyBlur here makes a private one before writing.
  blurred_ = other.blurred_->addRef();
  bindShown();
}

void LayerImage::attach(ImageBuffer* buffer) {
  if (!plain_) return;
  QelPlainOps* ops = qelPlainOps(plain_);
  ops->setPixmaps(plain_, buffer ? buffer->colour : nullptr, buffer ? buffer->alpha : nullptr);
  if (buffer && buffer->alpha) {
    ops->setFlags(plain_, 0);
  } else {
    ops->setFlags(plain_, QEL_PLAIN_IGNORE_ALPHA);
    ops->setOpacity(plain_, 255);
  }
}
