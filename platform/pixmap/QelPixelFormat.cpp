// Format indices, colour conversion and the shared clipping rule.
#include "platform/pixmap/QelPixelFormat.h"

#include <algorithm>
#include <climits>
#include <cstdint>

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
  // Sums are taken in 64 bits: positions and sizes that come from scripts or files may lie near
  // the int limits, where shifting one position by another's overhang would overflow.
  constexpr int kMaxAxes = 4;
  if (count < 0 || count > kMaxAxes) return false;
  int64_t pos[kMaxAxes];
  int64_t n = *size;
  for (int i = 0; i < count; ++i) pos[i] = *positions[i];
  for (int i = 0; i < count; ++i) {
    const int64_t v = pos[i];
    if (v >= 0) continue;
    for (int j = 0; j < count; ++j)
      if (j != i) pos[j] -= v;
    pos[i] = 0;
    n += v;
  }
  for (int i = 0; i < count; ++i) {
    if (pos[i] + n >= extents[i]) n = extents[i] - pos[i];
  }
  auto toInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
  for (int i = 0; i < count; ++i) *positions[i] = toInt(pos[i]);
  *size = toInt(n);
  return n > 0;
}
