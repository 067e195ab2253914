/*
 * Checks the blend modes at three levels: the per-pixel functions in a plain and an MMX form for
 * each mode, the byte tables behind them, and the row functions built from them. qelBlendPixelOps
 * holds the form in use for each mode, and the reported MMX support decides which form that is.
 * qelBlendRowOps holds one entry per variant and mode, and every pixel it writes is compared with
 * qelBlendMmxPixel given the weight that variant should use. The width tests run once for each
 * value that VectorWidthTest is given, so every vector path is held to the same results.
 */
#include "platform/compose/QelBlend.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/blit/QelBpix.h"
#include "platform/compose/compose_internal.h"
#include "tests/platform/VectorWidthTest.h"

namespace {

class QelBlendTest : public ::testing::Test {
 protected:
  // Each test starts the blit module first, because the tables and the choice of pixel functions
  // read below depend on it.
  void SetUp() override { qelBpixModuleStart(); }
};

// Copies one 8-bit value into all three colour bytes with the top byte zero, e.g. grey(0x80) =
// 0x808080, so a single expected channel checks red, green and blue together.
uint32_t grey(int v) { return uint32_t(v) * 0x010101; }

TEST_F(QelBlendTest, ModesOnExactValues) {
  // Weights w are on a 0..128 scale. NORMAL with s 0, d 255, w 64 gives 255 + floor(-255 * 64 /
  // 128) = 255 - 128 = 127. The plain and MMX columns differ only where a product uses >> 8
  // instead of / 255: MULTIPLY 255 by 255 gives 65025 / 255 = 255 plain but 65025 >> 8 = 254 MMX.
  // The last SCREEN row shows the same split (5000 >> 8 = 19).
  struct Case {
    int mode;
    int s, d, w;
    int plain, mmx;
  } cases[] = {
      {LAYERTYPE_NORMAL, 0, 255, 64, 127, 127},       {LAYERTYPE_NORMAL, 77, 5, 128, 77, 77},
      {LAYERTYPE_NORMAL, 77, 5, 0, 5, 5},             {LAYERTYPE_ADD, 200, 100, 128, 255, 255},
      {LAYERTYPE_ADD, 100, 10, 64, 60, 60},           {LAYERTYPE_SUBTRACT, 200, 100, 128, 0, 0},
      {LAYERTYPE_MULTIPLY, 128, 128, 128, 64, 64},    {LAYERTYPE_MULTIPLY, 255, 255, 128, 255, 254},
      {LAYERTYPE_SCREEN, 255, 255, 128, 255, 255},    {LAYERTYPE_SCREEN, 128, 128, 128, 192, 192},
      {LAYERTYPE_OVERLAY, 0, 0, 128, 0, 0},           {LAYERTYPE_OVERLAY, 255, 255, 128, 255, 255},
      {LAYERTYPE_OVERLAY, 100, 60, 128, 2 * 60 * 100 / 255, 2 * 60 * 100 / 255},
      {LAYERTYPE_OVERLAY, 100, 200, 128, 400 + 200 - 2 * 200 * 100 / 255 - 255, 400 + 200 - 2 * 200 * 100 / 255 - 255},
      {LAYERTYPE_HARDLIGHT, 200, 100, 128, 200 + 400 - 2 * 200 * 100 / 255 - 255, 200 + 400 - 2 * 200 * 100 / 255 - 255},
      {LAYERTYPE_SOFTLIGHT, 0, 0, 128, 0, 0},         {LAYERTYPE_SOFTLIGHT, 255, 255, 128, 255, 255},
      {LAYERTYPE_SOFTLIGHT, 128, 33, 128, 32, 32},    {LAYERTYPE_COLORDODGE, 255, 10, 128, 255, 255},
      {LAYERTYPE_COLORDODGE, 55, 100, 128, 127, 127}, {LAYERTYPE_COLORBURN, 0, 200, 128, 0, 0},
      {LAYERTYPE_COLORBURN, 200, 100, 128, 255 - 255 * 155 / 200, 255 - 255 * 155 / 200},
      {LAYERTYPE_LIGHTEN, 10, 200, 128, 200, 200},    {LAYERTYPE_DARKEN, 10, 200, 64, 105, 105},
      {LAYERTYPE_DIFFERENCE, 10, 200, 128, 190, 190}, {LAYERTYPE_EXCLUSION, 255, 255, 128, 0, 0},
      {LAYERTYPE_SCREEN, 100, 50, 64, 50 + ((100 + 50 - 50 * 100 / 255 - 50) * 64 >> 7), 50 + ((100 - (5000 >> 8)) * 64 >> 7)},
  };
  for (const Case& c : cases) {
    // Each case goes through both forms of the mode.
    EXPECT_EQ(qelBlendPlainPixel(c.mode)(grey(c.s), grey(c.d), c.w), grey(c.plain)) << "mode " << c.mode << " s " << c.s;
    EXPECT_EQ(qelBlendMmxPixel(c.mode)(grey(c.s), grey(c.d), c.w), grey(c.mmx)) << "mmx mode " << c.mode << " s " << c.s;
  }
}

// Monochrome scales the source by the destination's luma. With d = 0x80 in every channel, l = 128,
// so s 255 gives 128 + ((255 * 128 - 256 * 128) * 128 >> 15) = 128 - 1 = 0x7F, and s 0 gives 0.
TEST_F(QelBlendTest, MonochromeTakesLumaFromDestination) {
  EXPECT_EQ(qelBlendPlainPixel(LAYERTYPE_MONOCHROME)(0xFFFFFF, 0x808080, 128), 0x7F7F7Fu);
  EXPECT_EQ(qelBlendMmxPixel(LAYERTYPE_MONOCHROME)(0xFFFFFF, 0x808080, 128), 0x7F7F7Fu);
  EXPECT_EQ(qelBlendPlainPixel(LAYERTYPE_MONOCHROME)(0x000000, 0x808080, 128), 0u);
  EXPECT_EQ(qelBlendMmxPixel(LAYERTYPE_MONOCHROME)(0x000000, 0x808080, 128), 0u);
  // Channels are independent: a source blue below the destination's leaves red as computed.
  uint32_t d = 0x4080C0, s = 0xFF0010;
  // The weights 307 + 604 + 113 add up to 1024, so the shift by 10 gives a weighted mean of the
  // destination's channels: (19648 + 77312 + 21696) >> 10 = 115.
  int l = (307 * 0x40 + 604 * 0x80 + 113 * 0xC0) >> 10;
  // The shift by 15 divides by 256 for the luma product and by 128 for the weight: (255 * 115 -
  // 16384) * 100 >> 15 = 39, so red is 64 + 39 = 103.
  uint32_t red = uint32_t(0x40 + (((0xFF * l - 256 * 0x40) * 100) >> 15));
  EXPECT_EQ((qelBlendPlainPixel(LAYERTYPE_MONOCHROME)(s, d, 100) >> 16) & 0xFF, red);
}

// Whatever the mode, the result's top byte is the destination's, never the source's.
TEST_F(QelBlendTest, TopByteIsTheDestinationsAndTablesHoldTheFormulas) {
  for (int m = 0; m < QEL_BLEND_MODE_COUNT; ++m)
    EXPECT_EQ(qelBlendPixelOps[m](0xFF123456, 0xAB654321, 100) >> 24, 0xABu) << m;
  // Table entries are indexed by first * 256 + second. Table 5 holds the exact product 200 * 100 /
  // 255 = 78, and the first MMX table agrees with plain table 6 at this entry.
  EXPECT_EQ(qelBlendTables[5][200 * 256 + 100], 200 * 100 / 255);
  EXPECT_EQ(qelBlendMmxTables[0][200 * 256 + 100], qelBlendTables[6][200 * 256 + 100]);
  // SOFTLIGHT at s = 128 differs from d for exactly 24 values of d.
  int differ = 0;
  for (int d = 0; d < 256; ++d) differ += qelBlendTables[4][d * 256 + 128] != d;
  EXPECT_EQ(differ, 24);
}

// While MMX is reported, MULTIPLY of white by white at full weight gives 0xFE per channel (the >>
// 8 product). Once the report is turned off, the table holds the plain function and gives 0xFF.
TEST_F(QelBlendTest, ProfileOverrideSwapsPixelOps) {
  EXPECT_EQ(qelBlendPixelOps[LAYERTYPE_MULTIPLY](0xFFFFFF, 0xFFFFFF, 128), 0xFEFEFEu);
  qelBpixSetHasMmxForTest(0);
  EXPECT_EQ(qelBlendPixelOps[LAYERTYPE_MULTIPLY](0xFFFFFF, 0xFFFFFF, 128), 0xFFFFFFu);
  // The MMX report is switched back on so that later tests in the same process see the MMX
  // functions again.
  qelBpixSetHasMmxForTest(1);
}

TEST_F(QelBlendTest, RowFunctionsMatchPixelFunctions) {
  // Random pixels through every variant and mode against the MMX per-pixel functions.
  const int w = 37, h = 3;
  // A fixed seed and a linear congruential step make the random pixels the same on every run.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  std::vector<uint32_t> src(w * h), dst(w * h);
  std::vector<uint8_t> alpha(w * h);
  for (int i = 0; i < w * h; ++i) {
    src[i] = next(), dst[i] = next();
    uint32_t a = next() >> 24;
    // Every fifth pixel has alpha 0 (i = 0, 5, 35), every seventh that is not also a fifth has
    // 128, and the rest get the top byte mod 129. All values stay in 0..128.
    alpha[i] = uint8_t(i % 5 == 0 ? 0 : i % 7 == 0 ? 128 : a % 129);
  }
  // The variants weigh by opacity * alpha >> 7 (0), alpha alone (1), opacity alone (2) or full
  // weight (3). Variants 1 and 3 get opacity 128, at which the opacity plays no part.
  for (int variant = 0; variant < 4; ++variant)
    for (int mode = 0; mode < QEL_BLEND_MODE_COUNT; ++mode) {
      int opacity = variant == 1 || variant == 3 ? 128 : 77;
      std::vector<uint32_t> out = dst;
      // The table has 15 entries per variant. The three zero skips fit rows packed end to end.
      qelBlendRowOps[variant * 15 + mode](reinterpret_cast<const uint8_t*>(src.data()), alpha.data(),
                                          reinterpret_cast<uint8_t*>(out.data()), 0, 0, 0, w, h, opacity);
      for (int i = 0; i < w * h; ++i) {
        int a = alpha[i];
        int wgt = variant == 0 ? (opacity * a) >> 7 : variant == 1 ? a : variant == 2 ? opacity : 128;
        // A weight of 0 must leave the destination pixel as it was, so the pixel function is not
        // called for it.
        uint32_t expect = wgt ? qelBlendMmxPixel(mode)(src[i], dst[i], wgt) : dst[i];
        // Variant 3 NORMAL is a straight copy: the output is the source, top byte included,
        // whereas the pixel functions keep the destination's top byte.
        if (variant == 3 && mode == 0) expect = src[i];
        ASSERT_EQ(out[i], expect) << "variant " << variant << " mode " << mode << " at " << i;
      }
    }
}

class QelBlendRowWidthTest : public VectorWidthTest {};

// Rows of odd widths that start off any alignment, with skips between rows, and alpha with runs of
// 0 and 128 as long as the widest step, runs of partial values, and bytes above 128.
TEST_P(QelBlendRowWidthTest, RowsMatchPixelFunctions) {
  // The offset is the number of pixels before the first row, and the skip is the number of pixels
  // between the end of one row and the start of the next.
  struct Case {
    int width, height, offset, skip;
  };
  const Case cases[] = {{1, 2, 0, 0}, {3, 3, 1, 5}, {7, 2, 3, 0}, {31, 3, 1, 1}, {33, 2, 2, 7},
                        {63, 2, 5, 3}, {65, 3, 0, 0}, {129, 4, 3, 17}, {200, 3, 1, 2}, {263, 2, 7, 9}};
  for (const Case& c : cases) {
    // For {3, 3, 1, 5} the pitch is 8 and total is 1 + 24 = 25, which covers the last row's
    // trailing skip.
    const int pitch = c.width + c.skip, total = c.offset + pitch * c.height;
    uint32_t seed = uint32_t(c.width * 977 + c.offset);
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<uint32_t> src(total), dst(total);
    // Pixel i's alpha is alpha[i + 1], so the alpha plane needs one extra byte.
    std::vector<uint8_t> alpha(total + 1);
    for (int i = 0; i < total; ++i) {
      src[i] = next(), dst[i] = next();
      uint32_t r = next() >> 24;
      // The alpha pattern changes every 64 pixels through five kinds: all 0, all 128, partial
      // values, values up to 255 on every third pixel (i % 3 == 0), and a mix of 0, 128 and
      // partial values.
      switch ((i / 64) % 5) {
        case 0: alpha[i + 1] = 0; break;
        case 1: alpha[i + 1] = 128; break;
        case 2: alpha[i + 1] = uint8_t(r % 129); break;
        case 3: alpha[i + 1] = uint8_t(i % 3 ? r % 129 : r); break;
        default: alpha[i + 1] = uint8_t(r % 3 == 0 ? 0 : r % 3 == 1 ? 128 : r % 129); break;
      }
    }
    for (int variant = 0; variant < 4; ++variant)
      for (int mode = 0; mode < QEL_BLEND_MODE_COUNT; ++mode) {
        // The opacity moves with the mode (77 + mode), so each mode meets a different weight.
        int opacity = variant == 1 || variant == 3 ? 128 : 77 + mode;
        std::vector<uint32_t> out = dst;
        // The alpha plane starts one byte further, so its rows and the colour rows are aligned apart.
        const uint8_t* a = alpha.data() + 1 + c.offset;
        // The skips are in bytes per plane: 4 * skip for the 32-bit colour planes and skip for the
        // 8-bit alpha plane.
        qelBlendRowOps[variant * 15 + mode](reinterpret_cast<const uint8_t*>(src.data() + c.offset), a,
                                            reinterpret_cast<uint8_t*>(out.data() + c.offset), 4 * c.skip, c.skip,
                                            4 * c.skip, c.width, c.height, opacity);
        for (int i = 0; i < total; ++i) {
          const int at = i - c.offset;
          uint32_t expect = dst[i];
          // Only pixels inside a row should change. Those in the leading offset or in a skip must
          // keep their destination value.
          if (at >= 0 && at % pitch < c.width) {
            int al = alpha[i + 1];
            int wgt = variant == 0 ? (opacity * al) >> 7 : variant == 1 ? al : variant == 2 ? opacity : 128;
            if (wgt) expect = qelBlendMmxPixel(mode)(src[i], dst[i], wgt);
            if (variant == 3 && mode == 0) expect = src[i];
          }
          ASSERT_EQ(out[i], expect) << "width " << c.width << " variant " << variant << " mode " << mode << " at " << i;
        }
      }
  }
}

// NORMAL at every opacity, on every vector path, against the channel formula
// out = d + floor((s - d) * w / 128): with an alpha plane (w = (opacity * a) >> 7, every alpha
// value along the row) and without (w = opacity). The widths end inside the widest vector step,
// fill whole steps, and leave a tail after them.
TEST_P(QelBlendRowWidthTest, NormalRowsWeighEveryOpacityByTheFormula) {
  // This is floor division for negative products: t = -255 * 64 = -16320 gives -((16320 + 127) /
  // 128) = -128, i.e. floor(-127.5).
  const auto channel = [](int s, int d, int w) {
    const int t = (s - d) * w;
    return d + (t >= 0 ? t / 128 : -((-t + 127) / 128));
  };
  // It builds only the low 24 bits, which is why the result is compared under the 0xFFFFFF mask.
  const auto blend = [&](uint32_t s, uint32_t d, int w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
      out |= uint32_t(channel(int(s >> shift) & 0xFF, int(d >> shift) & 0xFF, w)) << shift;
    return out;
  };
  for (int width : {1, 3, 8, 15, 16, 17, 31, 64, 71, 129, 263}) {
    uint32_t seed = uint32_t(width * 7919);
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<uint32_t> src(width), dst(width);
    std::vector<uint8_t> alpha(width);
    for (int i = 0; i < width; ++i) {
      src[i] = next(), dst[i] = next();
      // Since 37 shares no factor with 129, any 129 consecutive pixels take every alpha from 0 to
      // 128, so width 263 meets all of them.
      alpha[i] = uint8_t((i * 37 + width) % 129);
    }
    // Extremes where they make the largest steps: black over white and white over black.
    src[0] = 0x000000, dst[0] = 0xFFFFFF;
    // With alpha 128 on the last pixel, variant 0's weight equals the opacity there.
    if (width > 1) src[width - 1] = 0xFFFFFF, dst[width - 1] = 0x000000, alpha[width - 1] = 128;
    for (int variant : {0, 2})
      for (int opacity = 0; opacity <= 128; ++opacity) {
        std::vector<uint32_t> out = dst;
        qelBlendRowOps[variant * 15 + LAYERTYPE_NORMAL](reinterpret_cast<const uint8_t*>(src.data()), alpha.data(),
                                                        reinterpret_cast<uint8_t*>(out.data()), 0, 0, 0, width, 1,
                                                        opacity);
        for (int i = 0; i < width; ++i) {
          const int w = variant == 0 ? (opacity * alpha[i]) >> 7 : opacity;
          ASSERT_EQ(out[i] & 0xFFFFFF, blend(src[i], dst[i], w) & 0xFFFFFF)
              << "width " << width << " variant " << variant << " opacity " << opacity << " at " << i;
        }
      }
  }
}

// Every width test runs once for each of these values, given to the fixture through
// VectorWidthTest.
INSTANTIATE_TEST_SUITE_P(VectorWidths, QelBlendRowWidthTest, ::testing::Values(64, 32, 16, 0));

}  // namespace
