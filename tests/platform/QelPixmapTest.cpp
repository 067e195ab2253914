/*
 * Checks pixmap creation and sizing, per-format pixel access and byte order, rectangle fills with
 * clipping, interleaved colour and alpha views over one buffer, cloning, overlapping copies and
 * masked blits.
 */
#include "platform/pixmap/QelPixmap.h"

#include <gtest/gtest.h>

#include "tests/platform/QelTestPixmap.h"

#include "platform/blit/QelBlit.h"
#include "platform/blit/QelBpix.h"

namespace {

TEST(QelPixmapTest, CreateRoundsRowsToThirtyTwoPixelsAndChecksSizes) {
  Pm a(qelPixmapCreate(33, 1, 0));
  ASSERT_NE(a.p, nullptr);
  // A 33-pixel row rounds up to 64 pixels: 256 bytes for format 0 here and 8 bytes for format 9
  // below, while capacityWidth keeps the requested 33.
  EXPECT_EQ(a.p->stride, 256);
  EXPECT_EQ(a.p->capacityWidth, 33);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.p->data) % 64, 0u);
  Pm bits(qelPixmapCreate(33, 2, 9));
  EXPECT_EQ(bits.p->stride, 8);
  EXPECT_EQ(bits.p->bytesPerPixel, 4);
  EXPECT_EQ(bits.p->pixelStep, 0);
  EXPECT_EQ(qelPixmapCreate(-1, 4, 0), nullptr);
  EXPECT_EQ(qelPixmapCreate(0x7FFFFFFF, 0x7FFFFFFF, 0), nullptr);
  EXPECT_EQ(qelPixmapCreate(4, 4, 42), nullptr);
  a.p->ops->setSize(a.p, 10, 99);
  int w, h;
  a.p->ops->getSize(a.p, &w, &h);
  EXPECT_EQ(w, 10);
  // Width 10 is taken but height 99 is not, since only 1 row exists.
  EXPECT_EQ(h, 1);
  a.p->ops->setSize(a.p, -1, -1);
  // Negative sizes restore the full capacityWidth of 33, not the 10 set before.
  EXPECT_EQ(a.p->width, 33);
}

TEST(QelPixmapTest, PixelRoundTripPerFormat) {
  struct Case {
    int format;
    uint32_t put, get;
  } cases[] = {
      {0, 0x12345678, 0x12345678}, {1, 0xAB123456, 0x123456}, {2, 0x123456, 0x123456},
      {3, 0x808080, 0x848284},     {4, 0x808080, 0x848484},   {5, 0x44112233, 0x44112233},
      {6, 255, 255},               {9, 7, 255},
  };
  for (const Case& c : cases) {
    Pm p(qelPixmapCreate(40, 2, c.format));
    p.put(33, 1, c.put);
    EXPECT_EQ(p.get(33, 1), c.get) << "format " << c.format;
    // Pixel 33 of row 1 lies past the first 32-pixel block; its neighbour staying 0 shows that a
    // write touches only its own pixel.
    EXPECT_EQ(p.get(32, 1), 0u) << "format " << c.format;
  }
  Pm rgb(qelPixmapCreate(1, 1, 2));
  rgb.put(0, 0, 0x112233);
  EXPECT_EQ(rgb.p->data[0], 0x11);
  Pm rgba(qelPixmapCreate(1, 1, 5));
  rgba.put(0, 0, 0x44112233);
  EXPECT_EQ(rgba.p->data[0], 0x11);
  EXPECT_EQ(rgba.p->data[3], 0x44);
  Pm a8(qelPixmapCreate(1, 1, 6));
  a8.put(0, 0, 255);
  EXPECT_EQ(a8.p->data[0], 128);
  a8.p->data[0] = 64;
  // Putting 255 stores 128, and a stored 64 reads 127, consistent with 64 * 255 / 128 truncated.
  EXPECT_EQ(a8.get(0, 0), 127u);
  Pm four(qelPixmapCreate(8, 1, 7));
  four.put(0, 0, 5);
  EXPECT_EQ(four.get(0, 0), 0u);
}

