// Blend modes. Every weighted step is d + ((T - d) * w >> 7) with an arithmetic shift, so negative
// products floor. The soft-light table is computed in double precision in the literal order
// d * (1.0 / 255), 2 * (1 - s * (1.0 / 255)), which this build keeps free of fused multiply-add.
#include "platform/compose/QelBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/blit/QelBpix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint8_t qelBlendTables[8][65536];
uint8_t qelBlendMmxTables[6][65536];
QelBlendPixelFn qelBlendPixelOps[QEL_BLEND_MODE_COUNT];
QelBlendRowFn qelBlendRowOps[4 * QEL_BLEND_MODE_COUNT];

namespace {

enum { T_OVERLAY, T_BURN, T_SCREEN, T_DODGE, T_SOFT, T_MULTIPLY, T_EXCLUSION, T_HARD };

int ch(uint32_t v, int s) { return int(v >> s) & 0xFF; }
int weigh(int t, int d, int w) { return d + (((t - d) * w) >> 7); }
int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Applies f(s, d) -> channel to the three channels; the top byte stays the destination's.
template <typename F>
uint32_t perChannel(uint32_t s, uint32_t d, F f) {
  uint32_t out = d & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) out |= uint32_t(f(ch(s, sh), ch(d, sh)) & 0xFF) << sh;
  return out;
}

template <int Table, bool Clamp>
uint32_t tableMode(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) {
    int v = weigh(qelBlendTables[Table][dc * 256 + sc], dc, w);
    return Clamp ? clamp255(v) : v;
  });
}

template <bool Clamp>
uint32_t pNormal(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) { int v = weigh(sc, dc, w); return Clamp ? clamp255(v) : v; });
}
uint32_t pAdd(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) { return std::min(255, dc + ((sc * w) >> 7)); });
}
uint32_t pSubtract(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) { return std::max(0, dc - ((sc * w) >> 7)); });
}
template <bool Clamp>
uint32_t pLighten(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) { int v = weigh(std::max(sc, dc), dc, w); return Clamp ? clamp255(v) : v; });
}
template <bool Clamp>
uint32_t pDarken(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) { int v = weigh(std::min(sc, dc), dc, w); return Clamp ? clamp255(v) : v; });
}
template <bool Clamp>
uint32_t pDifference(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) { int v = weigh(std::abs(dc - sc), dc, w); return Clamp ? clamp255(v) : v; });
}
uint32_t pMonochrome(uint32_t s, uint32_t d, int w) {
  int l = (307 * ch(d, 16) + 604 * ch(d, 8) + 113 * ch(d, 0)) >> 10;
  return perChannel(s, d, [w, l](int sc, int dc) { return dc + (((sc * l - 256 * dc) * w) >> 15); });
}

uint32_t mMultiply(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) { return clamp255(weigh((sc * dc) >> 8, dc, w)); });
}
uint32_t mScreen(uint32_t s, uint32_t d, int w) {
  return perChannel(s, d, [w](int sc, int dc) { return clamp255(dc + (((sc - ((sc * dc) >> 8)) * w) >> 7)); });
}
uint32_t mMonochrome(uint32_t s, uint32_t d, int w) {
  int l = (77 * ch(d, 16) + 151 * ch(d, 8) + 28 * ch(d, 0)) >> 8;
  return perChannel(s, d, [w, l](int sc, int dc) { return clamp255(weigh((sc * l) >> 8, dc, w)); });
}

const QelBlendPixelFn kPlain[QEL_BLEND_MODE_COUNT] = {
    pNormal<false>, pAdd, pSubtract, tableMode<T_MULTIPLY, false>, tableMode<T_SCREEN, false>,
    tableMode<T_OVERLAY, false>, tableMode<T_HARD, false>, tableMode<T_SOFT, false>, tableMode<T_DODGE, false>,
    tableMode<T_BURN, false>, pLighten<false>, pDarken<false>, pDifference<false>, tableMode<T_EXCLUSION, false>,
    pMonochrome};
