// Pixmap record, operation table, creation, per-depth pixel access, fills, copies and the masked
// blit entry points.
//
// A created pixmap is one allocation: the header, its own copy of the operation table, then the
// pixels starting on a 64-byte boundary. Wrapped pixmaps and caller-initialised headers never own
// their pixels.
#include "platform/pixmap/QelPixmap.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/blit/QelBlit.h"
#include "platform/pixmap/QelPixelFormat.h"
#include "platform/util/QelMem.h"

namespace {

// Pixel rows of created and cloned pixmaps start on a multiple of this many bytes; allocate
// reserves this much extra so the rounded-up start still leaves room for every pixel byte.
constexpr size_t kPixelAlign = 64;

// Memory shape of a format code: bits per pixel, whole bytes per pixel (0 for the sub-byte formats
// 4, 2 and 1) and the byte-order flag the header gets.
struct FormatInfo {
  int bits;
  int bytes;
  uint32_t flags;
};

// Unknown codes give all zeros; callers treat bits == 0 as a format to refuse.
FormatInfo formatInfo(int format) {
  switch (format) {
    case QEL_FORMAT_XRGB32: return {32, 4, 0};
    case QEL_FORMAT_BGR24: return {24, 3, 0};
    case QEL_FORMAT_RGB24: return {24, 3, QEL_PIXMAP_RGB_ORDER};
    case QEL_FORMAT_RGB565: return {16, 2, 0};
    case QEL_FORMAT_RGB555: return {15, 2, 0};
    case QEL_FORMAT_RGBA32: return {32, 4, QEL_PIXMAP_RGB_ORDER};
    case QEL_FORMAT_8: return {8, 1, 0};
    case QEL_FORMAT_4: return {4, 0, 0};
    case QEL_FORMAT_2: return {2, 0, 0};
    case QEL_FORMAT_1: return {1, 0, 0};
    default: return {0, 0, 0};
  }
}

uint8_t* at(QelPixmap* p, int x, int y) { return qelPixmapAt(p, x, y); }

// ---- per-depth access ----
uint32_t getNone(QelPixmap*, int, int) { return 0; }
void putNone(QelPixmap*, int, int, uint32_t) {}

// Reads a 32-bit pixel as 0xAARRGGBB: with RGB order the bytes R, G, B, A are reordered, otherwise
// the native word is returned as stored.
uint32_t get32(QelPixmap* p, int x, int y) {
  const uint8_t* a = at(p, x, y);
  if (p->flags & QEL_PIXMAP_RGB_ORDER)
    return uint32_t(a[3]) << 24 | uint32_t(a[0]) << 16 | uint32_t(a[1]) << 8 | a[2];
  uint32_t v;
  std::memcpy(&v, a, 4);
  return v;
}
void put32(QelPixmap* p, int x, int y, uint32_t v) {
  uint8_t* a = at(p, x, y);
  if (p->flags & QEL_PIXMAP_RGB_ORDER) {
    a[0] = uint8_t(v >> 16), a[1] = uint8_t(v >> 8), a[2] = uint8_t(v), a[3] = uint8_t(v >> 24);
  } else {
    std::memcpy(a, &v, 4);
  }
}
// Both byte orders return 0x00RRGGBB; BGR24 stores blue first, so a[2] is red.
uint32_t get24(QelPixmap* p, int x, int y) {
  const uint8_t* a = at(p, x, y);
  if (p->flags & QEL_PIXMAP_RGB_ORDER) return uint32_t(a[0]) << 16 | uint32_t(a[1]) << 8 | a[2];
  return uint32_t(a[2]) << 16 | uint32_t(a[1]) << 8 | a[0];
}
void put24(QelPixmap* p, int x, int y, uint32_t v) {
  uint8_t* a = at(p, x, y);
  if (p->flags & QEL_PIXMAP_RGB_ORDER) {
    a[0] = uint8_t(v >> 16), a[1] = uint8_t(v >> 8), a[2] = uint8_t(v);
  } else {
    a[0] = uint8_t(v), a[1] = uint8_t(v >> 8), a[2] = uint8_t(v >> 16);
  }
}
uint32_t load16(QelPixmap* p, int x, int y) {
  uint16_t v;
  std::memcpy(&v, at(p, x, y), 2);
  return v;
}
void store16(QelPixmap* p, int x, int y, uint32_t v) {
  uint16_t s = uint16_t(v);
  std::memcpy(at(p, x, y), &s, 2);
}
// Widens 5-6-5 to 8 bits per channel by repeating the top bits in the low ones, so full intensity
// stays full: red 31 gives 31 << 3 | 31 >> 2 = 255, and green 63 gives 252 | 3 = 255.
uint32_t get16(QelPixmap* p, int x, int y) {
  uint32_t v = load16(p, x, y);
  uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
void put16(QelPixmap* p, int x, int y, uint32_t v) { store16(p, x, y, qelPixelFormatConvertColour(v, 3)); }
uint32_t get15(QelPixmap* p, int x, int y) {
  uint32_t v = load16(p, x, y);
  uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}
void put15(QelPixmap* p, int x, int y, uint32_t v) { store16(p, x, y, qelPixelFormatConvertColour(v, 4)); }
// Scales a stored alpha of 0..128 up to 0..255 (128 gives 255, 64 gives 127); put8 maps back the
// other way, so 255 stores 128.
uint32_t get8(QelPixmap* p, int x, int y) { return uint32_t(*at(p, x, y)) * 255 / 128; }
void put8(QelPixmap* p, int x, int y, uint32_t v) { *at(p, x, y) = uint8_t((v & 0xFF) * 128 / 255); }
// Grey view: one byte spread to all three channels, 0x80 reading as 0x808080; the table that uses
// it pairs it with the no-op put.
uint32_t getGrey(QelPixmap* p, int x, int y) { return uint32_t(*at(p, x, y)) * 0x010101; }
// One-bit pixels live in 32-bit words, pixel x in bit x & 31 of word x >> 5 of its row; pixelStep
// is not used, which matters because created 1-bit pixmaps have a pixel step of 0. Set bits read
// as 255.
uint32_t get1(QelPixmap* p, int x, int y) {
  uint32_t w;
  std::memcpy(&w, p->data + static_cast<ptrdiff_t>(y) * p->stride + (x >> 5) * 4, 4);
  return (w >> (x & 31)) & 1 ? 255 : 0;
}
// Any nonzero value sets the bit and only 0 clears it; the word is read and written back with
// memcpy so unaligned rows work.
void put1(QelPixmap* p, int x, int y, uint32_t v) {
  uint8_t* a = p->data + static_cast<ptrdiff_t>(y) * p->stride + (x >> 5) * 4;
  uint32_t w;
  std::memcpy(&w, a, 4);
  uint32_t bit = 1u << (x & 31);
  w = v ? (w | bit) : (w & ~bit);
  std::memcpy(a, &w, 4);
}

// Depths 4 and 2, and unknown ones, get the no-op accessors, so per-pixel copies read 0 from them
// and write nothing.
void accessForBits(QelPixmapOps* ops, int bits) {
  switch (bits) {
    case 32: ops->getPixel = get32, ops->putPixel = put32; break;
    case 24: ops->getPixel = get24, ops->putPixel = put24; break;
    case 16: ops->getPixel = get16, ops->putPixel = put16; break;
    case 15: ops->getPixel = get15, ops->putPixel = put15; break;
    case 8: ops->getPixel = get8, ops->putPixel = put8; break;
    case 1: ops->getPixel = get1, ops->putPixel = put1; break;
    default: ops->getPixel = getNone, ops->putPixel = putNone; break;
  }
}

// ---- the other slots ----
int opDestroy(QelPixmap* p) {
  if (!p) return 0;
  // The hook is called before the free, while header and pixels can still be read; the free then
  // releases the whole block from allocate, pixels included.
  if (p->releaseHook) p->releaseHook(p, p->releaseUser);
  qelMemFree(p);
  return 0;
}
void opGetSize(QelPixmap* p, int* w, int* h) {
  if (w) *w = p ? p->width : 0;
  if (h) *h = p ? p->height : 0;
}
QelPixmap* opSetSize(QelPixmap* p, int w, int h) {
  // A size outside 0..capacity, negative included, becomes the capacity, so setSize(p, -1, -1)
  // restores the full allocated size.
  p->width = (w < 0 || w > p->capacityWidth) ? p->capacityWidth : w;
  p->height = (h < 0 || h > p->capacityHeight) ? p->capacityHeight : h;
  return p;
}
uint8_t* opPixelAddress(QelPixmap* p, int x, int y) { return p ? at(p, x, y) : nullptr; }
void opSetLayout(QelPixmap* p, int format, void* data, int stride, int pixelStep) {
  FormatInfo f = formatInfo(format);
  p->bitsPerPixel = f.bits;
  // Sub-byte formats report 4 bytes per pixel, the size of the word their bits are packed in;
  // unknown formats report 0.
  p->bytesPerPixel = f.bits && !f.bytes ? 4 : f.bytes;
  p->flags = f.flags;
  p->data = static_cast<uint8_t*>(data);
  p->stride = stride;
  p->pixelStep = pixelStep;
}
// Every fill, copy and blit in this file ends with this call over the changed rectangle; the base
// version does nothing.
void opUpdateRect(QelPixmap*, int, int, int, int) {}
void opSetReleaseHook(QelPixmap* p, QelPixmapReleaseHook hook, void* user) {
  p->releaseHook = hook;
  p->releaseUser = user;
}

// Default table copied into every created and wrapped pixmap; accessForBits then fills in the two
// pixel slots.
constexpr QelPixmapOps kBaseOps = {opDestroy, opGetSize, opSetSize, opPixelAddress,
                                   opSetLayout, getNone, putNone, opUpdateRect};
// Tables for headers the caller owns: they are pointed to, not copied, so all such headers share
// the same slots.
QelPixmapOps gEmptyOps = kBaseOps;
QelPixmapOps gGreyOps = {opDestroy, opGetSize, opSetSize, opPixelAddress, opSetLayout, getGrey, putNone, opUpdateRect};
QelPixmapOps gAlphaViewOps = {opDestroy, opGetSize, opSetSize, opPixelAddress, opSetLayout, get8, put8, opUpdateRect};
// Colour views of interleaved codec rows, per depth: 32, 24, 16 and 15 bits.
QelPixmapOps gViewOps[4] = {
    {opDestroy, opGetSize, opSetSize, opPixelAddress, opSetLayout, get32, put32, opUpdateRect},
    {opDestroy, opGetSize, opSetSize, opPixelAddress, opSetLayout, get24, put24, opUpdateRect},
    {opDestroy, opGetSize, opSetSize, opPixelAddress, opSetLayout, get16, put16, opUpdateRect},
    {opDestroy, opGetSize, opSetSize, opPixelAddress, opSetLayout, get15, put15, opUpdateRect}};

// Describes a header over memory; ops must be set by the caller.
void describe(QelPixmap* p, int width, int height, int format, void* data, int stride, int pixelStep) {
  // Zeroing clears ops, the release hook and every size, so a caller that keeps an ops pointer
  // must take it before this call.
  std::memset(p, 0, sizeof *p);
  opSetLayout(p, format, data, stride, pixelStep);
  p->capacityWidth = p->width = width;
  p->capacityHeight = p->height = height;
  p->setReleaseHook = opSetReleaseHook;
}

// Row bytes of a created pixmap, or -1 when the size does not fit.
long long createdStride(int width, int format) {
  FormatInfo f = formatInfo(format);
  // Width is rounded up to a multiple of 32 pixels, so sub-byte rows end on whole 32-bit words:
  // width 10 at 1 bit gives 32 * 1 / 8 = 4 bytes, at 32 bits 32 * 4 = 128 bytes.
  long long rounded = (static_cast<long long>(width) + 31) / 32 * 32;
  long long s = f.bytes ? rounded * f.bytes : rounded * f.bits / 8;
  return s > std::numeric_limits<int>::max() ? -1 : s;
}

// Header size rounded up to the alignment of QelPixmapOps, so the ops copy placed right after it
// is aligned.
size_t headerBytes() { return (sizeof(QelPixmap) + alignof(QelPixmapOps) - 1) / alignof(QelPixmapOps) * alignof(QelPixmapOps); }

// One block: header, ops copy, then (optionally) pixelBytes of zeroed pixels on a 64-byte boundary.
QelPixmap* allocate(size_t pixelBytes, uint8_t** pixels) {
  // head covers header and ops copy; with pixels, kPixelAlign more bytes are added so rounding the
  // pixel start up to 64 cannot run past the block.
  size_t head = headerBytes() + sizeof(QelPixmapOps);
  size_t total = head + (pixelBytes ? pixelBytes + kPixelAlign : 0);
  // Refuses pixel sizes whose sum with the header and the alignment slack would not fit in size_t.
  if (pixelBytes > std::numeric_limits<size_t>::max() - head - kPixelAlign) return nullptr;
  // A created or cloned pixmap is filled, drawn or copied into whole soon after.
  auto* block = static_cast<uint8_t*>(pixelBytes ? qelMemAllocZeroForWrite(total) : qelMemAllocZero(total));
  if (!block) return nullptr;
  auto* p = reinterpret_cast<QelPixmap*>(block);
  p->ops = reinterpret_cast<QelPixmapOps*>(block + headerBytes());
  if (pixels) {
    // Pixels start at the first 64-byte boundary at or after the ops copy; with no pixel bytes the
    // pointer is null.
    uintptr_t a = reinterpret_cast<uintptr_t>(block + head);
    *pixels = pixelBytes ? reinterpret_cast<uint8_t*>((a + kPixelAlign - 1) & ~uintptr_t(kPixelAlign - 1)) : nullptr;
  }
  return p;
}

void fillBytes(uint8_t* row, int count, int step, const uint8_t* value, int bytes) {
  for (int i = 0; i < count; ++i, row += step) std::memcpy(row, value, bytes);
}

}  // namespace

QelPixmap* qelPixmapCreate(int width, int height, int format) {
  FormatInfo f = formatInfo(format);
  // A zero width or height passes: the stride or byte count is 0, so the pixmap gets no pixel
  // memory and null data.
  if (width < 0 || height < 0 || f.bits == 0) return nullptr;
  long long stride = createdStride(width, format);
  if (stride < 0) return nullptr;
  unsigned long long bytes = static_cast<unsigned long long>(stride) * static_cast<unsigned long long>(height);
  // Total pixel bytes must stay below a quarter of the size_t range, well inside what allocate can
  // add its header to.
  if (bytes > (std::numeric_limits<size_t>::max() >> 2)) return nullptr;
  uint8_t* pixels = nullptr;
  QelPixmap* p = allocate(static_cast<size_t>(bytes), &pixels);
  if (!p) return nullptr;
  // describe zeroes the header, ops included, so the block's ops copy is kept here and put back
  // after.
  QelPixmapOps* ops = p->ops;
  // Created pixels are packed: the pixel step is the format's byte count, 0 for sub-byte formats,
  // which get1 and put1 do not use.
  describe(p, width, height, format, pixels, static_cast<int>(stride), f.bytes);
  *ops = kBaseOps;
  accessForBits(ops, f.bits);
  p->ops = ops;
  return p;
}

QelPixmap* qelPixmapWrap(int width, int height, int format, void* data, int stride, int pixelStep) {
  FormatInfo f = formatInfo(format);
  if (width < 0 || height < 0 || f.bits == 0) return nullptr;
  // A wrapped pixmap gets a header and ops copy only; data stays the caller's memory, and destroy
  // frees the block without touching it.
  QelPixmap* p = allocate(0, nullptr);
  if (!p) return nullptr;
  QelPixmapOps* ops = p->ops;
  describe(p, width, height, format, data, stride, pixelStep);
  *ops = kBaseOps;
  accessForBits(ops, f.bits);
  p->ops = ops;
  return p;
}

QelPixmap* qelPixmapClone(QelPixmap* src) {
  if (!src) return nullptr;
  // Copies stride * capacityHeight bytes, the whole capacity rather than the current size, using
  // the absolute stride.
  unsigned long long bytes = static_cast<unsigned long long>(src->stride < 0 ? -src->stride : src->stride) *
                             static_cast<unsigned long long>(src->capacityHeight);
  uint8_t* pixels = nullptr;
  QelPixmap* p = allocate(static_cast<size_t>(bytes), &pixels);
  if (!p) return nullptr;
  QelPixmapOps* ops = p->ops;
  *p = *src;
  *ops = *src->ops;
  p->ops = ops;
  p->data = pixels;
  // The clone owns its pixels, so the source's release hook is not carried over and destroying the
  // clone does not call it.
  p->releaseHook = nullptr;
  p->releaseUser = nullptr;
  if (bytes && src->data) std::memcpy(pixels, src->data, static_cast<size_t>(bytes));
  return p;
}

void qelPixmapInit8(QelPixmap* header, int width, int height, void* data, int stride) {
  if (!header) return;
  // The caller's header gets the shared empty table: its per-pixel reads give 0 and writes do
  // nothing, so only byte-level code sees its pixels.
  describe(header, width, height, QEL_FORMAT_8, data, stride, 1);
  header->ops = &gEmptyOps;
}

void qelPixmapInitInterleaved(QelPixmap* colour, QelPixmap* alpha, int width, int height, int format,
                              int stride, void* data) {
  if (!colour) return;
  FormatInfo f = formatInfo(format);
  describe(colour, width, height, format, data, stride, f.bytes);
  // Colour views get real access per depth, so a per-pixel read of a codec row sees its pixels.
  if (f.bits == 32) colour->ops = &gViewOps[0];
  else if (f.bits == 24) colour->ops = &gViewOps[1];
  else if (f.bits == 16) colour->ops = &gViewOps[2];
  else if (f.bits == 15) colour->ops = &gViewOps[3];
  else if (f.bytes == 1) colour->ops = &gGreyOps;
  else colour->ops = &gEmptyOps;
  // Without an alpha view the colour pixels are packed at their own byte count.
  if (!alpha) return;
  // With alpha each colour pixel is followed by one alpha byte: RGB24 rows step by 4 with alpha at
  // byte 3, 8-bit grey rows step by 2 with alpha at byte 1. Both views share the stride.
  colour->pixelStep = f.bytes + 1;
  describe(alpha, width, height, QEL_FORMAT_8, static_cast<uint8_t*>(data) + f.bytes, stride, colour->pixelStep);
  alpha->flags = QEL_PIXMAP_PER_PIXEL;
  alpha->ops = &gAlphaViewOps;
  // An RGB24 row with alpha holds R, G, B, A per pixel, the RGBA32 layout, so the colour view is
  // widened to 32 bits and read through get32, which with the RGB-order flag puts the alpha byte
  // in the top byte.
  if (format == QEL_FORMAT_RGB24) {
    colour->bitsPerPixel = 32;
    colour->bytesPerPixel = 4;
    colour->ops = &gViewOps[0];
  }
}

// Destruction goes through the table, so the destroy slot decides how the pixmap is released.
int qelPixmapDestroy(QelPixmap* pixmap) { return pixmap ? pixmap->ops->destroy(pixmap) : 0; }

// A pixmap is recognised by its read slot, so a clone of a grey view, which copies the table,
// counts as one too.
bool qelPixmapIsGreyView(const QelPixmap* pixmap) { return pixmap && pixmap->ops->getPixel == getGrey; }

// ---- fills ----

void qelPixmapFillRect(QelPixmap* p, int x, int y, int width, int height, uint32_t colour) {
  if (!p || width == 0 || height == 0) return;
  // A negative width or height means the pixmap's full size, taken before clipping by x and y.
  if (width < 0) width = p->width;
  if (height < 0) height = p->height;
  // Negative positions cut the size by the overhang, then the size is clipped to the edge: x = -3
  // and width 10 on a 100-wide pixmap give x = 0, width 7.
  if (x < 0) width += x, x = 0;
  if (y < 0) height += y, y = 0;
  if (x + width >= p->width) width = p->width - x;
  if (y + height >= p->height) height = p->height - y;
  if (width <= 0 || height <= 0) return;
  uint8_t value[4];
  int bytes = 0;
  switch (p->bitsPerPixel) {
    // 8-bit pixmaps hold alpha 0..128, so the colour's low byte is scaled: 255 stores 128.
    case 8: value[0] = uint8_t((colour & 0xFF) * 128 / 255), bytes = 1; break;
    case 16:
    case 15: {
      uint16_t v = uint16_t(qelPixelFormatConvertColour(colour, p->bitsPerPixel == 16 ? 3 : 4));
      std::memcpy(value, &v, 2), bytes = 2;
      break;
    }
    case 24:
    case 32:
      // Both byte orders keep red and blue where the pixmap's own readers expect them.
      bytes = p->bitsPerPixel / 8;
      if (p->flags & QEL_PIXMAP_RGB_ORDER) {
        value[0] = uint8_t(colour >> 16), value[1] = uint8_t(colour >> 8), value[2] = uint8_t(colour);
        value[3] = uint8_t(colour >> 24);
      } else {
        std::memcpy(value, &colour, 4);
      }
      break;
    default: break;
  }
  for (int j = 0; j < height; ++j) {
    uint8_t* row = at(p, x, y + j);
    // Formats without whole bytes (4, 2 and 1 bit, or unknown) are filled pixel by pixel through
    // putPixel.
    if (!bytes) {
      for (int i = 0; i < width; ++i) p->ops->putPixel(p, x + i, y + j, colour);
    } else if (bytes == 1 && p->pixelStep == 1) {
      std::memset(row, value[0], width);
    } else if (bytes == 4 && p->pixelStep == 4) {
      uint32_t w;
      std::memcpy(&w, value, 4);
      for (int i = 0; i < width; ++i) std::memcpy(row + 4 * i, &w, 4);
    } else {
      fillBytes(row, width, p->pixelStep, value, bytes);
    }
  }
  p->ops->updateRect(p, x, y, width, height);
}

void qelPixmapFillAll(QelPixmap* p, uint32_t colour) { qelPixmapFillRect(p, 0, 0, p->width, p->height, colour); }

void qelPixmapFill(QelPixmap* p, uint32_t colour) {
  if (p) qelPixmapFillAll(p, colour);
}

// ---- copies ----

void qelPixmapCopyRows(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height) {
  // Nothing is clipped here, and rows are copied as raw bytes at the destination's byte width, so
  // both pixmaps must share a layout.
  size_t bytes = static_cast<size_t>(width) * dst->bytesPerPixel;
  // A destination below its source in the same memory is walked bottom-up so rows are read
  // before they are overwritten.
  bool up = at(dst, x, y) > at(src, sx, sy);
  for (int k = 0; k < height; ++k) {
    int j = up ? height - 1 - k : k;
    std::memmove(at(dst, x, y + j), at(src, sx, sy + j), bytes);
  }
  dst->ops->updateRect(dst, x, y, width, height);
}

void qelPixmapCopyPixels(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height) {
  // Within one pixmap, a destination later in row-major order than its source is walked from its
  // last pixel back, so each source pixel is read before it is overwritten; going through getPixel
  // and putPixel lets the formats differ.
  bool back = dst == src && (y > sy || (y == sy && x > sx));
  for (int k = 0; k < height; ++k) {
    int j = back ? height - 1 - k : k;
    for (int m = 0; m < width; ++m) {
      int i = back ? width - 1 - m : m;
      dst->ops->putPixel(dst, x + i, y + j, src->ops->getPixel(src, sx + i, sy + j));
    }
  }
  dst->ops->updateRect(dst, x, y, width, height);
}

// ---- masked blits ----

namespace {

void blitMaskedClipped(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, QelPixmap* mask, int mx,
                       int my, int w, int h) {
  // The run engine takes known formats (32-bit RGB order only as a source) with an 8-bit mask; a
  // per-pixel flag on any of the three, any other format or any other mask depth takes the generic
  // loop.
  bool perPixel = qelPixelFormatOf(dst, 0) < 0 || qelPixelFormatOf(src, 1) < 0 ||
                  ((dst->flags | src->flags | mask->flags) & QEL_PIXMAP_PER_PIXEL) || mask->bitsPerPixel != 8;
  if (!perPixel) {
    qelBlitMaskedRun(dst, x, y, src, sx, sy, mask, mx, my, w, h);
    return;
  }
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      // get8 turns the stored 0..128 mask into 0..255, the scale the blend divides by: stored 128
      // gives 255 and the source pixel wholly, stored 64 gives 127 and nearly half of each.
      uint32_t m = mask->ops->getPixel(mask, mx + i, my + j) & 0xFF;
      uint32_t d = dst->ops->getPixel(dst, x + i, y + j);
      uint32_t s = src->ops->getPixel(src, sx + i, sy + j);
      // Each channel on its own: packing red with blue through the division leaks red into blue.
      uint32_t out = 0;
      // Only the low three bytes are blended; the result's top byte stays 0.
      for (int shift = 0; shift < 24; shift += 8) {
        uint32_t dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
        out |= ((dc * (255 - m) + sc * m) / 255) << shift;
      }
      dst->ops->putPixel(dst, x + i, y + j, out);
    }
  }
  dst->ops->updateRect(dst, x, y, w, h);
}

}  // namespace

