// The size limits and the row writer shared by the zaw and PNG readers.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/blit/QelBlit.h"
#include "platform/codec/codec_internal.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixelFormat.h"
#include "platform/pixmap/QelPixmap.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

size_t qelCodecImageBytes(const char* format, long long width, long long height, int bytesPerPixel) {
  if (width < 1 || height < 1) {
    qelLogPrintf(1, "%s image of %lld x %lld refused: it has no pixels\n", format, width, height);
    return 0;
  }
  if (!qelImageSizeAllowed(width, height)) {
    qelLogPrintf(1, "%s image of %lld x %lld refused: it would take more than %zu MiB\n", format, width, height,
                 kQelImageMaxBytes >> 20);
    return 0;
  }
  return static_cast<size_t>(width * height) * static_cast<size_t>(bytesPerPixel);
}

void qelCodecPlace(QelPixmap* colour, QelPixmap* alpha, int mode, int width, int height, int offsetX,
                   int offsetY, int* x, int* y) {
  long long px = *x, py = *y;
  if (mode & 0x100) {
    colour->ops->setSize(colour, width, height);
    if (alpha) alpha->ops->setSize(alpha, width, height);
  } else {
    px += offsetX, py += offsetY;
  }
  // Offsets are outside data. A position this far out draws nothing either way, and keeping it
  // there leaves the blits' clipping arithmetic (position + size) far from overflow.
  constexpr long long kFar = 1 << 24;
  *x = static_cast<int>(std::clamp(px, -kFar, kFar));
  *y = static_cast<int>(std::clamp(py, -kFar, kFar));
}

namespace {

// The rescale of 0..255 samples to the library's 0..128, as qelPixmapScaleAlpha does it:
// v * 128 / 255 equals (v * 32897) >> 16 for every byte, and the multiply vectorises.
inline uint8_t scaleAlpha(uint32_t v) { return static_cast<uint8_t>((v * 32897u) >> 16); }

// R, G, B, A pixels into colour words and scaled alpha, as many as the vector loop takes (a
// multiple of 16); the caller does the rest. A screen-sized picture spends as long here one pixel
// at a time as libpng's own filters take over it.
using RgbaRowFn = int (*)(const uint8_t* s, uint8_t* d, uint8_t* a, int width);
int rgbaRowNone(const uint8_t*, uint8_t*, uint8_t*, int) { return 0; }
#if defined(__x86_64__)
__attribute__((target("ssse3"))) int rgbaRowSsse3(const uint8_t* s, uint8_t* d, uint8_t* a, int width) {
  const __m128i toXrgb = _mm_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
  const __m128i scale = _mm_set1_epi16(static_cast<short>(32897));  // unsigned in mulhi_epu16
  int i = 0;
  for (; i + 16 <= width; i += 16) {
    __m128i p[4];
    for (int q = 0; q < 4; ++q) {
      p[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * (i + 4 * q)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * (i + 4 * q)), _mm_shuffle_epi8(p[q], toXrgb));
    }
    const __m128i lo = _mm_mulhi_epu16(_mm_packs_epi32(_mm_srli_epi32(p[0], 24), _mm_srli_epi32(p[1], 24)), scale);
    const __m128i hi = _mm_mulhi_epu16(_mm_packs_epi32(_mm_srli_epi32(p[2], 24), _mm_srli_epi32(p[3], 24)), scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}
#endif

RgbaRowFn rgbaRowFn() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) return rgbaRowSsse3;
#endif
  return rgbaRowNone;
}

