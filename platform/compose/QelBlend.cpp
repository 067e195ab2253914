// Blend modes. Every weighted step is d + ((T - d) * w >> 7) with an arithmetic shift, so negative
// products floor. The soft-light table is computed in double precision in the literal order
// d * (1.0 / 255), 2 * (1 - s * (1.0 / 255)), which this build keeps free of fused multiply-add.
#include "platform/compose/QelBlend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/blit/QelBpix.h"
#include "platform/compose/compose_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>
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

// ---- NORMAL rows, one span of n pixels at a time, at every vector width ----
//
// Each width gives the pixels of the portable span exactly; a wider span hands its last pixels to
// the next narrower one. Runs of weight 128 copy the colour and keep the destination's top byte,
// as the formula does. Weights above 128 (alpha bytes above the 0..128 scale) leave the 16-bit
// lane arithmetic, so those pixels take the portable formula with its clamp.

using NormalSpanFn = void (*)(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int n, int opacity);

template <int Variant>
void normalSpanPortable(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int n, int opacity) {
  for (int x = 0; x < n; ++x) {
    int w = rowWeight(Variant, Variant <= 1 ? alpha[x] : 0, opacity);
    if (w == 0) continue;
    qelbpix::store32(dst + 4 * x, pNormal<true>(qelbpix::load32(src + 4 * x), qelbpix::load32(dst + 4 * x), w));
  }
}

#if defined(__x86_64__)
// 16-bit lanes: d + ((s - d) * w >> 7) with w zero in the top-byte lane, so the destination's top
// byte is kept. Exact while w <= 128: (s - d) * w stays within +-32640.
inline __m128i normal2(__m128i s, __m128i d, __m128i w) {
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), w), 7));
}

template <int Variant>
void normalSpanSse2(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int n, int opacity) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i op = _mm_set1_epi16(short(opacity));
  const __m128i full = _mm_set1_epi16(128);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    __m128i w;
    if (Variant == 2) {
      w = op;
    } else {
      uint32_t a4 = qelbpix::load32(alpha + x);
      if (a4 == 0) continue;
      if (Variant == 1 && a4 == 0x80808080u) {
        const __m128i top = _mm_set1_epi32(int(0xFF000000u));
        __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * x);
        __m128i s8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        _mm_storeu_si128(d, _mm_or_si128(_mm_andnot_si128(top, s8), _mm_and_si128(top, _mm_loadu_si128(d))));
        continue;
      }
      w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a4)), zero);
      if (Variant == 0) w = _mm_srli_epi16(_mm_mullo_epi16(w, op), 7);
      if (_mm_movemask_epi8(_mm_cmpgt_epi16(w, full))) {
        normalSpanPortable<Variant>(src + 4 * x, alpha + x, dst + 4 * x, 4, opacity);
        continue;
      }
    }
    __m128i ww = _mm_unpacklo_epi16(w, w);   // w0 w0 w1 w1 w2 w2 w3 w3
    __m128i wlo = _mm_and_si128(_mm_unpacklo_epi32(ww, ww), colourLanes);
    __m128i whi = _mm_and_si128(_mm_unpackhi_epi32(ww, ww), colourLanes);
    __m128i s8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
    __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * x));
    __m128i lo = normal2(_mm_unpacklo_epi8(s8, zero), _mm_unpacklo_epi8(d8, zero), wlo);
    __m128i hi = normal2(_mm_unpackhi_epi8(s8, zero), _mm_unpackhi_epi8(d8, zero), whi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_packus_epi16(lo, hi));
  }
  normalSpanPortable<Variant>(src + 4 * x, Variant <= 1 ? alpha + x : alpha, dst + 4 * x, n - x, opacity);
}

// The wide spans clear the upper halves of the vector registers themselves before they hand
// pixels to a narrower span: GCC leaves that out before a tail call into a function built for the
// baseline, and every legacy SSE instruction of the process then runs several times slower.
//
// The wide spans blend interleaved (s, d) byte pairs with one multiply-add against the weight
// pair (-w, w - 128): -(s * w + d * (128 - w)) = -(128 * d + (s - d) * w), so the negated sum
// shifted right by 7 is d + floor((s - d) * w / 128) exactly, and the pair (0, -128) keeps the
// top byte. Both weights fit a signed byte for every w in 0..128.
//
// The alpha bytes of a block are permuted once so that each 128-bit lane holds the weights of the
// pixels it blends: lane L of pixel group k is dword k of that lane. The byte shuffles below then
// take the same indices in every lane.
constexpr int8_t kZ = -128;   // a shuffle index that yields a zero byte
alignas(16) constexpr int8_t kPickWeights[4][16] = {
    {0, 8, 0, 8, 0, 8, kZ, kZ, 1, 9, 1, 9, 1, 9, kZ, kZ},     // pixels 0, 1 of the lane's first group
    {2, 10, 2, 10, 2, 10, kZ, kZ, 3, 11, 3, 11, 3, 11, kZ, kZ},
    {4, 12, 4, 12, 4, 12, kZ, kZ, 5, 13, 5, 13, 5, 13, kZ, kZ},   // its second group
    {6, 14, 6, 14, 6, 14, kZ, kZ, 7, 15, 7, 15, 7, 15, kZ, kZ},
};

