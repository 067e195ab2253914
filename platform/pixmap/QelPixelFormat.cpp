// Format indices, colour conversion and the shared clipping rule.
#include "platform/pixmap/QelPixelFormat.h"

#include "platform/pixmap/QelPixmap.h"

int qelPixelFormatOf(const QelPixmap* pixmap, int asSource) {
  if (!pixmap) return -1;
  switch (pixmap->bitsPerPixel) {
    case 15: return QEL_PIXEL_RGB555;
    case 16: return QEL_PIXEL_RGB565;
    case 24: return (pixmap->flags & QEL_PIXMAP_RGB_ORDER) ? QEL_PIXEL_RGB24 : QEL_PIXEL_BGR24;
    case 32:
      if (!(pixmap->flags & QEL_PIXMAP_RGB_ORDER)) return QEL_PIXEL_XRGB32;
      return asSource ? QEL_PIXEL_RGBA32 : -1;
    default: return -1;
  }
}

uint32_t qelPixelFormatConvertColour(uint32_t colour, int index) {
  uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  if (index == QEL_PIXEL_RGB565) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  if (index == QEL_PIXEL_RGB555) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  return colour;
}

uint32_t qelPixelAverageMask(int index) {
  if (index == QEL_PIXEL_RGB565) return 0x7BCF;
  if (index == QEL_PIXEL_RGB555) return 0x3DEF;
  return 0x7F7F7F;
}

bool qelClipAxis(int* const* positions, const int* extents, int count, int* size) {
  for (int i = 0; i < count; ++i) {
    int v = *positions[i];
    if (v >= 0) continue;
    for (int j = 0; j < count; ++j)
      if (j != i) *positions[j] -= v;
    *positions[i] = 0;
    *size += v;
  }
  for (int i = 0; i < count; ++i) {
    if (*positions[i] + *size >= extents[i]) *size = extents[i] - *positions[i];
  }
  return *size > 0;
}
