/*
 * Helpers the widgets use for pictures: a solid-colour buffer, a swappable image lookup kept in
 * one global pointer, and a three-slice stretch built on a clipped rectangle copy.
 */
#include "presentation/widget/WidgetImages.h"

#include <algorithm>

#include "platform/blit/QelBlit.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"
#include "presentation/layer/LayerImage.h"
#include "presentation/layer/VNLayerImages.h"

ImageBuffer* vnWidgetSolidImage(int width, int height, uint32_t colour, int alpha) {
  if (!ImageBuffer::sizeAllowed(width, height)) return nullptr;
  // Only the low 24 bits of colour are kept, and alpha is clamped to 0..255.
  ImageSource* source = vnCreateSolidImage(width, height, colour & 0xFFFFFF, std::clamp(alpha, 0, 255));
  // The buffer gets its own reference before the source is deleted, so it outlives it.
  ImageBuffer* b = source && source->image() ? source->image()->addRef() : nullptr;
  delete source;
  return b;
}

namespace {

VNWidgetImageLookUp gLookUp = nullptr;

}  // namespace

ImageBuffer* vnWidgetLookUpImage(VNEngine* engine, const char* name) {
  return gLookUp ? gLookUp(engine, name ? name : "") : vnLayerLookUpImage(engine, name ? name : "");
}

void vnWidgetSetImageLookUp(VNWidgetImageLookUp lookUp) { gLookUp = lookUp; }

ImageSource* vnWidgetLookUpSource(VNEngine* engine, const char* name) {
  // Without a test lookup the full source lookup runs; with one, its still picture is wrapped in a
  // new source.
  if (!gLookUp) return vnLoadImageSource(engine, name ? name : "", true);
  ImageBuffer* picture = gLookUp(engine, name ? name : "");
  return picture ? new ImageSource(picture, nullptr) : nullptr;
}

namespace {

// Copies a rectangle of src's colour and alpha to (x, y) of dst, clipped; an opaque source makes
// that area of dst opaque.
void copyRect(ImageBuffer* dst, int x, int y, const ImageBuffer* src, int sx, int sy, int width, int height) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  // Clip to the source first: a slice asked beyond the source's edge copies nothing there.
  if (sx < 0) width += sx, x -= sx, sx = 0;
  if (sy < 0) height += sy, y -= sy, sy = 0;
  width = std::min(width, src->width - sx);
  height = std::min(height, src->height - sy);
  if (width <= 0 || height <= 0) return;
  qelPixmapBlit(dst->colour, x, y, src->colour, sx, sy, width, height);
  // A destination without an alpha plane gets colour only.
  if (!dst->alpha) return;
  if (src->alpha) {
    qelPixmapBlit(dst->alpha, x, y, src->alpha, sx, sy, width, height);
  } else {
    qelPixmapFillRect(dst->alpha, x, y, width, height, 0xFF);
  }
}

}  // namespace

void vnWidgetStretchImage(ImageBuffer* dst, const ImageBuffer* src, bool vertical) {
  if (!dst || !src) return;
  const int n = vertical ? src->height : src->width;
  const int len = vertical ? dst->height : dst->width;
  const int across = vertical ? src->width : src->height;
  if (n <= 0 || len <= 0) return;
  // Example along the height: n = 5 and len = 10 give head 2 and tail 2, so source rows 0-1 go to
  // rows 0-1, row 2 fills rows 2-7, and rows 3-4 go to rows 8-9. With len 3 the tail lands at row
  // 1, over the head's second row. With n = 1 every row is the source's only row.
  const int head = n / 2;
  const int tail = n - head - 1;        // the rows or columns after the middle one
  const int tailStart = len - tail;     // flush with the far end
  auto copy = [&](int to, int from, int count) {
    if (vertical) {
      copyRect(dst, 0, to, src, 0, from, across, count);
    } else {
      copyRect(dst, to, 0, src, from, 0, count, across);
    }
  };
  copy(0, 0, std::min(head, len));
  for (int i = head; i < tailStart && i < len; ++i) copy(i, head, 1);
  if (tail > 0) copy(tailStart, head + 1, tail);
}
