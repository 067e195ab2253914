// Fast compositor. Positions are 16.16 and summed in uint32, which equals the incremental 32-bit
// sums modulo 2^32; a wrapped position fails the ">= 0" test as a signed value. Each layer's
// pixmaps are tested again at every draw, since a Plain may change them after the layers were set.
#include "platform/compose/QelFastCompose.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelBlend.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"
#include "platform/compose/compose_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>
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

// What one layer's walk over target pixels needs: the source planes, the 16.16 column step,
// the last columns and rows that may start a sample, the opacity and the blend mode.
struct Walk {
  const uint8_t* colour;
  ptrdiff_t colourStride;
  const uint8_t* alpha;   // null: no alpha plane
  ptrdiff_t alphaStride;
  uint32_t stepX, stepY;
  uint32_t limitX, limitY;
  int opacity, mode;
};

// Draws target pixels [i0, i1) of the row at drow, the first one sampling source position (sx, sy).
using WalkFn = void (*)(const Walk& k, uint8_t* drow, int i0, int i1, uint32_t sx, uint32_t sy);

// The alpha of a sample times the opacity, or the opacity alone without an alpha plane.
inline int sampleWeight(const Walk& k, uint32_t ix, uint32_t iy, int w00, int w10, int w01, int w11) {
  if (!k.alpha) return k.opacity;
  const uint8_t* a0 = k.alpha + static_cast<ptrdiff_t>(iy) * k.alphaStride + ix;
  const uint8_t* a1 = a0 + k.alphaStride;
  int a = (a0[0] * w00 + a0[1] * w10 + a1[0] * w01 + a1[1] * w11) >> 8;
  return (k.opacity * a) >> 7;
}

// Bilinear weights of the 2x2 block at a position; false when no block starts there.
inline bool weightsAt(const Walk& k, uint32_t sx, uint32_t sy, uint32_t& ix, uint32_t& iy, int (&w)[4]) {
  if (int32_t(sx) < 0 || int32_t(sy) < 0) return false;
  ix = sx >> 16, iy = sy >> 16;
  if (ix >= k.limitX || iy >= k.limitY) return false;
  int fx = (sx >> 8) & 255, fy = (sy >> 8) & 255, D = (fx * fy) >> 8;
  w[0] = 256 - fx - fy + D, w[1] = fx - D, w[2] = fy - D, w[3] = D;
  return true;
}

void walkPortable(const Walk& k, uint8_t* drow, int i0, int i1, uint32_t sx, uint32_t sy) {
  for (int i = i0; i < i1; ++i, sx += k.stepX, sy += k.stepY) {
    uint32_t ix, iy;
    int v[4];
    if (!weightsAt(k, sx, sy, ix, iy, v)) continue;
    int w = sampleWeight(k, ix, iy, v[0], v[1], v[2], v[3]);
    if (w == 0) continue;
    const uint8_t* p0 = k.colour + static_cast<ptrdiff_t>(iy) * k.colourStride + static_cast<ptrdiff_t>(ix) * 4;
    const uint8_t* p1 = p0 + k.colourStride;
    int sb = (p0[0] * v[0] + p0[4] * v[1] + p1[0] * v[2] + p1[4] * v[3]) >> 8;
    int sg = (p0[1] * v[0] + p0[5] * v[1] + p1[1] * v[2] + p1[5] * v[3]) >> 8;
    int sr = (p0[2] * v[0] + p0[6] * v[1] + p1[2] * v[2] + p1[6] * v[3]) >> 8;
    uint8_t* d = drow + 4 * i;
    if (k.mode == 0) {
      d[0] = uint8_t(blendChannel(sb, d[0], w));
      d[1] = uint8_t(blendChannel(sg, d[1], w));
      d[2] = uint8_t(blendChannel(sr, d[2], w));
    } else {
      uint32_t dv = qelbpix::load32(d);
      qelbpix::store32(d, qelBlendPixelOps[k.mode](uint32_t(sr) << 16 | uint32_t(sg) << 8 | uint32_t(sb), dv, w));
    }
  }
}

