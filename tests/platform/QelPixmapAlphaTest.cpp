/*
 * Checks operations on format-6 pixmaps, whose one stored byte per pixel the tests read directly:
 * scaling stored values, deriving them from colour luminance, fading by a map, shifted copies,
 * kernel convolution alone and together with colour, and halving a colour pixmap. Each test builds
 * tiny pixmaps, writes raw bytes or pixels, and compares the result with values worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include "platform/blit/QelBpix.h"
#include "platform/pixmap/QelPixmap.h"

namespace {

// Owns one pixmap and destroys it with the holder; get and put go through the pixmap's ops table
// rather than raw bytes.
struct Pm {
  QelPixmap* p;
  explicit Pm(QelPixmap* q) : p(q) {}
  ~Pm() { qelPixmapDestroy(p); }
  uint32_t get(int x, int y) const { return p->ops->getPixel(p, x, y); }
  void put(int x, int y, uint32_t v) const { p->ops->putPixel(p, x, y, v); }
};

TEST(QelPixmapAlphaTest, ScaleAlphaAndToAlpha) {
  Pm a(qelPixmapCreate(3, 1, 6));
  a.p->data[0] = 255, a.p->data[1] = 128, a.p->data[2] = 1;
  // 255, 128 and 1 become 128, 64 and 0, which matches v * 128 / 255 truncated.
  qelPixmapScaleAlpha(a.p);
  EXPECT_EQ(a.p->data[0], 128);
  EXPECT_EQ(a.p->data[1], 64);
  EXPECT_EQ(a.p->data[2], 0);
  Pm white(qelPixmapCreate(1, 1, 0));
  white.put(0, 0, 0xFFFFFF);
  qelPixmapToAlpha(a.p, 0, 0, white.p, 0, 0, 1, 1, 0);
  EXPECT_EQ(a.p->data[0], 128);
  // White gives the full 128 when the last argument is 0 and gives 0 when it is 1, so 1 inverts
  // the result.
  qelPixmapToAlpha(a.p, 0, 0, white.p, 0, 0, 1, 1, 1);
  EXPECT_EQ(a.p->data[0], 0);
  // Pure red weighs 307 in either byte order.
  Pm bgr(qelPixmapCreate(1, 1, 0)), rgb(qelPixmapCreate(1, 1, 2));
  bgr.put(0, 0, 0xFF0000);
  rgb.put(0, 0, 0xFF0000);
  qelPixmapToAlpha(a.p, 0, 0, bgr.p, 0, 0, 1, 1, 0);
  qelPixmapToAlpha(a.p, 1, 0, rgb.p, 0, 0, 1, 1, 0);
  // 307 * 255 >> 10 is 76, and 76 * 128 / 255 truncates to 38.
  EXPECT_EQ(a.p->data[0], (307 * 255 >> 10) * 128 / 255);
  EXPECT_EQ(a.p->data[1], a.p->data[0]);
}

TEST(QelPixmapAlphaTest, FadeMapStaysWithinOpaque) {
  Pm a(qelPixmapCreate(4, 1, 6)), map(qelPixmapCreate(4, 1, 6));
  uint8_t m[4] = {0, 10, 100, 129}, start[4] = {0, 0, 50, 0};
  for (int i = 0; i < 4; ++i) map.p->data[i] = m[i], a.p->data[i] = start[i];
  // Entries 0 and 1 saturate at 128; entry 2 gains 30 * 128 / 255 = 15 and ends at 65.
  qelPixmapFadeMap(a.p, 0, 0, map.p, 0, 0, 4, 1, 255, 3, 10);
  EXPECT_EQ(a.p->data[0], 128);   // (128 - 0) * 10 + 1 would wrap to 1
  EXPECT_EQ(a.p->data[1], 128);
  EXPECT_EQ(a.p->data[2], 50 + 30 * 128 / 255);
  EXPECT_EQ(a.p->data[3], 0);     // map above the threshold
  a.p->data[1] = 0;
  qelPixmapFadeMap(a.p, 0, 0, map.p, 0, 0, 4, 1, 20, 1, 1);   // t = 10
  EXPECT_EQ(a.p->data[1], 1);
}

TEST(QelPixmapAlphaTest, CopyShiftedClampsShift) {
  Pm a(qelPixmapCreate(1, 1, 6)), b(qelPixmapCreate(1, 1, 6));
  b.p->data[0] = 200;
  qelPixmapCopyShifted(a.p, 0, 0, b.p, 0, 0, 1, 1, 2);
  EXPECT_EQ(a.p->data[0], 50);
  // 200 >> 2 is 50; a shift of 40 is clamped and yields 0 rather than shifting a 32-bit value past
  // its width.
  qelPixmapCopyShifted(a.p, 0, 0, b.p, 0, 0, 1, 1, 40);
  EXPECT_EQ(a.p->data[0], 0);
}

TEST(QelPixmapAlphaTest, ConvolveAveragesInsideTapsOnly) {
  Pm src(qelPixmapCreate(3, 1, 6)), dst(qelPixmapCreate(3, 1, 6));
  src.p->data[0] = 30, src.p->data[1] = 60, src.p->data[2] = 91;
  const uint32_t k3[3] = {1, 2, 1};
  // At the edges only taps inside the row count, and the divisor is their weight sum: x = 0 gives
  // (60 + 60) / 3 = 40, and x = 2 gives 242 / 3 = 80.
  qelPixmapConvolve(dst.p, 0, 0, src.p, 0, 0, 3, 1, k3, 3, 1);
  EXPECT_EQ(dst.p->data[0], (30 * 2 + 60) / 3);
  EXPECT_EQ(dst.p->data[1], (30 + 120 + 91) / 4);
  EXPECT_EQ(dst.p->data[2], (60 + 182) / 3);
  Pm untouched(qelPixmapCreate(3, 1, 6));
  const uint32_t k4[4] = {1, 1, 1, 1};
  // A kernel of even width is rejected, and the destination keeps its zeros.
  qelPixmapConvolve(untouched.p, 0, 0, src.p, 0, 0, 3, 1, k4, 4, 1);
  EXPECT_EQ(untouched.p->data[1], 0);
  // Large weights do not wrap.
  const uint32_t big[3] = {100000, 100000, 100000};
  qelPixmapConvolve(dst.p, 0, 0, src.p, 0, 0, 3, 1, big, 3, 1);
  EXPECT_EQ(dst.p->data[1], (30 + 60 + 91) / 3);
}

TEST(QelPixmapAlphaTest, ConvolveAlphaPullsColourTowardGreyAndDoesNotWrap) {
  Pm sc(qelPixmapCreate(3, 1, 0)), sa(qelPixmapCreate(3, 1, 6)), dc(qelPixmapCreate(3, 1, 0)), da(qelPixmapCreate(3, 1, 6));
  sc.put(0, 0, 0xFFFFFF), sc.put(1, 0, 0), sc.put(2, 0, 0xFFFFFF);
  sa.p->data[0] = 128, sa.p->data[1] = 0, sa.p->data[2] = 64;
  const uint32_t k[3] = {300, 300, 300};   // weighted sums above 65535
  qelPixmapConvolveAlpha(dc.p, da.p, 0, 0, sc.p, sa.p, 0, 0, 3, 1, k, 3, 1);
  // Taps at x = 1: 255, 128 (alpha 0), 128 + (64 * 127 >> 7) = 191.
  EXPECT_EQ(dc.get(1, 0) & 0xFF, uint32_t((255 + 128 + 191) / 3));
  EXPECT_EQ(da.p->data[1], (128 + 0 + 64) / 3);
  // (0 - 128) * 64 >> 7 floors to -64 for a black tap at half alpha.
  sc.put(0, 0, 0);
  sa.p->data[0] = 64;
  const uint32_t one[1] = {1};
  qelPixmapConvolveAlpha(dc.p, da.p, 0, 0, sc.p, sa.p, 0, 0, 1, 1, one, 1, 1);
  EXPECT_EQ(dc.get(0, 0) & 0xFF, 64u);
}

TEST(QelPixmapAlphaTest, ReduceAveragesNestedAndTruncates) {
  qelBpixModuleStart();
  Pm src(qelPixmapCreate(3, 3, 0));
  src.put(0, 0, 0x000000), src.put(1, 0, 0x0000FF), src.put(0, 1, 0x00FF00), src.put(1, 1, 0x030303);
  src.put(2, 2, 0xFFFFFF);
  Pm out(qelPixmapReduce(nullptr, src.p, 1));
  ASSERT_NE(out.p, nullptr);
  EXPECT_EQ(out.p->width, 1);
  // avg(avg(0, 0xFF) = 0x7F, avg(0xFF00, 0x030303)) -> per channel truncating.
  uint32_t top = 0x00007F, bottom = (0x00FF00 & 0x030303) + (((0x00FF00 ^ 0x030303) >> 1) & 0x7F7F7F);
  // Only the top-left 2 by 2 block is averaged, so the white pixel at (2, 2) is dropped; bottom
  // works out to 0x018101 and the result to 0x004040.
  EXPECT_EQ(out.get(0, 0), (top & bottom) + (((top ^ bottom) >> 1) & 0x7F7F7F));
  Pm dst16(qelPixmapCreate(1, 1, 3));
  qelPixmapReduce(dst16.p, src.p, 1);
  EXPECT_NE(dst16.get(0, 0), 0u);
  // A reduction of 31 returns null.
  EXPECT_EQ(qelPixmapReduce(nullptr, src.p, 31), nullptr);
}

}  // namespace
