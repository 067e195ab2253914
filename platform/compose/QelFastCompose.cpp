// Fast compositor. Positions are 16.16 and summed in uint32, which equals the incremental 32-bit
// sums modulo 2^32; a wrapped position fails the ">= 0" test as a signed value. Each layer's
// pixmaps are tested again at every draw, since a Plain may change them after the layers were set.
#include "platform/compose/QelFastCompose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelBlend.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool is32(const QelPixmap* p) { return p && p->bitsPerPixel == 32 && p->pixelStep == 4; }
bool is8(const QelPixmap* p) { return p && p->bitsPerPixel == 8 && p->pixelStep == 1; }

bool intersect(int* x0, int* y0, int* x1, int* y1, int bx0, int by0, int bx1, int by1) {
  *x0 = std::max(*x0, bx0), *y0 = std::max(*y0, by0), *x1 = std::min(*x1, bx1), *y1 = std::min(*y1, by1);
  return *x0 < *x1 && *y0 < *y1;
}

inline int blendChannel(int s, int d, int w) {
  int v = d + (((s - d) * w) >> 7);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Bilinear sample of the 2x2 block at p0 (row below at p0 + stride) as b, g, r and the top byte in
// 16-bit lanes; the alpha plane is interpolated apart with the same weights. Exact: every
// product is at most 255 * 256 and the four weights sum to 256, so no lane exceeds 65280.
#if defined(__SSE2__)
inline __m128i sample(const uint8_t* p0, ptrdiff_t stride, int w00, int w10, int w01, int w11) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t top, bottom;
  std::memcpy(&top, p0, 8);
  std::memcpy(&bottom, p0 + stride, 8);
  __m128i t = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(top)), zero);
  __m128i b = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(bottom)), zero);
  __m128i wt = _mm_unpacklo_epi64(_mm_set1_epi16(short(w00)), _mm_set1_epi16(short(w10)));
  __m128i wb = _mm_unpacklo_epi64(_mm_set1_epi16(short(w01)), _mm_set1_epi16(short(w11)));
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(t, wt), _mm_mullo_epi16(b, wb));
  sum = _mm_add_epi16(sum, _mm_unpackhi_epi64(sum, sum));
  return _mm_srli_epi16(sum, 8);
}
#endif

}  // namespace

int qelComposeCanFastDraw(const QelPixmap* pixmap, const QelPixmap* alpha) {
  return is32(pixmap) && (!alpha || is8(alpha)) ? 1 : 0;
}

QelAffineStep qelComposeStepOf(int angle, int zoomX, int zoomY) {
  double t = (angle * M_PI) * (1.0 / 180);
  int zx = zoomX ? 6553600 / zoomX : 0, zy = zoomY ? 6553600 / zoomY : 0;
  double c = std::cos(t), s = std::sin(t);
  QelAffineStep st;
  st.columnX = static_cast<int32_t>(zx * c);
  st.columnY = static_cast<int32_t>(zy * s);
  st.rowX = static_cast<int32_t>(-zx * s);
  st.rowY = static_cast<int32_t>(zy * c);
  return st;
}

int qelComposeFastDraw(QelCompositor* c, int x, int y, int width, int height) {
  if (!c || !c->layers || !c->target) return -1;
  if (!qelCompositorClip(c->target, &x, &y, &width, &height)) return -1;
  for (int top = y; top < y + height; top += c->bandRows) {
    int rows = std::min(c->bandRows, y + height - top);
    qelComposeFastBand(c->target, c->layers, x, top, width, rows);
    c->target->ops->updateRect(c->target, x, top, width, rows);
  }
  return 0;
}

void qelComposeFastBand(QelPixmap* target, QelCompositorLayers* layers, int x, int y, int width, int height) {
  if (!is32(target)) return;
  for (int i = layers->count - 1; i >= 0; --i) {
    QelObject* o = layers->entries[i].object;
    if (!o) continue;
    QelPlain* p = qelPlainOf(o);
    QelPixmap* colour = p->colour;
    bool useAlpha = p->alpha && !(p->flags & QEL_PLAIN_IGNORE_ALPHA);
    if (!is32(colour) || (useAlpha && !is8(p->alpha)) || p->opacity <= 0) continue;
    // The drawable area is the part both pixmaps cover.
    int w = colour->width, h = colour->height;
    if (useAlpha) w = std::min(w, p->alpha->width), h = std::min(h, p->alpha->height);
    int x0 = x, y0 = y, x1 = x + width, y1 = y + height;
    if (p->angle != 0 || p->zoomX != 100 || p->zoomY != 100) {
      int bx = o->x + p->boundsX, by = o->y + p->boundsY;
      if (!intersect(&x0, &y0, &x1, &y1, bx, by, bx + p->boundsWidth, by + p->boundsHeight)) continue;
      QelAffineStep st = qelComposeStepOf(p->angle, p->zoomX, p->zoomY);
      qelComposeTransformed(target, p, x0, y0, x1 - x0, y1 - y0, &st);
      continue;
    }
    if (!intersect(&x0, &y0, &x1, &y1, o->x, o->y, o->x + w, o->y + h)) continue;
    int variant = (useAlpha ? 0 : 2) + (p->opacity >= 128 ? 1 : 0);
    int aw = x1 - x0, ah = y1 - y0;
    const uint8_t* src = colour->data + static_cast<ptrdiff_t>(y0 - o->y) * colour->stride + (x0 - o->x) * 4;
    const uint8_t* alpha =
        useAlpha ? p->alpha->data + static_cast<ptrdiff_t>(y0 - o->y) * p->alpha->stride + (x0 - o->x) : nullptr;
    uint8_t* dst = target->data + static_cast<ptrdiff_t>(y0) * target->stride + x0 * 4;
    qelBlendRowOps[variant * QEL_BLEND_MODE_COUNT + p->blendMode](
        src, alpha, dst, colour->stride - 4 * aw, useAlpha ? p->alpha->stride - aw : 0, target->stride - 4 * aw, aw, ah,
        std::min(p->opacity, 128));
  }
}

