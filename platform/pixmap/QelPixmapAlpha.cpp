// Alpha utilities used by transitions and image loading, the blur convolutions and the
// power-of-two reduction of save thumbnails. Every loop honours the pixel step, because the
// alpha views of interleaved codec rows step by 2 or 4 bytes.
#include <algorithm>
#include <cstring>

#include "platform/blit/QelBlit.h"
#include "platform/pixmap/QelPixelFormat.h"
#include "platform/pixmap/QelPixmap.h"

namespace {

// Pixel address from pixel step and stride, unchecked, the same rule as qelPixmapAt.
uint8_t* at(QelPixmap* p, int x, int y) {
  return p->data + static_cast<ptrdiff_t>(x) * p->pixelStep + static_cast<ptrdiff_t>(y) * p->stride;
}

// The clipping of the alpha utilities: negative positions shift both pixmaps, then the size is
// clipped to both; a negative size means the source's.
bool clipPair(QelPixmap* dst, int* x, int* y, QelPixmap* src, int* sx, int* sy, int* w, int* h) {
  if (*w < 0) *w = src->width;
  if (*h < 0) *h = src->height;
  // The source position is listed first, so its overhang is taken before the destination's: sx =
  // -2, x = 5, w = 10 give sx = 0, x = 7, w = 8, then w is cut to both widths.
  int* px[2] = {sx, x};
  int ex[2] = {src->width, dst->width};
  int* py[2] = {sy, y};
  int ey[2] = {src->height, dst->height};
  return qelClipAxis(px, ex, 2, w) && qelClipAxis(py, ey, 2, h);
}

// Red, green and blue byte offsets of a 24- or 32-bit pixel in its byte order.
void channelOffsets(const QelPixmap* p, int* r, int* g, int* b) {
  // With the RGB-order flag red is byte 0 and blue byte 2; otherwise red is byte 2 and blue byte
  // 0.
  bool rgb = p->flags & QEL_PIXMAP_RGB_ORDER;
  *r = rgb ? 0 : 2, *g = 1, *b = rgb ? 2 : 0;
}

}  // namespace

void qelPixmapScaleAlpha(QelPixmap* p) {
  if (!p || p->bitsPerPixel != 8) return;
  for (int y = 0; y < p->height; ++y) {
    uint8_t* row = at(p, 0, y);
    // Maps 0..255 values onto the 0..128 alpha range in place: 255 becomes 128, 200 becomes 100; a
    // second run scales again, 128 becoming 64.
    for (int x = 0; x < p->width; ++x) row[x * p->pixelStep] = uint8_t(row[x * p->pixelStep] * 128 / 255);
  }
  p->ops->updateRect(p, 0, 0, p->width, p->height);
}

void qelPixmapFadeMap(QelPixmap* alpha, int x, int y, QelPixmap* map, int mx, int my, int width, int height,
                      int threshold, int rate, int slope) {
  // Both pixmaps must be 8 bits; the map is only read and only alpha is written.
  if (!alpha || !map || alpha->bitsPerPixel != 8 || map->bitsPerPixel != 8) return;
  if (!clipPair(alpha, &x, &y, map, &mx, &my, &width, &height)) return;
  rate = std::max(rate, 0);
  slope = std::max(slope, 0);
  // The threshold comes on 0..255 and is moved to the 0..128 scale: 255 gives 128, 100 gives 50,
  // 256 and above give 128, negatives 0.
  int t = threshold >= 256 ? 128 : std::max(threshold, 0) * 128 / 255;
  // The growth step u is rate * slope on the same scale, multiplied in 64 bits: rate 2 and slope 3
  // give 6 * 128 / 255 = 3; products of 256 and more give 128.
  long long product = static_cast<long long>(rate) * slope;
  int u = product >= 256 ? 128 : static_cast<int>(product * 128 / 255);
  for (int j = 0; j < height; ++j) {
    uint8_t* a = at(alpha, x, y + j);
    const uint8_t* m = at(map, mx, my + j);
    for (int i = 0; i < width; ++i, a += alpha->pixelStep, m += map->pixelStep) {
      // Only map values at or below t change alpha: a transparent pixel starts at (t - m) * slope
      // + 1, so t 128, m 100, slope 3 give 85, and a visible pixel grows by u up to 128.
      if (*m > t) continue;
      if (*a == 0) {
        // A steep slope would overshoot the opaque value (and wrap in one byte): keep 0..128.
        long long v = static_cast<long long>(t - *m) * slope + 1;
        *a = uint8_t(std::min<long long>(v, 128));
      } else {
        *a = uint8_t(std::min(*a + u, 128));
      }
    }
  }
  alpha->ops->updateRect(alpha, x, y, width, height);
}