void qelPixmapBlitMaskAt(QelPixmap* dst, int x, int y, QelPixmap* src, const QelRect* srcRect, QelPixmap* mask,
                         int maskX, int maskY) {
  if (!dst || !src) return;
  // Without a rectangle the whole source is meant: the destination's size would cut a source
  // that is wider than the destination when it is placed at a negative position.
  QelRect r = srcRect ? *srcRect : QelRect{0, 0, src->width, src->height};
  // A negative rectangle size also means the source's full size.
  if (r.width < 0) r.width = src->width;
  if (r.height < 0) r.height = src->height;
  if (!mask) {
    // Without a mask the rectangle goes unclipped to qelPixmapBlit, which clips for itself.
    qelPixmapBlit(dst, x, y, src, r.x, r.y, r.width, r.height);
    return;
  }
  // Destination, source and mask positions clip together in that order: x = -3 gives x = 0, moves
  // r.x and maskX on by 3 and cuts r.width by 3; then the width is cut to each of the three
  // widths.
  int* px[3] = {&x, &r.x, &maskX};
  int ex[3] = {dst->width, src->width, mask->width};
  int* py[3] = {&y, &r.y, &maskY};
  int ey[3] = {dst->height, src->height, mask->height};
  // Nothing is drawn when clipping leaves no width or height.
  if (!qelClipAxis(px, ex, 3, &r.width) || !qelClipAxis(py, ey, 3, &r.height)) return;
  blitMaskedClipped(dst, x, y, src, r.x, r.y, mask, maskX, maskY, r.width, r.height);
}

void qelPixmapBlitMasked(QelPixmap* dst, int x, int y, QelPixmap* src, const QelRect* srcRect, QelPixmap* mask) {
  if (!dst || !src) return;
  QelRect r = srcRect ? *srcRect : QelRect{0, 0, src->width, src->height};
  if (!mask) {
    qelPixmapBlit(dst, x, y, src, r.x, r.y, r.width, r.height);
    return;
  }
  // The mask covers the source pixel for pixel; when its size differs it is placed at the
  // rectangle's position, which is the same thing.
  qelPixmapBlitMaskAt(dst, x, y, src, &r, mask, r.x, r.y);
}

int qelPixmapModuleStart() { return 0; }