// A plain copy of grey or R, G, B rows (with or without an interleaved alpha) into a 32-bit
// colour pixmap and an 8-bit alpha pixmap of the same size: the common case of loading a picture,
// done in one pass with the same results as the blits. False when the targets or the source are
// of another kind.
bool copyRowsDirect(QelPixmap* colour, QelPixmap* alpha, int x, int y, QelPixmap* srcColour, QelPixmap* srcAlpha,
                    int width, int rows, bool scale) {
  if (qelPixelFormatOf(colour, 0) != QEL_PIXEL_XRGB32 || colour->pixelStep != 4 ||
      (colour->flags & QEL_PIXMAP_PER_PIXEL))
    return false;
  if (alpha && (alpha->bitsPerPixel != 8 || alpha->pixelStep != 1 || alpha->width != colour->width ||
                alpha->height != colour->height))
    return false;
  const bool grey = qelPixmapIsGreyView(srcColour);
  const int source = qelPixelFormatOf(srcColour, 1);
  if (!grey && source != QEL_PIXEL_RGB24 && source != QEL_PIXEL_RGBA32) return false;
  int sx = 0, sy = 0;
  int* px[2] = {&sx, &x};
  int ex[2] = {srcColour->width, colour->width};
  int* py[2] = {&sy, &y};
  int ey[2] = {srcColour->height, colour->height};
  if (!qelClipAxis(px, ex, 2, &width) || !qelClipAxis(py, ey, 2, &rows)) return true;
  const int step = srcColour->pixelStep;
  for (int j = 0; j < rows; ++j) {
    const uint8_t* s = qelPixmapAt(srcColour, sx, sy + j);
    uint8_t* d = qelPixmapAt(colour, x, y + j);
    if (grey) {
      for (int i = 0; i < width; ++i, s += step, d += 4) {
        uint32_t v = s[0] * 0x010101u;
        std::memcpy(d, &v, 4);
      }
    } else if (step == 4) {
      // Bytes R, G, B, A read as one little-endian word: reversed and shifted it is 0x00RRGGBB.
      // Colour and alpha in one pass over the row, while it is in the cache.
      if (alpha && srcAlpha && scale) {
        uint8_t* a = qelPixmapAt(alpha, x, y + j);
        static const RgbaRowFn vectorRow = rgbaRowFn();
        for (int i = vectorRow(s, d, a, width); i < width; ++i) {
          uint32_t w;
          std::memcpy(&w, s + 4 * i, 4);
          uint32_t v = __builtin_bswap32(w) >> 8;
          std::memcpy(d + 4 * i, &v, 4);
          a[i] = scaleAlpha(w >> 24);
        }
        continue;
      }
      for (int i = 0; i < width; ++i) {
        uint32_t w;
        std::memcpy(&w, s + 4 * i, 4);
        uint32_t v = __builtin_bswap32(w) >> 8;
        std::memcpy(d + 4 * i, &v, 4);
      }
    } else {
      for (int i = 0; i < width; ++i, s += step, d += 4) {
        uint32_t v = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        std::memcpy(d, &v, 4);
      }
    }
    if (!alpha) continue;
    uint8_t* a = qelPixmapAt(alpha, x, y + j);
    if (!srcAlpha) {
      std::memset(a, 128, width);
      continue;
    }
    const uint8_t* sa = qelPixmapAt(srcAlpha, sx, sy + j);
    if (scale) {
      for (int i = 0; i < width; ++i) a[i] = scaleAlpha(sa[i * step]);
    } else {
      for (int i = 0; i < width; ++i, sa += step) a[i] = *sa;
    }
  }
  colour->ops->updateRect(colour, x, y, width, rows);
  if (alpha) alpha->ops->updateRect(alpha, x, y, width, rows);
  return true;
}

}  // namespace

void qelCodecDrawRows(QelPixmap* colour, QelPixmap* alpha, int x, int y, QelPixmap* srcColour,
                      QelPixmap* srcAlpha, int width, int rows, bool blend, bool scaleAlpha) {
  if (rows <= 0) return;
  const bool copy = !(blend && srcAlpha);
  if (copy && copyRowsDirect(colour, alpha, x, y, srcColour, alpha ? srcAlpha : nullptr, width, rows, scaleAlpha))
    return;
  if (scaleAlpha && srcAlpha && (alpha || blend)) qelPixmapScaleAlpha(srcAlpha);
  QelRect rect{0, 0, width, rows};
  if (!copy) {
    if (alpha) {
      qelPixmapBlitPair(colour, x, y, alpha, x, y, srcColour, &rect, srcAlpha);
    } else {
      qelPixmapBlitMasked(colour, x, y, srcColour, &rect, srcAlpha);
    }
    return;
  }
  qelPixmapBlit(colour, x, y, srcColour, 0, 0, width, rows);
  if (!alpha) return;
  if (srcAlpha && !blend) {
    qelPixmapBlit(alpha, x, y, srcAlpha, 0, 0, width, rows);
  } else {
    qelPixmapFillRect(alpha, x, y, width, rows, 255);
  }
}