TEST(QelPixmapTest, FillClipsAndKeepsByteOrder) {
  Pm p(qelPixmapCreate(20, 3, 0));
  qelPixmapFillRect(p.p, -5, 0, 10, 1, 0xABCDEF);
  EXPECT_EQ(p.get(4, 0), 0xABCDEFu);
  EXPECT_EQ(p.get(5, 0), 0u);
  // A width of -1 runs to the right edge, here columns 15 to 19; the fill at x = -5 above covers
  // only columns 0 to 4.
  qelPixmapFillRect(p.p, 15, 1, -1, 1, 0x010203);
  EXPECT_EQ(p.get(19, 1), 0x010203u);
  EXPECT_EQ(p.get(14, 1), 0u);
  Pm rgb(qelPixmapCreate(2, 1, 2));
  qelPixmapFillAll(rgb.p, 0x112233);
  EXPECT_EQ(rgb.get(1, 0), 0x112233u);
  EXPECT_EQ(rgb.p->data[0], 0x11);
  Pm bgr(qelPixmapCreate(2, 1, 1));
  qelPixmapFillAll(bgr.p, 0x112233);
  EXPECT_EQ(bgr.p->data[0], 0x33);
  Pm a8(qelPixmapCreate(2, 1, 6));
  qelPixmapFillAll(a8.p, 0xFF);
  EXPECT_EQ(a8.p->data[1], 128);
  qelPixmapFillAll(a8.p, 0x80);
  EXPECT_EQ(a8.p->data[1], 64);
  Pm bits(qelPixmapCreate(40, 1, 9));
  qelPixmapFillRect(bits.p, 30, 0, 5, 1, 1);
  EXPECT_EQ(bits.get(34, 0), 255u);
  EXPECT_EQ(bits.get(35, 0), 0u);
  qelPixmapFill(nullptr, 1);
}

TEST(QelPixmapTest, InterleavedViewsReadTheirPixels) {
  uint8_t row[8] = {10, 20, 30, 64, 40, 50, 60, 128};
  QelPixmap colour, alpha;
  qelPixmapInitInterleaved(&colour, &alpha, 2, 1, 2, 8, row);
  EXPECT_EQ(colour.bitsPerPixel, 32);
  EXPECT_EQ(colour.pixelStep, 4);
  // Pixel 1 starts at byte 4 (pixelStep), so its bytes 40, 50 and 60 give 0x28323C; the alpha view
  // reads pixel 0's fourth byte, 64, as 127.
  EXPECT_EQ(colour.ops->getPixel(&colour, 1, 0) & 0xFFFFFF, 0x28323Cu);
  EXPECT_EQ(alpha.flags, uint32_t(QEL_PIXMAP_PER_PIXEL));
  EXPECT_EQ(alpha.ops->getPixel(&alpha, 0, 0), 127u);
  uint8_t grey[4] = {7, 64, 9, 128};
  QelPixmap g, ga;
  qelPixmapInitInterleaved(&g, &ga, 2, 1, 6, 4, grey);
  EXPECT_EQ(g.ops->getPixel(&g, 1, 0), 0x090909u);
  EXPECT_TRUE(qelPixmapIsGreyView(&g));
}

TEST(QelPixmapTest, CloneCopiesPixelsAndDropsReleaseHook) {
  static int released;
  released = 0;  // counted afresh in every run of the test
  Pm p(qelPixmapCreate(3, 3, 0));
  p.put(2, 2, 0x55);
  p.p->setReleaseHook(p.p, [](QelPixmap*, void*) { ++released; }, nullptr);
  {
    Pm c(qelPixmapClone(p.p));
    EXPECT_EQ(c.get(2, 2), 0x55u);
    EXPECT_NE(c.p->data, p.p->data);
  }
  // The clone does not carry the hook, so destroying it leaves the counter at 0; only the
  // original's destroy fires it.
  EXPECT_EQ(released, 0);
  qelPixmapDestroy(p.p);
  // Cleared so the holder does not destroy the pixmap a second time.
  p.p = nullptr;
  EXPECT_EQ(released, 1);
}