#define QEL_AVX2 __attribute__((target("avx2")))

// kPickWeights in both lanes, and the weight pair of the top byte (source 0, target -128), as
// whole vectors: the group loop below then reads them as operands and holds no register for them.
struct PickWeights256 {
  alignas(32) int8_t pick[4][32];
  alignas(32) uint64_t top[4];
};
constexpr PickWeights256 pickWeights256() {
  PickWeights256 p{};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 32; ++i) p.pick[k][i] = kPickWeights[k][i & 15];
  for (uint64_t& t : p.top) t = 0x8000000000000000ull;
  return p;
}
constexpr PickWeights256 kPick256 = pickWeights256();

// The bytes the weight vectors of 32 pixels are picked from: per lane, the negated weights and
// the weights less 128 of its pixels (weights as bytes in w).
QEL_AVX2 inline void weightPairsAvx2(__m256i w, __m256i (&pair)[2]) {
  const __m256i neg = _mm256_sub_epi8(_mm256_setzero_si256(), w);
  const __m256i rest = _mm256_sub_epi8(w, _mm256_set1_epi8(char(0x80)));
  pair[0] = _mm256_unpacklo_epi64(neg, rest);
  pair[1] = _mm256_unpackhi_epi64(neg, rest);
}

// The weight vectors of group k (8 pixels) of those 32; top is kPick256.top.
QEL_AVX2 inline void groupWeightsAvx2(const __m256i (&pair)[2], int k, __m256i top, __m256i& lo, __m256i& hi) {
  lo = _mm256_or_si256(_mm256_shuffle_epi8(pair[k >> 1], _mm256_load_si256(reinterpret_cast<const __m256i*>(kPick256.pick[2 * (k & 1)]))), top);
  hi = _mm256_or_si256(_mm256_shuffle_epi8(pair[k >> 1], _mm256_load_si256(reinterpret_cast<const __m256i*>(kPick256.pick[2 * (k & 1) + 1]))), top);
}

QEL_AVX2 inline void blendAvx2(const uint8_t* src, uint8_t* dst, __m256i wlo, __m256i whi) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
  __m256i lo = _mm256_srli_epi16(_mm256_sub_epi16(zero, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(s, d), wlo)), 7);
  __m256i hi = _mm256_srli_epi16(_mm256_sub_epi16(zero, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(s, d), whi)), 7);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_packus_epi16(lo, hi));
}