void qelPixmapToAlpha(QelPixmap* alpha, int x, int y, QelPixmap* src, int sx, int sy, int width, int height,
                      int invert) {
  // Only an 8-bit target is written; sources other than 8, 24 and 32 bits are clipped but leave
  // alpha as it was.
  if (!alpha || !src || alpha->bitsPerPixel != 8) return;
  if (!clipPair(alpha, &x, &y, src, &sx, &sy, &width, &height)) return;
  int bits = src->bitsPerPixel;
  if (bits == 8 || bits == 24 || bits == 32) {
    int r, g, b;
    channelOffsets(src, &r, &g, &b);
    for (int j = 0; j < height; ++j) {
      uint8_t* a = at(alpha, x, y + j);
      const uint8_t* s = at(src, sx, sy + j);
      for (int i = 0; i < width; ++i, a += alpha->pixelStep, s += src->pixelStep) {
        // Luminance weights 307, 604 and 113 sum to 1024, so the shift by 10 keeps 0..255: white
        // gives 255, then alpha 128, which invert turns into 0.
        uint32_t v = bits == 8 ? s[0] : (307u * s[r] + 604u * s[g] + 113u * s[b]) >> 10;
        uint32_t k = v * 128 / 255;
        *a = uint8_t(invert ? 128 - k : k);
      }
    }
  }
  alpha->ops->updateRect(alpha, x, y, width, height);
}

void qelPixmapCopyShifted(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height,
                          int shift) {
  if (!dst || !src || dst->bitsPerPixel != 8 || src->bitsPerPixel != 8) return;
  if (!clipPair(dst, &x, &y, src, &sx, &sy, &width, &height)) return;
  // Shift clamped to 0..8: 0 copies, 1 halves so 128 becomes 64, and 8 clears every byte.
  shift = std::clamp(shift, 0, 8);
  for (int j = 0; j < height; ++j) {
    uint8_t* d = at(dst, x, y + j);
    const uint8_t* s = at(src, sx, sy + j);
    for (int i = 0; i < width; ++i, d += dst->pixelStep, s += src->pixelStep) *d = uint8_t(*s >> shift);
  }
}

// ---- convolution ----

namespace {

// Kernel weights with their width and height; tap (kx, ky) is kernel[ky * kw + kx], centred on kw
// / 2, kh / 2.
struct Taps {
  const uint32_t* kernel;
  int kw, kh;
};

// Runs fn(tapX, tapY, weight) for every kernel tap whose source position lies inside src.
template <typename Fn>
void forTaps(const QelPixmap* src, int cx, int cy, const Taps& k, Fn fn) {
  int hx = k.kw / 2, hy = k.kh / 2;
  // Tap ranges are cut so every source position lies in src: for a 3-wide kernel at cx = 0 tap 0
  // (x = -1) is skipped; at cx = 9 in a 10-wide source tap 2 (x = 10) is skipped.
  int y0 = std::max(0, hy - cy), y1 = std::min(k.kh, src->height - cy + hy);
  int x0 = std::max(0, hx - cx), x1 = std::min(k.kw, src->width - cx + hx);
  for (int ky = y0; ky < y1; ++ky)
    for (int kx = x0; kx < x1; ++kx) fn(cx + kx - hx, cy + ky - hy, k.kernel[ky * k.kw + kx]);
}

}  // namespace

