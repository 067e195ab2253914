// The blit module's tables and its per-pixel vocabulary: ordered-dither tables for 8-bit channels
// reduced into 16-bit pixels, expansion tables for 16-bit sources, the quarter-step table, pixel
// readers (source index -> the destination's working value), stores and mixers.
//
// Working values are 0xRRGGBB for destination indices 0-2 and the 16-bit pixel for 3 and 4. Every
// ">> 7" below applies to a possibly negative product and is an arithmetic shift (floor).
#pragma once
#include <cstdint>
#include <cstring>

// Builds every table of the module and the blend tables; returns 0. The module table calls it.
int qelBpixModuleStart();
// 1: the integer arithmetic of the MMX profile is always available (it is ordinary code here).
int qelBpixHasMmx();
// Test hook: 0 selects the plain profile; re-runs the blend set-up so the choice takes effect.
void qelBpixSetHasMmxForTest(int hasMmx);

// Offsets -3, -1, 1, 3 chosen per position by the 4x4 pattern (row = y & 3, column = x & 3).
extern const uint8_t qelBpixDitherPattern[4][4];
// [layout: 0 = 5-6-5, 1 = 5-5-5][offset index][channel 0 red, 1 green, 2 blue][8-bit value]
extern uint16_t qelBpixDitherTables[2][4][3][256];
// Bit-replicated 8-bit values shifted into place in 0xRRGGBB.
extern uint32_t qelBpixExpandRed5[32], qelBpixExpandGreen5[32], qelBpixExpandBlue5[32], qelBpixExpandGreen6[64];
// Result step (0 = b .. 4 = a) of quarter-step index i.
extern uint8_t qelBpixQuarterSteps[35];