TEST(QelPixmapTest, CopyRowsWithinOnePixmapDownwardKeepsSource) {
  Pm p(qelPixmapCreate(2, 4, 0));
  for (int y = 0; y < 4; ++y) p.put(0, y, uint32_t(y + 1));
  // Rows 0 to 2 move down one row within the same pixmap; had row 1 been written before it was
  // read, rows 2 and 3 would also read 1.
  qelPixmapBlit(p.p, 0, 1, p.p, 0, 0, 1, 3);
  EXPECT_EQ(p.get(0, 1), 1u);
  EXPECT_EQ(p.get(0, 2), 2u);
  EXPECT_EQ(p.get(0, 3), 3u);
}

class QelPixmapMaskedTest : public ::testing::Test {
 protected:
  void SetUp() override { qelBpixModuleStart(); }
};

TEST_F(QelPixmapMaskedTest, PerPixelPathComputesEachChannel) {
  Pm dst(qelPixmapCreate(1, 1, 0)), src(qelPixmapCreate(1, 1, 0)), mask(qelPixmapCreate(1, 1, 6));
  dst.p->flags |= QEL_PIXMAP_PER_PIXEL;
  src.put(0, 0, 0x010000);
  mask.p->data[0] = 64;   // reads 127
  qelPixmapBlitMasked(dst.p, 0, 0, src.p, nullptr, mask.p);
  EXPECT_EQ(dst.get(0, 0), 0u);   // packed red and blue would leak 0x7F into blue
  dst.put(0, 0, 0x10FF20);
  src.put(0, 0, 0xF000E0);
  qelPixmapBlitMasked(dst.p, 0, 0, src.p, nullptr, mask.p);
  uint32_t r = (0x10 * 128 + 0xF0 * 127) / 255, g = (0xFF * 128) / 255, b = (0x20 * 128 + 0xE0 * 127) / 255;
  EXPECT_EQ(dst.get(0, 0), r << 16 | g << 8 | b);
}

TEST_F(QelPixmapMaskedTest, EnginePathCopiesOpaqueAndMixesPartial) {
  Pm dst(qelPixmapCreate(4, 1, 0)), src(qelPixmapCreate(4, 1, 0)), mask(qelPixmapCreate(4, 1, 6));
  qelPixmapFillAll(dst.p, 0xFF00FF);
  qelPixmapFillAll(src.p, 0x00FF00);
  uint8_t m[4] = {0, 128, 64, 1};
  for (int i = 0; i < 4; ++i) mask.p->data[i] = m[i];
  qelPixmapBlitMaskAt(dst.p, 0, 0, src.p, nullptr, mask.p, 0, 0);
  EXPECT_EQ(dst.get(0, 0), 0xFF00FFu);
  EXPECT_EQ(dst.get(1, 0), 0x00FF00u);
  EXPECT_EQ(dst.get(2, 0), 0x7F7F7Fu);   // 255 + (-255 * 64 >> 7) = 127
  // Mask 0 keeps the destination, 128 copies the source, 64 gives an even mix, and 1 moves the
  // channels only slightly, to 0xFD01FD.
  EXPECT_EQ(dst.get(3, 0), 0xFD01FDu);
  // A missing mask is an ordinary blit.
  qelPixmapBlitMasked(dst.p, 0, 0, src.p, nullptr, nullptr);
  EXPECT_EQ(dst.get(0, 0), 0x00FF00u);
}

TEST_F(QelPixmapMaskedTest, MaskAtShiftsNegativePositions) {
  Pm dst(qelPixmapCreate(4, 1, 0)), src(qelPixmapCreate(6, 1, 0)), mask(qelPixmapCreate(6, 1, 6));
  for (int i = 0; i < 6; ++i) src.put(i, 0, uint32_t(i + 1)), mask.p->data[i] = 128;
  qelPixmapBlitMaskAt(dst.p, -2, 0, src.p, nullptr, mask.p, 0, 0);
  // Placed at x = -2, the first two source columns fall off, so destination 0 gets source 2, value
  // 3.
  EXPECT_EQ(dst.get(0, 0), 3u);
  EXPECT_EQ(dst.get(3, 0), 6u);
}

}  // namespace
