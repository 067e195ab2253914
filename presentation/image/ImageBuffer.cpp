/*
 * Holds a reference-counted picture as an XRGB32 colour plane plus an optional 8-bit alpha plane.
 * create builds both planes or neither, and release frees them when the last reference goes.
 * Reading probes the stream as Zaw and falls back to PNG; blend draws onto the planes at the
 * origin, while copy mode adopts the picture's size. Saving writes the colour plane only, as PNG.
 */
#include "presentation/image/ImageBuffer.h"

#include "platform/codec/QelPng.h"
#include "platform/codec/QelZaw.h"
#include "platform/files/QelFile.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/image/ImageSource.h"

// Negative sides are refused, and a zero side passes without the library check: 0×100000 is
// allowed.
bool ImageBuffer::sizeAllowed(long long width, long long height) {
  if (width < 0 || height < 0) return false;
  return width == 0 || height == 0 || qelImageSizeAllowed(width, height);
}

ImageBuffer* ImageBuffer::create(int width, int height, bool withAlpha) {
  if (!sizeAllowed(width, height)) return nullptr;
  QelPixmap* colour = qelPixmapCreate(width, height, QEL_FORMAT_XRGB32);
  QelPixmap* alpha = withAlpha ? qelPixmapCreate(width, height, QEL_FORMAT_8) : nullptr;
  // If either plane fails, both are destroyed, so no half-built buffer is returned.
  if (!colour || (withAlpha && !alpha)) {
    qelPixmapDestroy(colour);
    qelPixmapDestroy(alpha);
    return nullptr;
  }
  // The caller holds the first reference.
  return new ImageBuffer{width, height, colour, alpha, 1};
}

void ImageBuffer::release(ImageBuffer* buffer) {
  // Null, or a reference that is not the last, returns here; only the drop to zero frees.
  if (!buffer || --buffer->refCount > 0) return;
  qelPixmapDestroy(buffer->colour);
  qelPixmapDestroy(buffer->alpha);
  delete buffer;
}

bool ImageBuffer::load(const char* name, int* w, int* h, bool blend) {
  QelStream* stream = vnOpenImageFile(name);
  if (!stream) return false;
  // load returns true once the file opens, whatever the decode does.
  read(stream, w, h, blend);
  stream->ops->close(stream);
  return true;
}

void ImageBuffer::read(QelStream* stream, int* w, int* h, bool blend) {
  // Null size outputs only ask whether the stream is Zaw.
  if (qelZawGetSize(stream, nullptr, nullptr)) {
    if (blend) {
      qelZawDrawAt(stream, colour, alpha, 0, 0, w, h);
    } else {
      qelZawLoad(stream, colour, alpha, w, h);
    }
  } else if (blend) {
    qelPngDrawAt(stream, colour, alpha, 0, 0, w, h);
  } else {
    qelPngLoad(stream, colour, alpha, w, h);
  }
  // Copy mode sized the planes to the picture (within their capacity): the picture's size is
  // theirs from now on, for everyone who reads width and height.
  if (!blend && colour) {
    width = colour->width;
    height = colour->height;
  }
}

bool ImageBuffer::savePng(QelStream* stream, const uint8_t* data, int length) const {
  // Save pictures are opaque: the alpha plane is never written.
  int rc = data ? qelPngCodecTable.writeStreamChunk(stream, 0, colour, data, length)
                : qelPngCodecTable.writeStream(stream, 0, colour);
  // The codec returns 0 on success.
  return rc == 0;
}
