#include "presentation/layer/LayerImage.h"

#include "platform/compose/QelPlain.h"
#include "platform/pixmap/QelPixmap.h"

ImageBuffer* ImageBuffer::create(int width, int height, bool withAlpha) {
  if (width < 0 || height < 0) return nullptr;
  QelPixmap* colour = qelPixmapCreate(width, height, QEL_FORMAT_XRGB32);
  QelPixmap* alpha = withAlpha ? qelPixmapCreate(width, height, QEL_FORMAT_8) : nullptr;
  if (!colour || (withAlpha && !alpha)) {
    qelPixmapDestroy(colour);
    qelPixmapDestroy(alpha);
    return nullptr;
  }
  return new ImageBuffer{width, height, colour, alpha, 1};
}

void ImageBuffer::release(ImageBuffer* buffer) {
  if (!buffer || --buffer->refCount > 0) return;
  qelPixmapDestroy(buffer->colour);
  qelPixmapDestroy(buffer->alpha);
  delete buffer;
}

LayerImage::LayerImage() {
  plain_ = qelPlainCreateOfType(&gQelObjectTypePlain, sizeof(QelPlain), sizeof(QelPlainOps));
}

LayerImage::~LayerImage() {
  if (plain_) {
    qelPlainOps(plain_)->setPixmaps(plain_, nullptr, nullptr);
    plain_->ops->destroy(plain_);
  }
  ImageBuffer::release(source_);
}

void LayerImage::setSource(ImageBuffer* buffer) {
  if (buffer) buffer->addRef();
  ImageBuffer* old = source_;
  source_ = buffer;
  attach(buffer);
  ImageBuffer::release(old);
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