const QelBlendPixelFn kMmx[QEL_BLEND_MODE_COUNT] = {
    pNormal<true>, pAdd, pSubtract, mMultiply, mScreen, tableMode<T_OVERLAY, true>, tableMode<T_HARD, true>,
    tableMode<T_SOFT, true>, tableMode<T_DODGE, true>, tableMode<T_BURN, true>, pLighten<false>, pDarken<false>,
    pDifference<false>, tableMode<T_EXCLUSION, true>, mMonochrome};

// ---- row functions ----

inline int rowWeight(int variant, int a, int opacity) {
  switch (variant) {
    case 0: return (opacity * a) >> 7;
    case 1: return a;
    case 2: return opacity;
    default: return 128;
  }
}

template <int Variant, int Mode>
void rowGeneric(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, ptrdiff_t srcSkip, ptrdiff_t alphaSkip,
                ptrdiff_t dstSkip, int width, int height, int opacity) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int w = rowWeight(Variant, Variant <= 1 ? alpha[x] : 0, opacity);
      if (w == 0) continue;   // every mode leaves the destination as it is at weight 0
      uint32_t s = qelbpix::load32(src + 4 * x), d = qelbpix::load32(dst + 4 * x);
      qelbpix::store32(dst + 4 * x, kMmx[Mode](s, d, w));
    }
    src += 4 * ptrdiff_t(width) + srcSkip;
    dst += 4 * ptrdiff_t(width) + dstSkip;
    if (Variant <= 1) alpha += width + alphaSkip;
  }
}

#if defined(__SSE2__)
// NORMAL in 16-bit lanes: d + ((s - d) * w >> 7) with w zero in the top-byte lane, so the
// destination's top byte is kept. Exact: (s - d) * w stays within +-32640.
inline __m128i normal2(__m128i s8, __m128i d8, __m128i w, __m128i zero) {
  __m128i s = _mm_unpacklo_epi8(s8, zero), d = _mm_unpacklo_epi8(d8, zero);
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), w), 7));
}
inline __m128i normal2hi(__m128i s8, __m128i d8, __m128i w, __m128i zero) {
  __m128i s = _mm_unpackhi_epi8(s8, zero), d = _mm_unpackhi_epi8(d8, zero);
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), w), 7));
}

template <int Variant>
void rowNormal(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, ptrdiff_t srcSkip, ptrdiff_t alphaSkip,
               ptrdiff_t dstSkip, int width, int height, int opacity) {
  if (Variant == 3) {
    for (int y = 0; y < height; ++y) {
      std::memmove(dst, src, 4 * size_t(width));
      src += 4 * ptrdiff_t(width) + srcSkip;
      dst += 4 * ptrdiff_t(width) + dstSkip;
    }
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i op = _mm_set1_epi16(short(opacity));
  for (int y = 0; y < height; ++y) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      __m128i w;
      if (Variant == 2) {
        w = op;
      } else {
        uint32_t a4 = qelbpix::load32(alpha + x);
        if (a4 == 0) continue;
        if (Variant == 1 && a4 == 0x80808080u) {
          std::memcpy(dst + 4 * x, src + 4 * x, 16);
          continue;
        }
        w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a4)), zero);
        if (Variant == 0) w = _mm_srli_epi16(_mm_mullo_epi16(w, op), 7);
      }
      __m128i ww = _mm_unpacklo_epi16(w, w);   // w0 w0 w1 w1 w2 w2 w3 w3
      __m128i wlo = _mm_and_si128(_mm_unpacklo_epi32(ww, ww), colourLanes);
      __m128i whi = _mm_and_si128(_mm_unpackhi_epi32(ww, ww), colourLanes);
      __m128i s8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
      __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * x));
      __m128i r = _mm_packus_epi16(normal2(s8, d8, wlo, zero), normal2hi(s8, d8, whi, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), r);
    }
    for (; x < width; ++x) {
      int w = rowWeight(Variant, Variant <= 1 ? alpha[x] : 0, opacity);
      if (w == 0) continue;
      qelbpix::store32(dst + 4 * x, pNormal<true>(qelbpix::load32(src + 4 * x), qelbpix::load32(dst + 4 * x), w));
    }
    src += 4 * ptrdiff_t(width) + srcSkip;
    dst += 4 * ptrdiff_t(width) + dstSkip;
    if (Variant <= 1) alpha += width + alphaSkip;
  }
}
#else
template <int Variant>
void rowNormal(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, ptrdiff_t srcSkip, ptrdiff_t alphaSkip,
               ptrdiff_t dstSkip, int width, int height, int opacity) {
  rowGeneric<Variant, 0>(src, alpha, dst, srcSkip, alphaSkip, dstSkip, width, height, opacity);
}
#endif

