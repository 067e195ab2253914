// The pixel-format vocabulary of the blit engine: the format index a pixmap has as a source or a
// destination, colour conversion to 16-bit layouts, the clipping rule shared by every blit and the
// channel-preserving halving average.
#pragma once
#include <cstdint>

struct QelPixmap;

enum QelPixelFormat {
  QEL_PIXEL_XRGB32 = 0,
  QEL_PIXEL_BGR24 = 1,
  QEL_PIXEL_RGB24 = 2,
  QEL_PIXEL_RGB565 = 3,
  QEL_PIXEL_RGB555 = 4,
  QEL_PIXEL_RGBA32 = 5,   // only as a source
};

int qelPixelFormatOf(const QelPixmap* pixmap, int asSource);
uint32_t qelPixelFormatConvertColour(uint32_t colour, int index);

// avg(a, b) = (a & b) + (((a ^ b) >> 1) & m): truncating, channels kept apart by m.
inline uint32_t qelPixelAverage(uint32_t a, uint32_t b, uint32_t m) { return (a & b) + (((a ^ b) >> 1) & m); }
// The halving mask of a format index: 0x7F7F7F for 24/32-bit, 0x7BCF for 5-6-5, 0x3DEF for 5-5-5.
uint32_t qelPixelAverageMask(int index);

// One axis of a blit: positions of up to four pixmaps, their extents, and the shared size. Each
// negative position, in the given order, becomes 0 and moves the others and the size by the same
// amount; then the size is clipped to each extent ("position + size >= extent" leaves
// extent - position). Returns false when nothing is left.
bool qelClipAxis(int* const* positions, const int* extents, int count, int* size);