#if defined(__x86_64__)
// Bilinear sample of the 2x2 block at p0 (row below at p0 + stride) as b, g, r and the top byte in
// 16-bit lanes. Exact: every product is at most 255 * 256 and the four weights sum to 256, so no
// lane exceeds 65280.
inline __m128i sample(const uint8_t* p0, ptrdiff_t stride, const int (&v)[4]) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t top, bottom;
  std::memcpy(&top, p0, 8);
  std::memcpy(&bottom, p0 + stride, 8);
  __m128i t = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(top)), zero);
  __m128i b = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(bottom)), zero);
  __m128i wt = _mm_unpacklo_epi64(_mm_set1_epi16(short(v[0])), _mm_set1_epi16(short(v[1])));
  __m128i wb = _mm_unpacklo_epi64(_mm_set1_epi16(short(v[2])), _mm_set1_epi16(short(v[3])));
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(t, wt), _mm_mullo_epi16(b, wb));
  sum = _mm_add_epi16(sum, _mm_unpackhi_epi64(sum, sum));
  return _mm_srli_epi16(sum, 8);
}

void walkSse2(const Walk& k, uint8_t* drow, int i0, int i1, uint32_t sx, uint32_t sy) {
  const __m128i zero = _mm_setzero_si128();
  for (int i = i0; i < i1; ++i, sx += k.stepX, sy += k.stepY) {
    uint32_t ix, iy;
    int v[4];
    if (!weightsAt(k, sx, sy, ix, iy, v)) continue;
    // The alpha first: transparent samples skip the colour work.
    int w = sampleWeight(k, ix, iy, v[0], v[1], v[2], v[3]);
    if (w == 0) continue;
    if (w > 128) {   // alpha above the 0..128 scale leaves the 16-bit lanes
      walkPortable(k, drow, i, i + 1, sx, sy);
      continue;
    }
    const uint8_t* p0 = k.colour + static_cast<ptrdiff_t>(iy) * k.colourStride + static_cast<ptrdiff_t>(ix) * 4;
    __m128i smp = sample(p0, k.colourStride, v);
    uint8_t* d = drow + 4 * i;
    if (k.mode == 0) {
      __m128i dv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(qelbpix::load32(d))), zero);
      __m128i wv = _mm_set_epi16(0, 0, 0, 0, 0, short(w), short(w), short(w));
      __m128i r = _mm_add_epi16(dv, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(smp, dv), wv), 7));
      qelbpix::store32(d, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, zero))));
      continue;
    }
    uint32_t sv = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(smp, smp))) & 0xFFFFFF;
    qelbpix::store32(d, qelBlendPixelOps[k.mode](sv, qelbpix::load32(d), w));
  }
}

#define QEL_AVX2 __attribute__((target("avx2")))

// The weighted sum of four texels' channel pairs (bytes 0 and 2 of each lane) over 256, as the
// low bytes of the lane's two 16-bit halves.
QEL_AVX2 inline __m256i weighPairs(__m256i t0, __m256i t1, __m256i b0, __m256i b1, __m256i v00, __m256i v10,
                                   __m256i v01, __m256i v11) {
  const __m256i pairMask = _mm256_set1_epi32(0x00FF00FF);
  __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(t0, pairMask), v00),
                                 _mm256_mullo_epi16(_mm256_and_si256(t1, pairMask), v10));
  sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(_mm256_and_si256(b0, pairMask), v01));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_mullo_epi16(_mm256_and_si256(b1, pairMask), v11)), 8);
}

// The two alpha bytes at a0 as one 16-bit value, the left one low.
inline int pairAt(const uint8_t* a0, int32_t at) {
  uint16_t v;
  std::memcpy(&v, a0 + at, 2);
  return v;
}

// The 2 x 2 block at an offset: its top pair, then its bottom pair.
inline __m128i blockAt(const uint8_t* colour, ptrdiff_t stride, int32_t at) {
  __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colour + at));
  return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(v), reinterpret_cast<const double*>(colour + at + stride)));
}

