/*
 * Tests the qelbpix templates for reading, mixing and pair-writing pixels, and the tables that
 * qelBpixModuleStart fills. read<from, to, dither> converts one pixel between format indexes, with
 * a 4x4 dither pattern chosen by position. mix and mixQuarter weigh one pixel over another on the
 * 0..128 scale. pairWrite also combines coverage into the destination alpha byte.
 */
#include "platform/blit/QelBpix.h"

#include <gtest/gtest.h>

using namespace qelbpix;

class QelBpixTest : public ::testing::Test {
 protected:
  void SetUp() override { qelBpixModuleStart(); }
};

TEST_F(QelBpixTest, DitherEntriesFollowTheRule) {
  // 5-6-5, offset index 0 (-3): red t = (8v - 24) / 8, green t = (8v + 12) / 8.
  EXPECT_EQ(qelBpixDitherTables[0][0][0][100], ((8 * 100 - 24) / 8 >> 3) << 11);
  EXPECT_EQ(qelBpixDitherTables[0][0][1][100], ((8 * 100 + 12) / 8 >> 2) << 5);
  EXPECT_EQ(qelBpixDitherTables[0][3][2][254], 31);   // clamped to 255
  EXPECT_EQ(qelBpixDitherTables[0][0][0][1], 0);      // (8 - 24) / 8 truncates to -2, clamped to 0
  // In 5-5-5, green moves by a full -8 * offset step: offset index 3 subtracts 24.
  EXPECT_EQ(qelBpixDitherTables[1][3][1][100], ((8 * 100 - 24) / 8 >> 3) << 5);
  // Replicating the top bits: green 100000 becomes 10000010 = 0x82, and red 10000 becomes 0x84.
  EXPECT_EQ(qelBpixExpandGreen6[32], 0x8200u);
  EXPECT_EQ(qelBpixExpandRed5[16], 0x840000u);
  EXPECT_EQ(qelBpixQuarterSteps[34], 4);
  EXPECT_EQ(qelBpixQuarterSteps[7], 1);
  EXPECT_EQ(qelBpixHasMmx(), 1);
}

TEST_F(QelBpixTest, DitheredReaderUsesThePatternOfThePosition) {
  uint8_t px[4] = {0x44, 0x44, 0x44, 0};
  // Position (x % 4, y % 4) picks the offset index. The second check shows the pattern repeats
  // every 4 columns and every 4 rows.
  const int pattern[4][4] = {{0, 2, 3, 1}, {3, 1, 0, 2}, {0, 2, 3, 1}, {3, 1, 0, 2}};
  const int offsets[4] = {-3, -1, 1, 3};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      int a = offsets[pattern[y][x]];
      uint32_t r = uint32_t((8 * 0x44 + a * 8) / 8) >> 3, g = uint32_t((8 * 0x44 - a * 4) / 8) >> 2;
      EXPECT_EQ((read<0, 3, true>(px, x, y)), r << 11 | g << 5 | r) << x << "," << y;
      EXPECT_EQ((read<0, 3, true>(px, x + 4, y + 8)), (read<0, 3, true>(px, x, y)));
    }
  // Without dither, each channel is just truncated to its field.
  EXPECT_EQ((read<0, 3, false>(px, 0, 0)), (0x44u >> 3) << 11 | (0x44u >> 2) << 5 | 0x44u >> 3);
  uint8_t p565[2] = {0x00, 0x84};   // red field 10000, green 100000, blue 00000
  // A 5-6-5 pixel becomes 5-5-5 by dropping green's low bit, so 100000 becomes 10000.
  EXPECT_EQ((read<3, 4, true>(p565, 0, 0)), 0x4200u);
  uint8_t p555[2] = {0x00, 0x42};   // red 10000, green 10000
  EXPECT_EQ((read<4, 3, true>(p555, 0, 0)), 0x8400u | 0x20u);
}

TEST_F(QelBpixTest, MixersFloorPerChannelAndKeepTopByte) {
  struct Case {
    uint32_t a, b;
    int k;
    uint32_t out;
  } cases[] = {
      {0x000000, 0xAAFFFFFF, 64, 0xAA7F7F7F}, {0xFFFFFF, 0x000000, 64, 0x7F7F7F},
      {0x010000, 0x000000, 127, 0x000000},    {0x123456, 0x654321, 128, 0x123456},
      {0x123456, 0x654321, 0, 0x654321},      {0x00FF00, 0xFF00FF, 1, 0xFD01FD},
  };
  // For 0x00FF00 over 0xFF00FF at k 1, red is 255 + floor(-255 / 128) = 253 = 0xFD and green is 0
  // + (255 >> 7) = 1.
  for (const Case& c : cases) EXPECT_EQ(mix<0>(c.a, c.b, c.k), c.out) << std::hex << c.a << " " << c.b;
  // 5-6-5 with k = 64: green uses 32 >> 6, red and blue 16 >> 5.
  EXPECT_EQ(mix<3>(0x0000, 0xFFFF, 64), (15u << 11) | (31u << 5) | 15u);
  EXPECT_EQ(mix<4>(0x7FFF, 0x0000, 64), (15u << 10) | (15u << 5) | 15u);
}

TEST_F(QelBpixTest, QuarterStepsUseTruncatingAverages) {
  uint32_t a = 0xFFFFFF, b = 0x000000;
  // The weight is taken in quarters: below 32 it gives nothing, and 32 gives 255 >> 2 = 0x3F.
  EXPECT_EQ(mixQuarter<1>(a, b, 31, 0), 0u);
  EXPECT_EQ(mixQuarter<1>(a, b, 32, 0), 0x3F3F3Fu);
  EXPECT_EQ(mixQuarter<1>(a, b, 64, 0), 0x7F7F7Fu);
  EXPECT_EQ(mixQuarter<1>(a, b, 96, 0), 0xBFBFBFu);
  EXPECT_EQ(mixQuarter<1>(a, b, 128, 0), 0xFFFFFFu);
  EXPECT_EQ(mixQuarter<1>(a, b, 24, 3), 0x3F3F3Fu);   // index 3 + dither 3
}

TEST_F(QelBpixTest, PairWriterUnitesCoverage) {
  uint8_t e = 0;
  // With a zero destination alpha the colour is painted as it is, and the alpha takes k.
  EXPECT_EQ(pairWrite<1>(0x804020, 0xFFFFFF, 64, &e), 0x804020u);   // e = 0 paints the colour
  EXPECT_EQ(e, 64);
  e = 128;
  // c' = c + (d - c) = d; result = d + 64 * (c - d) >> 7; e = 64 + 128 - 64.
  EXPECT_EQ(pairWrite<1>(0x000000, 0xFF0000, 64, &e), 0x7F0000u);
  EXPECT_EQ(e, 128);
  e = 128;
  // floor: 0 + (64 * (0 - 255) >> 7) = -128 below 255... c'=255, 255 + (64 * -255 >> 7) = 127.
  EXPECT_EQ(pairWrite<0>(0x000000, 0x110000FF, 64, &e), 0x1100007Fu);
}