namespace qelbpix {

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store16(uint8_t* p, uint32_t v) {
  uint16_t s = uint16_t(v);
  std::memcpy(p, &s, 2);
}

inline uint32_t expand565(uint32_t v) {
  return qelBpixExpandRed5[(v >> 11) & 31] | qelBpixExpandGreen6[(v >> 5) & 63] | qelBpixExpandBlue5[v & 31];
}
inline uint32_t expand555(uint32_t v) {
  return qelBpixExpandRed5[(v >> 10) & 31] | qelBpixExpandGreen5[(v >> 5) & 31] | qelBpixExpandBlue5[v & 31];
}

// A source pixel as 0xRRGGBB (the 32-bit word with its top byte for index 0).
template <int S>
inline uint32_t readRgb(const uint8_t* p) {
  if constexpr (S == 0) return load32(p);
  else if constexpr (S == 1) return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  else if constexpr (S == 2 || S == 5) return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  else if constexpr (S == 3) return expand565(load16(p));
  else return expand555(load16(p));
}

// 0xRRGGBB reduced to a 16-bit layout (D = 3 or 4) through the dither tables of position (x, y).
template <int D>
inline uint32_t ditherTo16(uint32_t v, int x, int y) {
  const uint16_t(*t)[256] = qelBpixDitherTables[D - 3][qelBpixDitherPattern[y & 3][x & 3]];
  return t[0][(v >> 16) & 0xFF] | t[1][(v >> 8) & 0xFF] | t[2][v & 0xFF];
}
template <int D>
inline uint32_t truncateTo16(uint32_t v) {
  uint32_t r = (v >> 19) & 31, b = (v >> 3) & 31;
  if constexpr (D == 3) return r << 11 | ((v >> 10) & 63) << 5 | b;
  else return r << 10 | ((v >> 11) & 31) << 5 | b;
}

// Reader of source index S into destination index D; Dithered selects the dithered matrix.
template <int S, int D, bool Dithered>
inline uint32_t read(const uint8_t* p, int x, int y) {
  if constexpr (D <= 2) {
    return readRgb<S>(p);
  } else if constexpr (S == D) {
    return load16(p);
  } else if constexpr (S == 3) {   // 5-6-5 into 5-5-5
    uint32_t v = load16(p);
    return (v >> 1 & 0x7FE0) | (v & 0x1F);
  } else if constexpr (S == 4) {   // 5-5-5 into 5-6-5: the new low green bit repeats the top one
    uint32_t v = load16(p);
    return ((v & 0x7FE0) << 1) | (v & 0x1F) | ((v >> 4) & 0x20);
  } else if constexpr (Dithered) {
    return ditherTo16<D>(readRgb<S>(p), x, y);
  } else {
    return truncateTo16<D>(readRgb<S>(p));
  }
}

// The destination pixel as a working value, and a working value stored back. Index 0 keeps the
// whole word, so the destination's top byte travels with it.
template <int D>
inline uint32_t loadWorking(const uint8_t* p) {
  if constexpr (D == 0) return load32(p);
  else if constexpr (D == 1) return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  else if constexpr (D == 2) return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  else return load16(p);
}
template <int D>
inline void storeWorking(uint8_t* p, uint32_t v) {
  if constexpr (D == 0) store32(p, v);
  else if constexpr (D == 1) p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
  else if constexpr (D == 2) p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
  else store16(p, v);
}

inline int mixChannel(int a, int b, int k, int shift) { return b + (((a - b) * k) >> shift); }

// Mixer: b + ((a - b) * k >> 7) per channel, k the weight on a at the 0..128 scale. 16-bit layouts
// use k >> 1 with >> 6 for a six-bit green and k >> 2 with >> 5 for five-bit fields. The top byte of
// a 32-bit result is the destination's.
template <int D>
inline uint32_t mix(uint32_t a, uint32_t b, int k) {
  if constexpr (D <= 2) {
    uint32_t out = b & 0xFF000000u;
    for (int s = 0; s < 24; s += 8)
      out |= uint32_t(mixChannel(int(a >> s) & 0xFF, int(b >> s) & 0xFF, k, 7) & 0xFF) << s;
    return out;
  } else if constexpr (D == 3) {
    int k5 = k >> 2, k6 = k >> 1;
    uint32_t r = mixChannel(int(a >> 11) & 31, int(b >> 11) & 31, k5, 5) & 31;
    uint32_t g = mixChannel(int(a >> 5) & 63, int(b >> 5) & 63, k6, 6) & 63;
    uint32_t bl = mixChannel(int(a) & 31, int(b) & 31, k5, 5) & 31;
    return r << 11 | g << 5 | bl;
  } else {
    int k5 = k >> 2;
    uint32_t r = mixChannel(int(a >> 10) & 31, int(b >> 10) & 31, k5, 5) & 31;
    uint32_t g = mixChannel(int(a >> 5) & 31, int(b >> 5) & 31, k5, 5) & 31;
    uint32_t bl = mixChannel(int(a) & 31, int(b) & 31, k5, 5) & 31;
    return r << 10 | g << 5 | bl;
  }
}

// Quarter-step mixer: index k / 8 (plus the dither value 0..3 of the position when dithered)
// selects b, (a + 3b) / 4, (a + b) / 2, (3a + b) / 4 or a, built from the truncating halving average.
template <int D>
inline uint32_t mixQuarter(uint32_t a, uint32_t b, int k, int ditherValue) {
  uint32_t m = D == 3 ? 0x7BCF : D == 4 ? 0x3DEF : 0x7F7F7F;
  int index = (k >> 3) + ditherValue;
  if (index > 34) index = 34;
  if (index < 0) index = 0;
  uint32_t top = D == 0 ? (b & 0xFF000000u) : 0;
  uint32_t a24 = D == 0 ? a & 0xFFFFFF : a, b24 = D == 0 ? b & 0xFFFFFF : b;
  uint32_t half = (a24 & b24) + (((a24 ^ b24) >> 1) & m);
  switch (qelBpixQuarterSteps[index]) {
    case 0: return b;
    case 1: return top | ((b24 & half) + (((b24 ^ half) >> 1) & m));
    case 2: return top | half;
    case 3: return top | ((a24 & half) + (((a24 ^ half) >> 1) & m));
    default: return top | a24;
  }
}

// Writer onto a destination with its own alpha plane (colour-mask and pair blits): destination
// colour d with alpha e, paint colour c, weight k (0..128). Returns the new colour and sets *e to
// the union k + e - (k * e >> 7).
template <int D>
inline uint32_t pairWrite(uint32_t c, uint32_t d, int k, uint8_t* e) {
  int ea = *e;
  *e = uint8_t(k + ea - ((k * ea) >> 7));
  if constexpr (D <= 2) {
    uint32_t out = D == 0 ? (d & 0xFF000000u) : 0;
    for (int s = 0; s < 24; s += 8) {
      int cc = int(c >> s) & 0xFF, dc = int(d >> s) & 0xFF;
      int mid = ea == 0 ? cc : mixChannel(dc, cc, ea, 7);
      out |= uint32_t(mixChannel(cc, mid, k, 7) & 0xFF) << s;
    }
    return out;
  } else {
    const bool six = D == 3;
    const int gShift = six ? 6 : 5, gMask = six ? 63 : 31, rPos = six ? 11 : 10;
    bool zero = six ? ea == 0 : ea < 4;
    int e5 = ea >> 2, eg = six ? ea >> 1 : ea >> 2, k5 = k >> 2;
    int cr = int(c >> rPos) & 31, cg = int(c >> 5) & gMask, cb = int(c) & 31;
    int dr = int(d >> rPos) & 31, dg = int(d >> 5) & gMask, db = int(d) & 31;
    int mr = zero ? cr : mixChannel(dr, cr, e5, 5);
    int mg = zero ? cg : mixChannel(dg, cg, eg, gShift);
    int mb = zero ? cb : mixChannel(db, cb, e5, 5);
    uint32_t r = mixChannel(cr, mr, k5, 5) & 31, g = mixChannel(cg, mg, k5, 5) & gMask, b = mixChannel(cb, mb, k5, 5) & 31;
    return r << rPos | g << 5 | b;
  }
}

}  // namespace qelbpix