// The blocks at two offsets as the two 128-bit halves.
QEL_AVX2 inline __m256i blockPair(const uint8_t* colour, ptrdiff_t stride, int32_t first, int32_t second) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(blockAt(colour, stride, first)), blockAt(colour, stride, second), 1);
}

// Eight target pixels per step. Positions are lanes of start + j * step. The texels are read by
// plain loads (the gather instructions are slower on the processors we run on): each pixel's top
// and bottom pairs fill one 128-bit half, and a 4 x 4 transpose turns four such vectors into the
// first, second, third and fourth texel of the eight pixels. Blue and red, and green and the top
// byte, are then 16-bit pairs of one 32-bit lane, so one 16-bit multiply weighs two channels.
// Pixels that draw nothing read the block at offset 0, which every plane of 2 x 2 pixels has.
QEL_AVX2 void walkAvx2(const Walk& k, uint8_t* drow, int i0, int i1, uint32_t sx, uint32_t sy) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i stepX = _mm256_mullo_epi32(lane, _mm256_set1_epi32(int(k.stepX)));
  const __m256i stepY = _mm256_mullo_epi32(lane, _mm256_set1_epi32(int(k.stepY)));
  const __m256i limitX = _mm256_set1_epi32(int(k.limitX)), limitY = _mm256_set1_epi32(int(k.limitY));
  const __m256i byteMask = _mm256_set1_epi32(0xFF), pairMask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i both = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4, 5, 8,
                                        9, 8, 9, 12, 13, 12, 13);
  const __m256i colourStride = _mm256_set1_epi32(int(k.colourStride));
  const __m256i alphaStride = _mm256_set1_epi32(int(k.alphaStride));
  const __m256i opacity = _mm256_set1_epi32(k.opacity);
  const __m256i greenOnly = _mm256_set1_epi32(0xFFFF);
  const uint8_t* colour = k.colour;
  const uint8_t* alpha = k.alpha;
  const uint8_t* alphaBelow = k.alpha + k.alphaStride;
  int i = i0;
  for (; i + 8 <= i1; i += 8, sx += 8 * k.stepX, sy += 8 * k.stepY) {
    const __m256i px = _mm256_add_epi32(_mm256_set1_epi32(int(sx)), stepX);
    const __m256i py = _mm256_add_epi32(_mm256_set1_epi32(int(sy)), stepY);
    const __m256i ix = _mm256_srli_epi32(px, 16), iy = _mm256_srli_epi32(py, 16);
    // Below zero, a position's sign makes ix or iy large as unsigned and negative as signed: the
    // sign test and the signed limit test together are the unsigned one.
    __m256i draw = _mm256_andnot_si256(_mm256_srai_epi32(_mm256_or_si256(px, py), 31),
                                       _mm256_and_si256(_mm256_cmpgt_epi32(limitX, ix), _mm256_cmpgt_epi32(limitY, iy)));
    if (_mm256_testz_si256(draw, draw)) continue;
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask);
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(py, 8), byteMask);
    const __m256i d11 = _mm256_srli_epi32(_mm256_mullo_epi16(fx, fy), 8);
    const __m256i w10 = _mm256_sub_epi32(fx, d11), w01 = _mm256_sub_epi32(fy, d11);
    const __m256i w00 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), fx), w01);
    __m256i w = opacity;
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                       _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(iy, colourStride), _mm256_slli_epi32(ix, 2)), draw));
    if (alpha) {
      alignas(32) int32_t aat[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(aat),
                         _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(iy, alphaStride), ix), draw));
      // Words (a00, a10) and (a01, a11) of each pixel, weighed by one multiply-add each.
      __m128i top = _mm_setzero_si128(), bottom = _mm_setzero_si128();
      top = _mm_insert_epi16(top, pairAt(alpha, aat[0]), 0);
      top = _mm_insert_epi16(top, pairAt(alpha, aat[1]), 1);
      top = _mm_insert_epi16(top, pairAt(alpha, aat[2]), 2);
      top = _mm_insert_epi16(top, pairAt(alpha, aat[3]), 3);
      top = _mm_insert_epi16(top, pairAt(alpha, aat[4]), 4);
      top = _mm_insert_epi16(top, pairAt(alpha, aat[5]), 5);
      top = _mm_insert_epi16(top, pairAt(alpha, aat[6]), 6);
      top = _mm_insert_epi16(top, pairAt(alpha, aat[7]), 7);
      bottom = _mm_insert_epi16(bottom, pairAt(alphaBelow, aat[0]), 0);
      bottom = _mm_insert_epi16(bottom, pairAt(alphaBelow, aat[1]), 1);
      bottom = _mm_insert_epi16(bottom, pairAt(alphaBelow, aat[2]), 2);
      bottom = _mm_insert_epi16(bottom, pairAt(alphaBelow, aat[3]), 3);
      bottom = _mm_insert_epi16(bottom, pairAt(alphaBelow, aat[4]), 4);
      bottom = _mm_insert_epi16(bottom, pairAt(alphaBelow, aat[5]), 5);
      bottom = _mm_insert_epi16(bottom, pairAt(alphaBelow, aat[6]), 6);
      bottom = _mm_insert_epi16(bottom, pairAt(alphaBelow, aat[7]), 7);
      const __m256i a = _mm256_srli_epi32(
          _mm256_add_epi32(_mm256_madd_epi16(_mm256_cvtepu8_epi16(top), _mm256_or_si256(w00, _mm256_slli_epi32(w10, 16))),
                           _mm256_madd_epi16(_mm256_cvtepu8_epi16(bottom), _mm256_or_si256(w01, _mm256_slli_epi32(d11, 16)))),
          8);
      w = _mm256_srli_epi32(_mm256_mullo_epi32(a, opacity), 7);
      draw = _mm256_andnot_si256(_mm256_cmpeq_epi32(w, _mm256_setzero_si256()), draw);
      if (_mm256_testz_si256(draw, draw)) continue;
      if (!_mm256_testz_si256(_mm256_cmpgt_epi32(w, _mm256_set1_epi32(128)), draw)) {
        _mm256_zeroupper();   // see the row spans: the baseline code must not find dirty upper halves
        walkSse2(k, drow, i, i + 8, sx, sy);   // alpha above the 0..128 scale
        continue;
      }
    }
    __m256i q0 = blockPair(colour, k.colourStride, at[0], at[4]), q1 = blockPair(colour, k.colourStride, at[1], at[5]);
    __m256i q2 = blockPair(colour, k.colourStride, at[2], at[6]), q3 = blockPair(colour, k.colourStride, at[3], at[7]);
    const __m256i u0 = _mm256_unpacklo_epi32(q0, q1), u1 = _mm256_unpackhi_epi32(q0, q1);
    const __m256i u2 = _mm256_unpacklo_epi32(q2, q3), u3 = _mm256_unpackhi_epi32(q2, q3);
    const __m256i t0 = _mm256_unpacklo_epi64(u0, u2), t1 = _mm256_unpackhi_epi64(u0, u2);
    const __m256i b0 = _mm256_unpacklo_epi64(u1, u3), b1 = _mm256_unpackhi_epi64(u1, u3);
    const __m256i v00 = _mm256_shuffle_epi8(w00, both), v10 = _mm256_shuffle_epi8(w10, both);
    const __m256i v01 = _mm256_shuffle_epi8(w01, both), v11 = _mm256_shuffle_epi8(d11, both);
    const __m256i sBR = weighPairs(t0, t1, b0, b1, v00, v10, v01, v11);
    const __m256i sGA = weighPairs(_mm256_srli_epi32(t0, 8), _mm256_srli_epi32(t1, 8), _mm256_srli_epi32(b0, 8),
                                   _mm256_srli_epi32(b1, 8), v00, v10, v01, v11);
    uint8_t* d = drow + 4 * i;
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    if (k.mode == 0) {
      const __m256i wBR = _mm256_shuffle_epi8(w, both), wG = _mm256_and_si256(wBR, greenOnly);
      const __m256i dBR = _mm256_and_si256(dv, pairMask), dGA = _mm256_and_si256(_mm256_srli_epi32(dv, 8), pairMask);
      const __m256i rBR = _mm256_add_epi16(dBR, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sBR, dBR), wBR), 7));
      const __m256i rGA = _mm256_add_epi16(dGA, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sGA, dGA), wG), 7));
      const __m256i r = _mm256_or_si256(rBR, _mm256_slli_epi16(rGA, 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_blendv_epi8(dv, r, draw));
      continue;
    }
    alignas(32) uint32_t sv[8], wv[8], dm[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sv),
                       _mm256_and_si256(_mm256_or_si256(sBR, _mm256_slli_epi16(sGA, 8)), _mm256_set1_epi32(0xFFFFFF)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wv), w);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dm), draw);
    _mm256_zeroupper();
    for (int j = 0; j < 8; ++j)
      if (dm[j]) qelbpix::store32(d + 4 * j, qelBlendPixelOps[k.mode](sv[j], qelbpix::load32(d + 4 * j), int(wv[j])));
  }
  _mm256_zeroupper();
  walkSse2(k, drow, i, i1, sx, sy);
}
#endif