void qelPixmapConvolve(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height,
                       const uint32_t* kernel, int kernelWidth, int kernelHeight) {
  // Kernel sizes must be odd and non-negative so there is a centre tap.
  if (!dst || !src || !kernel || !(kernelWidth & 1) || !(kernelHeight & 1) || kernelWidth < 0 || kernelHeight < 0)
    return;
  if (!clipPair(dst, &x, &y, src, &sx, &sy, &width, &height)) return;
  int bits = src->bitsPerPixel;
  // Only equal 8-, 24- or 32-bit depths are convolved; other pairs are clipped but not written. 24
  // and 32 bits blend the low three bytes, so a 32-bit pixel's fourth byte keeps its old value.
  if (bits == dst->bitsPerPixel && (bits == 8 || bits == 24 || bits == 32)) {
    int channels = bits == 8 ? 1 : 3;
    Taps taps{kernel, kernelWidth, kernelHeight};
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) {
        unsigned long long wsum = 0, sum[3] = {0, 0, 0};
        forTaps(src, sx + i, sy + j, taps, [&](int tx, int ty, uint32_t w) {
          const uint8_t* s = at(src, tx, ty);
          wsum += w;
          for (int c = 0; c < channels; ++c) sum[c] += static_cast<unsigned long long>(w) * s[c];
        });
        uint8_t* d = at(dst, x + i, y + j);
        const uint8_t* s = at(src, sx + i, sy + j);
        // Dividing by the weights actually used renormalises at edges where taps fell outside;
        // with zero total weight the source pixel is copied.
        for (int c = 0; c < channels; ++c) d[c] = wsum ? uint8_t(sum[c] / wsum) : s[c];
      }
    }
  }
  dst->ops->updateRect(dst, x, y, width, height);
}

void qelPixmapConvolveAlpha(QelPixmap* dstColour, QelPixmap* dstAlpha, int x, int y, QelPixmap* srcColour,
                            QelPixmap* srcAlpha, int sx, int sy, int width, int height, const uint32_t* kernel,
                            int kernelWidth, int kernelHeight) {
  if (!dstColour || !dstAlpha || !srcColour || !srcAlpha || !kernel) return;
  if (!(kernelWidth & 1) || !(kernelHeight & 1) || kernelWidth < 0 || kernelHeight < 0) return;
  int bits = srcColour->bitsPerPixel;
  // Colour pixmaps must be 24 or 32 bits of equal depth and both alpha views 8 bits; otherwise
  // nothing is written.
  if (bits != dstColour->bitsPerPixel || (bits != 24 && bits != 32)) return;
  if (dstAlpha->bitsPerPixel != 8 || srcAlpha->bitsPerPixel != 8) return;
  if (!clipPair(dstColour, &x, &y, srcColour, &sx, &sy, &width, &height)) return;
  // The alpha views may be smaller than the colour pixmaps, so the size is cut again to fit them;
  // the positions are not moved further.
  width = std::min({width, dstAlpha->width - x, srcAlpha->width - sx});
  height = std::min({height, dstAlpha->height - y, srcAlpha->height - sy});
  if (width <= 0 || height <= 0) return;
  Taps taps{kernel, kernelWidth, kernelHeight};
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // Wide sums: a weighted sum above 65535 must not wrap.
      unsigned long long wsum = 0, asum = 0, sum[3] = {0, 0, 0};
      forTaps(srcColour, sx + i, sy + j, taps, [&](int tx, int ty, uint32_t w) {
        // Taps outside the source alpha view are skipped like taps outside the colour source,
        // weight included.
        if (tx >= srcAlpha->width || ty >= srcAlpha->height) return;
        int a = *at(srcAlpha, tx, ty);
        const uint8_t* s = at(srcColour, tx, ty);
        wsum += w;
        asum += static_cast<unsigned long long>(w) * a;
        for (int c = 0; c < 3; ++c)
          sum[c] += static_cast<unsigned long long>(w) * static_cast<unsigned>(128 + ((a * (s[c] - 128)) >> 7));
      });
      uint8_t* d = at(dstColour, x + i, y + j);
      const uint8_t* s = at(srcColour, sx + i, sy + j);
      for (int c = 0; c < 3; ++c) d[c] = wsum ? uint8_t(sum[c] / wsum) : s[c];
      *at(dstAlpha, x + i, y + j) = wsum ? uint8_t(asum / wsum) : *at(srcAlpha, sx + i, sy + j);
    }
  }
  dstColour->ops->updateRect(dstColour, x, y, width, height);
  dstAlpha->ops->updateRect(dstAlpha, x, y, width, height);
}

// ---- reduction ----