template <int Variant>
QEL_AVX2 void normalSpanAvx2(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int n, int opacity) {
  // At full opacity the weights are the alpha bytes themselves, and 128 << 9 leaves no 16-bit
  // factor for the high product below (it would weigh every pixel 0).
  if (Variant == 0 && opacity >= 128) return normalSpanAvx2<1>(src, alpha, dst, n, 128);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi8(char(0x80));
  const __m256i op9 = _mm256_set1_epi16(short(opacity << 9));   // (a * op) >> 7 as a high product
  const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  // Constant weights are made once; per-pixel ones group by group, only for the groups drawn.
  // The empty asm keeps the compiler from building top anew from an immediate in every group.
  __m256i top = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPick256.top));
  __asm__("" : "+x"(top));
  __m256i lo[4], hi[4], pair[2];
  if (Variant == 2) {
    weightPairsAvx2(_mm256_set1_epi8(char(opacity)), pair);
    for (int k = 0; k < 4; ++k) groupWeightsAvx2(pair, k, top, lo[k], hi[k]);
  }
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    uint32_t zeroGroups = 0, fullGroups = 0;
    if (Variant != 2) {
      __m256i w = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + x)), order);
      if (Variant == 0)
        w = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(w, zero), op9),
                                _mm256_mulhi_epu16(_mm256_unpackhi_epi8(w, zero), op9));
      const __m256i over = _mm256_subs_epu8(w, full);
      if (!_mm256_testz_si256(over, over)) {
        _mm256_zeroupper();
        normalSpanPortable<Variant>(src + 4 * x, alpha + x, dst + 4 * x, 32, opacity);
        continue;
      }
      zeroGroups = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, zero)));
      if (zeroGroups == 0xFFFFFFFFu) continue;
      if (Variant == 1) fullGroups = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, full)));
      weightPairsAvx2(w, pair);
    }
    for (int k = 0; k < 4; ++k) {
      const uint32_t groupBits = 0x000F000Fu << (4 * k);   // dword k of both lanes
      if ((zeroGroups & groupBits) == groupBits) continue;
      if (Variant == 1 && (fullGroups & groupBits) == groupBits) {
        const __m256i top = _mm256_set1_epi32(int(0xFF000000u));
        __m256i* d = reinterpret_cast<__m256i*>(dst + 4 * (x + 8 * k));
        __m256i s8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * (x + 8 * k)));
        _mm256_storeu_si256(d, _mm256_or_si256(_mm256_andnot_si256(top, s8), _mm256_and_si256(top, _mm256_loadu_si256(d))));
        continue;
      }
      if (Variant == 2) {
        blendAvx2(src + 4 * (x + 8 * k), dst + 4 * (x + 8 * k), lo[k], hi[k]);
      } else {
        __m256i gl, gh;
        groupWeightsAvx2(pair, k, top, gl, gh);
        blendAvx2(src + 4 * (x + 8 * k), dst + 4 * (x + 8 * k), gl, gh);
      }
    }
  }
  _mm256_zeroupper();
  normalSpanSse2<Variant>(src + 4 * x, Variant <= 1 ? alpha + x : alpha, dst + 4 * x, n - x, opacity);
}

#define QEL_AVX512 __attribute__((target("avx512f,avx512bw")))
// GCC 12's 512-bit unpack, broadcast and permute intrinsics pass a deliberately undefined vector
// as their merge source, which its own uninitialised-use warning then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

QEL_AVX512 inline void weightsAvx512(__m512i w, __m512i (&lo)[4], __m512i (&hi)[4]) {
  const __m512i neg = _mm512_sub_epi8(_mm512_setzero_si512(), w);
  const __m512i rest = _mm512_sub_epi8(w, _mm512_set1_epi8(char(0x80)));
  const __m512i top = _mm512_set1_epi64(int64_t(0x8000000000000000));
  const __m512i pair[2] = {_mm512_unpacklo_epi64(neg, rest), _mm512_unpackhi_epi64(neg, rest)};
  for (int k = 0; k < 4; ++k) {
    __m512i pl = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(kPickWeights[2 * (k & 1)])));
    __m512i ph = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(kPickWeights[2 * (k & 1) + 1])));
    lo[k] = _mm512_or_si512(_mm512_shuffle_epi8(pair[k >> 1], pl), top);
    hi[k] = _mm512_or_si512(_mm512_shuffle_epi8(pair[k >> 1], ph), top);
  }
}

QEL_AVX512 inline void blendAvx512(const uint8_t* src, uint8_t* dst, __m512i wlo, __m512i whi) {
  const __m512i zero = _mm512_setzero_si512();
  __m512i s = _mm512_loadu_si512(src);
  __m512i d = _mm512_loadu_si512(dst);
  __m512i lo = _mm512_srli_epi16(_mm512_sub_epi16(zero, _mm512_maddubs_epi16(_mm512_unpacklo_epi8(s, d), wlo)), 7);
  __m512i hi = _mm512_srli_epi16(_mm512_sub_epi16(zero, _mm512_maddubs_epi16(_mm512_unpackhi_epi8(s, d), whi)), 7);
  _mm512_storeu_si512(dst, _mm512_packus_epi16(lo, hi));
}

