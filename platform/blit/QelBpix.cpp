// Table builder of the blit module: dither and expansion tables, the quarter-step table, the
// profile flag and the blend tables.
#include "platform/blit/QelBpix.h"

#include <algorithm>

#include "platform/compose/QelBlend.h"
#include "platform/util/QelMem.h"

const uint8_t qelBpixDitherPattern[4][4] = {{0, 2, 3, 1}, {3, 1, 0, 2}, {0, 2, 3, 1}, {3, 1, 0, 2}};
uint16_t qelBpixDitherTables[2][4][3][256];
uint32_t qelBpixExpandRed5[32], qelBpixExpandGreen5[32], qelBpixExpandBlue5[32], qelBpixExpandGreen6[64];
uint8_t qelBpixQuarterSteps[35];

namespace {

int gHasMmx = 1;

// t = (8v +- a * 2^(8 - n)) / 8 truncated toward zero, clamped, then (t >> (8 - n)) << s.
uint16_t ditherEntry(int v, int offset, int bits, int shift, bool negate) {
  int term = offset * (1 << (8 - bits));
  int t = (8 * v + (negate ? -term : term)) / 8;
  t = std::clamp(t, 0, 255);
  return uint16_t((t >> (8 - bits)) << shift);
}

void buildDither() {
  static const int offsets[4] = {-3, -1, 1, 3};
  for (int layout = 0; layout < 2; ++layout) {
    int greenBits = layout == 0 ? 6 : 5, redShift = layout == 0 ? 11 : 10;
    for (int o = 0; o < 4; ++o)
      for (int v = 0; v < 256; ++v) {
        qelBpixDitherTables[layout][o][0][v] = ditherEntry(v, offsets[o], 5, redShift, false);
        qelBpixDitherTables[layout][o][1][v] = ditherEntry(v, offsets[o], greenBits, 5, true);
        qelBpixDitherTables[layout][o][2][v] = ditherEntry(v, offsets[o], 5, 0, false);
      }
  }
  for (uint32_t c = 0; c < 32; ++c) {
    uint32_t e = c << 3 | c >> 2;
    qelBpixExpandRed5[c] = e << 16, qelBpixExpandGreen5[c] = e << 8, qelBpixExpandBlue5[c] = e;
  }
  for (uint32_t c = 0; c < 64; ++c) qelBpixExpandGreen6[c] = (c << 2 | c >> 4) << 8;
  for (int i = 0; i < 35; ++i) qelBpixQuarterSteps[i] = uint8_t(std::min(i >> 2, 4));
}

}  // namespace

int qelBpixModuleStart() {
  buildDither();
  // Every byte of the blend tables is written now, at start-up.
  qelMemPrefault(qelBlendTables, sizeof qelBlendTables);
  qelBlendInitTables();
  if (gHasMmx) {
    qelMemPrefault(qelBlendMmxTables, sizeof qelBlendMmxTables);
    qelBlendInitMmxTables();
  }
  return 0;
}

int qelBpixHasMmx() { return gHasMmx; }

void qelBpixSetHasMmxForTest(int hasMmx) {
  gHasMmx = hasMmx ? 1 : 0;
  qelBpixModuleStart();
}