namespace {

// Reads the format's packed value: indices 3 and 4 return the raw 16-bit word, which that index's
// halving mask averages channel by channel; the 24-bit orders give 0x00RRGGBB.
uint32_t readIndexed(QelPixmap* p, int index, int x, int y) {
  const uint8_t* a = at(p, x, y);
  uint32_t v = 0;
  switch (index) {
    case 0:
    case 5: std::memcpy(&v, a, 4); return v;
    case 1: return uint32_t(a[2]) << 16 | uint32_t(a[1]) << 8 | a[0];
    case 2: return uint32_t(a[0]) << 16 | uint32_t(a[1]) << 8 | a[2];
    default: {
      uint16_t s;
      std::memcpy(&s, a, 2);
      return s;
    }
  }
}

// Writes back exactly the packed value readIndexed gives for the same index.
void writeIndexed(QelPixmap* p, int index, int x, int y, uint32_t v) {
  uint8_t* a = at(p, x, y);
  switch (index) {
    case 0:
    case 5: std::memcpy(a, &v, 4); return;
    case 1: a[0] = uint8_t(v), a[1] = uint8_t(v >> 8), a[2] = uint8_t(v >> 16); return;
    case 2: a[0] = uint8_t(v >> 16), a[1] = uint8_t(v >> 8), a[2] = uint8_t(v); return;
    default: {
      uint16_t s = uint16_t(v);
      std::memcpy(a, &s, 2);
    }
  }
}

// Average of the 2^level square at (x, y) by halving pairs: level 1 averages the two top pixels,
// the two bottom ones, then those two results. Each level truncates, and a level-n block reads all
// 4^n pixels.
uint32_t blockAverage(QelPixmap* src, int index, uint32_t m, int x, int y, int level) {
  if (level == 0) return readIndexed(src, index, x, y);
  int h = 1 << (level - 1);
  uint32_t top = qelPixelAverage(blockAverage(src, index, m, x, y, level - 1),
                                 blockAverage(src, index, m, x + h, y, level - 1), m);
  uint32_t bottom = qelPixelAverage(blockAverage(src, index, m, x, y + h, level - 1),
                                    blockAverage(src, index, m, x + h, y + h, level - 1), m);
  return qelPixelAverage(top, bottom, m);
}

}  // namespace

QelPixmap* qelPixmapReduce(QelPixmap* dst, QelPixmap* src, int n) {
  // n is limited to 30 so the shifts by n stay inside int.
  if (!src || n < 0 || n > 30) return nullptr;
  int index = qelPixelFormatOf(src, 1);
  if (index < 0) return nullptr;
  // Output size drops any remainder: a 100 x 75 source at n = 2 gives 25 x 18.
  int w = src->width >> n, h = src->height >> n;
  if (n == 0) {
    // Pixel-format indices 0..5 share their values with the format codes of the same layout, so
    // the index goes to qelPixmapCreate directly; with n = 0 the source is plainly copied.
    QelPixmap* out = dst ? dst : qelPixmapCreate(w, h, index);
    if (out && out != src) qelPixmapBlit(out, 0, 0, src, 0, 0, w, h);
    return out;
  }
  QelPixmap* out = dst;
  if (dst) {
    // The reduced size is cut to dst; a dst whose destination format differs from the source's
    // gets a temporary pixmap in the source's format, filled here and blitted across.
    w = std::min(w, dst->width), h = std::min(h, dst->height);
    if (qelPixelFormatOf(dst, 0) != index) out = qelPixmapCreate(w, h, index);
  } else {
    out = qelPixmapCreate(w, h, index);
  }
  // Null when no output could be created; a given dst is then left untouched.
  if (!out) return nullptr;
  uint32_t m = qelPixelAverageMask(index);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) writeIndexed(out, index, i, j, blockAverage(src, index, m, i << n, j << n, n));
  out->ops->updateRect(out, 0, 0, w, h);
  // The temporary is destroyed after the blit and dst is returned; otherwise the result is dst
  // itself or a new pixmap the caller must destroy.
  if (dst && out != dst) {
    qelPixmapBlit(dst, 0, 0, out, 0, 0, w, h);
    qelPixmapDestroy(out);
    return dst;
  }
  return out;
}