template <int Variant>
QEL_AVX512 void normalSpanAvx512(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int n, int opacity) {
  if (Variant == 0 && opacity >= 128) return normalSpanAvx512<1>(src, alpha, dst, n, 128);   // as for AVX2
  const __m512i zero = _mm512_setzero_si512();
  const __m512i full = _mm512_set1_epi8(char(0x80));
  const __m512i op9 = _mm512_set1_epi16(short(opacity << 9));
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m512i lo[4], hi[4];
  if (Variant == 2) weightsAvx512(_mm512_set1_epi8(char(opacity)), lo, hi);
  int x = 0;
  for (; x + 64 <= n; x += 64) {
    uint64_t zeroGroups = 0, fullGroups = 0;
    if (Variant != 2) {
      __m512i w = _mm512_permutexvar_epi32(order, _mm512_loadu_si512(alpha + x));
      if (Variant == 0)
        w = _mm512_packus_epi16(_mm512_mulhi_epu16(_mm512_unpacklo_epi8(w, zero), op9),
                                _mm512_mulhi_epu16(_mm512_unpackhi_epi8(w, zero), op9));
      if (_mm512_cmpgt_epu8_mask(w, full)) {
        _mm256_zeroupper();
        normalSpanPortable<Variant>(src + 4 * x, alpha + x, dst + 4 * x, 64, opacity);
        continue;
      }
      zeroGroups = _mm512_cmpeq_epi8_mask(w, zero);
      if (zeroGroups == ~uint64_t(0)) continue;
      if (Variant == 1) fullGroups = _mm512_cmpeq_epi8_mask(w, full);
      weightsAvx512(w, lo, hi);
    }
    for (int k = 0; k < 4; ++k) {
      const uint64_t groupBits = 0x000F000F000F000Full << (4 * k);   // dword k of every lane
      if ((zeroGroups & groupBits) == groupBits) continue;
      if (Variant == 1 && (fullGroups & groupBits) == groupBits) {
        uint8_t* d = dst + 4 * (x + 16 * k);
        _mm512_storeu_si512(d, _mm512_ternarylogic_epi32(_mm512_loadu_si512(src + 4 * (x + 16 * k)), _mm512_loadu_si512(d),
                                                         _mm512_set1_epi32(int(0xFF000000u)), 0xD8));   // top ? d : s
        continue;
      }
      blendAvx512(src + 4 * (x + 16 * k), dst + 4 * (x + 16 * k), lo[k], hi[k]);
    }
  }
  normalSpanAvx2<Variant>(src + 4 * x, Variant <= 1 ? alpha + x : alpha, dst + 4 * x, n - x, opacity);
}
#pragma GCC diagnostic pop
#endif

template <int Variant>
NormalSpanFn normalSpanOf(int width) {
#if defined(__x86_64__)
  switch (width) {
    case 64: return normalSpanAvx512<Variant>;
    case 32: return normalSpanAvx2<Variant>;
    case 16: return normalSpanSse2<Variant>;
  }
#endif
  return normalSpanPortable<Variant>;
}

// Chosen at module start (or by a test); relaxed, since the choice changes no pixel.
std::atomic<NormalSpanFn> gNormalSpan[3] = {normalSpanPortable<0>, normalSpanPortable<1>, normalSpanPortable<2>};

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
  const NormalSpanFn span = gNormalSpan[Variant].load(std::memory_order_relaxed);
  for (int y = 0; y < height; ++y) {
    span(src, alpha, dst, width, opacity);
    src += 4 * ptrdiff_t(width) + srcSkip;
    dst += 4 * ptrdiff_t(width) + dstSkip;
    if (Variant <= 1) alpha += width + alphaSkip;
  }
}

int gWidest = 64;   // the widest vectors allowed; the CPU may have narrower ones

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
  qelComposeUseVectorsUpTo(gWidest);
}

int qelComposeUseVectorsUpTo(int widest) {
  gWidest = widest;
  int width = 0;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (widest >= 64 && __builtin_cpu_supports("avx512bw")) width = 64;
  else if (widest >= 32 && __builtin_cpu_supports("avx2")) width = 32;
  else if (widest >= 16) width = 16;
#endif
  gNormalSpan[0].store(normalSpanOf<0>(width), std::memory_order_relaxed);
  gNormalSpan[1].store(normalSpanOf<1>(width), std::memory_order_relaxed);
  gNormalSpan[2].store(normalSpanOf<2>(width), std::memory_order_relaxed);
  qelComposeUseBilinearUpTo(width);
  return width;
}

void qelBlendInitMmxTables() {
  // The same values as the plain tables, in another order: copied, not computed again.
  static const int order[6] = {T_EXCLUSION, T_OVERLAY, T_SOFT, T_HARD, T_BURN, T_DODGE};
  for (int t = 0; t < 6; ++t) std::memcpy(qelBlendMmxTables[t], qelBlendTables[order[t]], sizeof qelBlendMmxTables[t]);
}

QelBlendPixelFn qelBlendPlainPixel(int mode) { return mode >= 0 && mode < QEL_BLEND_MODE_COUNT ? kPlain[mode] : nullptr; }
QelBlendPixelFn qelBlendMmxPixel(int mode) { return mode >= 0 && mode < QEL_BLEND_MODE_COUNT ? kMmx[mode] : nullptr; }