template <int Variant, int... Modes>
void fillRows(std::integer_sequence<int, Modes...>) {
  ((qelBlendRowOps[Variant * QEL_BLEND_MODE_COUNT + Modes] = rowGeneric<Variant, Modes>), ...);
  qelBlendRowOps[Variant * QEL_BLEND_MODE_COUNT] = rowNormal<Variant>;
}

// One channel pair of every table; x is the destination channel d, y the source channel s.
void tableValues(int d, int s, uint8_t out[8]) {
  int ds2 = 2 * d * s / 255;
  out[T_MULTIPLY] = uint8_t(d * s / 255);
  out[T_SCREEN] = uint8_t(d + s - d * s / 255);
  out[T_OVERLAY] = uint8_t(d < 128 ? ds2 : 2 * d + 2 * s - ds2 - 255);
  out[T_HARD] = uint8_t(s < 128 ? ds2 : 2 * d + 2 * s - ds2 - 255);
  volatile double e = s < 128 ? 2 * (1 - s * (1.0 / 255)) : 128.0 / s;
  volatile double base = d * (1.0 / 255);
  out[T_SOFT] = uint8_t(static_cast<int>(255 * std::pow(static_cast<double>(base), static_cast<double>(e))));
  out[T_DODGE] = uint8_t(d < 255 - s ? 255 * d / (255 - s) : 255);
  out[T_BURN] = uint8_t(s > 255 - d ? 255 - 255 * (255 - d) / s : 0);
  out[T_EXCLUSION] = uint8_t(d + s - ds2);
}

}  // namespace

void qelBlendInitTables() {
  for (int d = 0; d < 256; ++d)
    for (int s = 0; s < 256; ++s) {
      uint8_t v[8];
      tableValues(d, s, v);
      for (int t = 0; t < 8; ++t) qelBlendTables[t][d * 256 + s] = v[t];
    }
  const QelBlendPixelFn* set = qelBpixHasMmx() ? kMmx : kPlain;
  std::copy(set, set + QEL_BLEND_MODE_COUNT, qelBlendPixelOps);
  fillRows<0>(std::make_integer_sequence<int, QEL_BLEND_MODE_COUNT>());
  fillRows<1>(std::make_integer_sequence<int, QEL_BLEND_MODE_COUNT>());
  fillRows<2>(std::make_integer_sequence<int, QEL_BLEND_MODE_COUNT>());
  fillRows<3>(std::make_integer_sequence<int, QEL_BLEND_MODE_COUNT>());
}

void qelBlendInitMmxTables() {
  static const int order[6] = {T_EXCLUSION, T_OVERLAY, T_SOFT, T_HARD, T_BURN, T_DODGE};
  for (int d = 0; d < 256; ++d)
    for (int s = 0; s < 256; ++s) {
      uint8_t v[8];
      tableValues(d, s, v);
      for (int t = 0; t < 6; ++t) qelBlendMmxTables[t][d * 256 + s] = v[order[t]];
    }
}

QelBlendPixelFn qelBlendPlainPixel(int mode) { return mode >= 0 && mode < QEL_BLEND_MODE_COUNT ? kPlain[mode] : nullptr; }
QelBlendPixelFn qelBlendMmxPixel(int mode) { return mode >= 0 && mode < QEL_BLEND_MODE_COUNT ? kMmx[mode] : nullptr; }
