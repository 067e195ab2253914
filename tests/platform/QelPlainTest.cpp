/*
 * Tests a plain image object built over a 100 by 50 colour pixmap: its type checks, starting
 * values, opacity and blend-mode setters, its bounding box after rotation, zoom and origin
 * changes, image replacement and blurring by a kernel. The fixture starts the Bpix module, creates
 * the object and destroys it through its ops after each test.
 */
#include "platform/compose/QelPlain.h"

#include <gtest/gtest.h>

#include "platform/blit/QelBpix.h"

namespace {

struct PlainFixture : ::testing::Test {
  QelObject* o = nullptr;
  void SetUp() override {
    qelBpixModuleStart();
    o = qelPlainCreate(100, 50, 0, 6);
    ASSERT_NE(o, nullptr);
  }
  void TearDown() override { qelPlainOps(o)->destroy(o); }
  QelPlain* p() { return qelPlainOf(o); }
  QelPlainOps* ops() { return qelPlainOps(o); }
};

// The object answers to both its own type and the base type.
TEST_F(PlainFixture, TypeInitialValuesAndQuery) {
  EXPECT_TRUE(o->ops->isA(o, &gQelObjectTypePlain));
  EXPECT_TRUE(o->ops->isA(o, &gQelObjectTypeNone));
  EXPECT_EQ(p()->opacity, 128);
  EXPECT_EQ(p()->zoomX, 100);
  EXPECT_EQ(p()->originX, AFFINEOFFSET_CENTER);
  EXPECT_EQ(o->query(o, 1), 1);
  EXPECT_EQ(o->query(o, 2), 0);
}

TEST_F(PlainFixture, OpacityKeepsTheLowByteAndModesAreChecked) {
  int cases[][2] = {{255, 128}, {254, 127}, {128, 64}, {1, 0}, {256, 0}};
  for (auto& c : cases) {
    // Values keep their low byte, so 256 becomes 0, and then scale as v * 128 / 255: 254 gives 127
    // and 128 gives 64.
    ops()->setOpacity(o, c[0]);
    EXPECT_EQ(p()->opacity, c[1]) << c[0];
  }
  EXPECT_EQ(ops()->blendMode(o, 3), 0);
  // -1 only reads the current mode; 15 is refused and leaves 3 in place.
  EXPECT_EQ(ops()->blendMode(o, -1), 3);
  EXPECT_EQ(ops()->blendMode(o, 15), -1);
  EXPECT_EQ(p()->blendMode, 3);
}

TEST_F(PlainFixture, BoundsTruncateInDoublePrecision) {
  struct Case {
    int angle, zoom, ox, oy;
    int x, y, w, h;
  } cases[] = {
      {90, 100, AFFINEOFFSET_CENTER, AFFINEOFFSET_CENTER, 25, -25, 50, 100},
      {270, 100, AFFINEOFFSET_CENTER, AFFINEOFFSET_CENTER, 24, -25, 51, 100},
      {0, 150, AFFINEOFFSET_CENTER, AFFINEOFFSET_CENTER, -25, -12, 150, 74},
      {30, 100, AFFINEOFFSET_CENTER, AFFINEOFFSET_CENTER, -5, -21, 110, 92},
      {45, 100, AFFINEOFFSET_CENTER, AFFINEOFFSET_CENTER, -3, -28, 106, 106},
      {0, 200, AFFINEOFFSET_CENTER, AFFINEOFFSET_CENTER, -50, -25, 200, 100},
      {0, 200, AFFINEOFFSET_LEFT, AFFINEOFFSET_TOP, 0, 0, 200, 100},
      {0, 200, AFFINEOFFSET_RIGHT, AFFINEOFFSET_BOTTOM, -100, -50, 200, 100},
  };
  // 90 and 270 degrees give boxes one pixel apart in x and width, and zoom 150 gives height 74
  // rather than 75, so the box is truncated from floating-point corners.
  for (const Case& c : cases) {
    ops()->setOrigin(o, c.ox, c.oy);
    ops()->setAngle(o, c.angle);
    ops()->setZoom(o, c.zoom);
    EXPECT_EQ(p()->boundsX, c.x) << c.angle << " " << c.zoom;
    EXPECT_EQ(p()->boundsY, c.y) << c.angle << " " << c.zoom;
    EXPECT_EQ(p()->boundsWidth, c.w) << c.angle << " " << c.zoom;
    EXPECT_EQ(p()->boundsHeight, c.h) << c.angle << " " << c.zoom;
  }
}

TEST_F(PlainFixture, ReplacedImageRecomputesBounds) {
  ops()->setZoom(o, 200);
  EXPECT_EQ(p()->boundsWidth, 200);
  ASSERT_EQ(ops()->attachPixmaps(o, qelPixmapCreate(10, 20, 0), nullptr), 0);
  EXPECT_EQ(p()->boundsWidth, 20);
  EXPECT_EQ(p()->boundsHeight, 40);
  // An alpha pixmap with no colour pixmap is refused and leaves colour null, after which blend
  // modes and angles are not accepted.
  EXPECT_EQ(ops()->attachPixmaps(o, nullptr, qelPixmapCreate(1, 1, 6)), -1);
  EXPECT_EQ(p()->colour, nullptr);
  EXPECT_EQ(ops()->blendMode(o, 2), -1);
  ops()->setAngle(o, 45);   // nothing without a colour pixmap
  EXPECT_EQ(p()->angle, 0);
}

TEST_F(PlainFixture, KernelBlursOnceAndOddSizesOnly) {
  QelPixmap* c = p()->colour;
  c->ops->putPixel(c, 50, 25, 0x300000);
  const uint32_t even[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  ops()->setKernel(o, even, 4, 3);
  // A kernel of even width is ignored, and the colour pixmap stays the same.
  EXPECT_EQ(p()->colour, c);
  const uint32_t k[3] = {1, 1, 1};
  ops()->setKernel(o, k, 3, 1);
  QelPixmap* b = p()->colour;
  EXPECT_NE(b, c);
  // The blur replaces the colour pixmap with a new one; 0x30 spread over three taps gives 0x10 at
  // the neighbour.
  EXPECT_EQ(b->ops->getPixel(b, 49, 25) & 0xFFFFFF, 0x100000u);
  EXPECT_EQ(p()->kernelWidth, 3);
}

TEST(QelPlainTest, OriginCodesPerAxis) {
  EXPECT_EQ(qelPlainResolveOrigin(AFFINEOFFSET_CENTER, 7, true), 3);
  EXPECT_EQ(qelPlainResolveOrigin(-100001, 7, true), 7);
  EXPECT_EQ(qelPlainResolveOrigin(-100001, 7, false), 0);
  EXPECT_EQ(qelPlainResolveOrigin(-100002, 7, true), 0);
  EXPECT_EQ(qelPlainResolveOrigin(-100002, 7, false), 7);
  EXPECT_EQ(qelPlainResolveOrigin(5, 7, false), 5);
}

}  // namespace