void qelComposeTransformed(QelPixmap* target, QelPlain* p, int x, int y, int width, int height,
                           const QelAffineStep* st) {
  QelPixmap* colour = p->colour;
  bool useAlpha = p->alpha && !(p->flags & QEL_PLAIN_IGNORE_ALPHA);
  int W = colour->width, H = colour->height;
  if (useAlpha) W = std::min(W, p->alpha->width), H = std::min(H, p->alpha->height);
  int tx = qelPlainResolveOrigin(p->originX, colour->width, true);
  int ty = qelPlainResolveOrigin(p->originY, colour->height, false);
  uint32_t hx = uint32_t(p->base.x + tx - x), hy = uint32_t(p->base.y + ty - y);
  uint32_t cx = uint32_t(st->columnX), cy = uint32_t(st->columnY), rx = uint32_t(st->rowX), ry = uint32_t(st->rowY);
  uint32_t rowSx = (uint32_t(tx) << 16) - hx * cx - hy * rx;
  uint32_t rowSy = (uint32_t(ty) << 16) - hx * cy - hy * ry;
  const int opacity = std::min(p->opacity, 128), mode = p->blendMode;
  const uint8_t* cdata = colour->data;
  const ptrdiff_t cstride = colour->stride;
  const uint8_t* adata = useAlpha ? p->alpha->data : nullptr;
  const ptrdiff_t astride = useAlpha ? p->alpha->stride : 0;
  const uint32_t limitX = uint32_t(W - 1), limitY = uint32_t(H - 1);
  // Tiles of 64 columns keep a rotated walk's source rows in cache; positions are computed
  // directly (start + k * step modulo 2^32), which equals the running sums.
  constexpr int kTile = 64;
  for (int i0 = 0; i0 < width; i0 += kTile) {
  const int i1 = std::min(width, i0 + kTile);
  for (int j = 0; j < height; ++j) {
    uint8_t* drow = target->data + static_cast<ptrdiff_t>(y + j) * target->stride + static_cast<ptrdiff_t>(x) * 4;
    uint32_t sx = rowSx + uint32_t(j) * rx + uint32_t(i0) * cx, sy = rowSy + uint32_t(j) * ry + uint32_t(i0) * cy;
    for (int i = i0; i < i1; ++i, sx += cx, sy += cy) {
      if (int32_t(sx) < 0 || int32_t(sy) < 0) continue;
      uint32_t ix = sx >> 16, iy = sy >> 16;
      if (ix >= limitX || iy >= limitY) continue;
      int fx = (sx >> 8) & 255, fy = (sy >> 8) & 255, D = (fx * fy) >> 8;
      int w00 = 256 - fx - fy + D, w10 = fx - D, w01 = fy - D, w11 = D;
      const uint8_t* p0 = cdata + static_cast<ptrdiff_t>(iy) * cstride + static_cast<ptrdiff_t>(ix) * 4;
      const uint8_t* a0 = adata ? adata + static_cast<ptrdiff_t>(iy) * astride + ix : nullptr;
      uint8_t* d = drow + 4 * i;
#if defined(__SSE2__)
      int w = opacity;
      if (a0) {
        // The alpha first: transparent samples skip the colour work.
        int a = (a0[0] * w00 + a0[1] * w10 + a0[astride] * w01 + a0[astride + 1] * w11) >> 8;
        w = (opacity * a) >> 7;
        if (w == 0) continue;
      }
      __m128i smp = sample(p0, cstride, w00, w10, w01, w11);
      if (mode == 0) {
        const __m128i zero = _mm_setzero_si128();
        __m128i dv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(qelbpix::load32(d))), zero);
        __m128i wv = _mm_set_epi16(0, 0, 0, 0, 0, short(w), short(w), short(w));
        __m128i r = _mm_add_epi16(dv, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(smp, dv), wv), 7));
        qelbpix::store32(d, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, zero))));
        continue;
      }
      uint32_t sv = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(smp, smp))) & 0xFFFFFF;
      qelbpix::store32(d, qelBlendPixelOps[mode](sv, qelbpix::load32(d), w));
#else
      const uint8_t* p1 = p0 + cstride;
      int w = opacity;
      if (a0) {
        int a = (a0[0] * w00 + a0[1] * w10 + a0[astride] * w01 + a0[astride + 1] * w11) >> 8;
        w = (opacity * a) >> 7;
        if (w == 0) continue;
      }
      int sb = (p0[0] * w00 + p0[4] * w10 + p1[0] * w01 + p1[4] * w11) >> 8;
      int sg = (p0[1] * w00 + p0[5] * w10 + p1[1] * w01 + p1[5] * w11) >> 8;
      int sr = (p0[2] * w00 + p0[6] * w10 + p1[2] * w01 + p1[6] * w11) >> 8;
      if (mode == 0) {
        d[0] = uint8_t(blendChannel(sb, d[0], w));
        d[1] = uint8_t(blendChannel(sg, d[1], w));
        d[2] = uint8_t(blendChannel(sr, d[2], w));
      } else {
        uint32_t dv = qelbpix::load32(d);
        qelbpix::store32(d, qelBlendPixelOps[mode](uint32_t(sr) << 16 | uint32_t(sg) << 8 | uint32_t(sb), dv, w));
      }
#endif
    }
  }
  }
}