#if defined(__x86_64__)
constexpr WalkFn walkNarrow = walkSse2;
#else
constexpr WalkFn walkNarrow = walkPortable;
#endif

// Chosen at module start (or by a test); relaxed, since the choice changes no pixel.
std::atomic<WalkFn> gWalk{walkPortable};
std::atomic<int> gWalkWidth{0};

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
  if (W < 2 || H < 2) return;   // the last column and row never start a sample
  int tx = qelPlainResolveOrigin(p->originX, colour->width, true);
  int ty = qelPlainResolveOrigin(p->originY, colour->height, false);
  uint32_t hx = uint32_t(p->base.x + tx - x), hy = uint32_t(p->base.y + ty - y);
  uint32_t cx = uint32_t(st->columnX), cy = uint32_t(st->columnY), rx = uint32_t(st->rowX), ry = uint32_t(st->rowY);
  uint32_t rowSx = (uint32_t(tx) << 16) - hx * cx - hy * rx;
  uint32_t rowSy = (uint32_t(ty) << 16) - hx * cy - hy * ry;
  const Walk k = {colour->data, colour->stride, useAlpha ? p->alpha->data : nullptr, useAlpha ? p->alpha->stride : 0,
                  cx, cy, uint32_t(W - 1), uint32_t(H - 1), std::min(p->opacity, 128), p->blendMode};
  // The vector walk computes offsets in 32-bit lanes.
  WalkFn walk = gWalk.load(std::memory_order_relaxed);
  const int64_t colourBytes = int64_t(H) * colour->stride, alphaBytes = useAlpha ? int64_t(H) * p->alpha->stride : 0;
  if (gWalkWidth.load(std::memory_order_relaxed) > 16 && std::max(colourBytes, alphaBytes) > INT32_MAX) walk = walkNarrow;
  // Tiles of 64 columns keep a rotated walk's source rows in cache; positions are computed
  // directly (start + k * step modulo 2^32), which equals the running sums.
  constexpr int kTile = 64;
  for (int i0 = 0; i0 < width; i0 += kTile) {
    const int i1 = std::min(width, i0 + kTile);
    for (int j = 0; j < height; ++j) {
      uint8_t* drow = target->data + static_cast<ptrdiff_t>(y + j) * target->stride + static_cast<ptrdiff_t>(x) * 4;
      walk(k, drow, i0, i1, rowSx + uint32_t(j) * rx + uint32_t(i0) * cx, rowSy + uint32_t(j) * ry + uint32_t(i0) * cy);
    }
  }
}

void qelComposeUseBilinearUpTo(int width) {
  WalkFn walk = walkPortable;
#if defined(__x86_64__)
  if (width >= 32) walk = walkAvx2, width = 32;
  else if (width >= 16) walk = walkSse2;
#endif
  gWalkWidth.store(width, std::memory_order_relaxed);
  gWalk.store(walk, std::memory_order_relaxed);
}
