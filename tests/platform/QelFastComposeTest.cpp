/*
 * Tests the fast transformed-layer path of the compositor at each vector width VectorWidthTest
 * selects and at 0, the portable loop. numbered builds layers whose pixels encode their own
 * position so any sample can be checked exactly, and draw composes one layer onto a new target,
 * requires the fast profile, and returns the 24-bit pixels. Cases cover fixed-point step values,
 * bilinear zoom, a quarter turn, degenerate sizes, alpha and opacity weighting, and agreement with
 * the portable loop over varied layers.
 */
#include "platform/compose/QelFastCompose.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelBlend.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"
#include "platform/compose/compose_internal.h"
#include "tests/platform/VectorWidthTest.h"

namespace {

// Every case runs with each vector width the CPU has (64, 32 and 16 bytes, and the portable loop).
class QelFastComposeTest : public VectorWidthTest {};

// A W x H layer whose pixel (i, j) is 0x0000jj0ii0... unique per position.
QelObject* numbered(int w, int h, bool withAlpha) {
  // With alpha, every alpha byte is 128, full weight under the >> 7 scaling; without it, the layer
  // wraps a bare pixmap with a null alpha. Pixel (1, 2) holds 0x300020.
  QelObject* o = withAlpha ? qelPlainCreate(w, h, 0, 6) : qelPlainCreateFromPixmaps(qelPixmapCreate(w, h, 0), nullptr);
  QelPlain* p = qelPlainOf(o);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      p->colour->ops->putPixel(p->colour, i, j, uint32_t(0x100000 * (j + 1) + 0x10 * (i + 1)));
      if (withAlpha) p->alpha->data[j * p->alpha->stride + i] = 128;
    }
  return o;
}

std::vector<uint32_t> draw(QelObject* layer, int tw, int th) {
  QelPixmap* t = qelPixmapCreate(tw, th, 0);
  QelCompositor* c = qelCompositorCreate(t);
  qelCompositorSetLayers(c, &layer, 1);
  EXPECT_EQ(c->fast, 1);
  EXPECT_EQ(qelCompositorDraw(c), 0);
  std::vector<uint32_t> out;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) out.push_back(t->ops->getPixel(t, x, y) & 0xFFFFFF);
  qelCompositorDestroy(c);
  qelPixmapDestroy(t);
  return out;
}

TEST_P(QelFastComposeTest, StepsTruncateExactly) {
  // Steps are 16.16 fixed point and truncated: cos 30 gives 56755.2, stored as 56755, and sin 30
  // computes just under one half, so 32767. A zoom of 200 halves the per-column step to 0x8000,
  // and a zoom of 0 gives a row step of 0.
  QelAffineStep s = qelComposeStepOf(30, 100, 100);
  EXPECT_EQ(s.columnX, 56755);
  EXPECT_EQ(s.columnY, 32767);   // sin 30 is just below one half
  EXPECT_EQ(s.rowX, -32767);
  QelAffineStep r = qelComposeStepOf(90, 100, 100);
  EXPECT_EQ(r.columnX, 0);
  EXPECT_EQ(r.columnY, 65536);
  QelAffineStep z = qelComposeStepOf(0, 200, 0);
  EXPECT_EQ(z.columnX, 0x8000);
  EXPECT_EQ(z.rowY, 0);
}

// With the origin at the top left and zoom 200 the bounds are 6 wide, but columns and rows 4 and
// 5, which would sample from the last source column or row on, stay 0.
TEST_P(QelFastComposeTest, ZoomTwoDoublesEachSampleAndLeavesTheLastTwoColumns) {
  QelObject* o = numbered(3, 3, true);
  qelPlainOps(o)->setOrigin(o, AFFINEOFFSET_LEFT, AFFINEOFFSET_TOP);
  qelPlainOps(o)->setZoom(o, 200);
  EXPECT_EQ(qelPlainOf(o)->boundsWidth, 6);
  std::vector<uint32_t> out = draw(o, 6, 6);
  auto src = [](int i, int j) { return uint32_t(0x100000 * (j + 1) + 0x10 * (i + 1)); };
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t got = out[y * 6 + x];
      if (x >= 4 || y >= 4) {
        EXPECT_EQ(got, 0u) << x << "," << y;
        continue;
      }
      // Odd columns and rows sit halfway: fx = 128 gives the average of neighbours (truncated).
      int ix = x / 2, iy = y / 2, fx = (x & 1) * 128, fy = (y & 1) * 128, d = (fx * fy) >> 8;
      // At x = 1, y = 1, fx = fy = 128 and d = 64, so all four weights are 64; at x = 1, y = 0 the
      // weights are 128 and 128 across the row.
      int w00 = 256 - fx - fy + d, w10 = fx - d, w01 = fy - d, w11 = d;
      uint32_t expect = 0;
      for (int sh = 0; sh < 24; sh += 8) {
        auto c = [&](int i, int j) { return int(src(i, j) >> sh) & 0xFF; };
        int v = (c(ix, iy) * w00 + c(ix + 1, iy) * w10 + c(ix, iy + 1) * w01 + c(ix + 1, iy + 1) * w11) >> 8;
        expect |= uint32_t(v) << sh;
      }
      EXPECT_EQ(got, expect) << x << "," << y;
    }
  qelPlainOps(o)->destroy(o);
}

// After a quarter turn the bounds stay 4 x 4 at (0, 0), and target (X, Y) takes source (4 - Y, X):
// (0, 2) gets source (2, 0), while rows 0 and 1 would need source columns 4 and 3 and stay 0.
TEST_P(QelFastComposeTest, QuarterTurnPermutesPixelsAndLosesARow) {
  QelObject* o = numbered(4, 4, false);
  qelPlainOps(o)->setAngle(o, 90);
  QelPlain* p = qelPlainOf(o);
  // The box is 4 x 4 from (0, 0), so target row 4, which would sample source column 0, stays undrawn.
  EXPECT_EQ(p->boundsX, 0);
  EXPECT_EQ(p->boundsY, 0);
  EXPECT_EQ(p->boundsWidth, 4);
  EXPECT_EQ(p->boundsHeight, 4);
  std::vector<uint32_t> out = draw(o, 6, 6);
  auto src = [](int i, int j) { return uint32_t(0x100000 * (j + 1) + 0x10 * (i + 1)); };
  // Pivot (2, 2): target (X, Y) samples source (4 - Y, X) where both are below 3.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      int sx = 4 - y, sy = x;
      bool drawn = sx >= 0 && sx < 3 && sy >= 0 && sy < 3 && x < 4 && y < 4;
      EXPECT_EQ(out[y * 6 + x], drawn ? src(sx, sy) : 0u) << x << "," << y;
    }
  qelPlainOps(o)->destroy(o);
}

// A one-pixel-wide rotated image and a zero horizontal zoom, which leaves the bounds 0 wide, both
// leave every target pixel 0.
TEST_P(QelFastComposeTest, OnePixelWideImageAndZeroZoomDrawNothing) {
  QelObject* o = numbered(1, 4, false);
  qelPlainOps(o)->setAngle(o, 10);
  for (uint32_t v : draw(o, 6, 6)) EXPECT_EQ(v, 0u);
  qelPlainOps(o)->destroy(o);
  QelObject* z = numbered(4, 4, false);
  qelPlainOps(z)->setZoomXY(z, 0, 100);
  EXPECT_EQ(qelPlainOf(z)->boundsWidth, 0);
  for (uint32_t v : draw(z, 6, 6)) EXPECT_EQ(v, 0u);
  qelPlainOps(z)->destroy(z);
}

TEST_P(QelFastComposeTest, TransformedNormalWeighsAlphaAndOpacityAndKeepsTopByte) {
  QelObject* o = numbered(4, 4, true);
  QelPlain* p = qelPlainOf(o);
  qelPixmapFillAll(p->colour, 0xFFFFFF);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) p->alpha->data[j * p->alpha->stride + i] = 100;
  p->opacity = 90;
  qelPlainOps(o)->setOrigin(o, AFFINEOFFSET_LEFT, AFFINEOFFSET_TOP);
  qelPlainOps(o)->setZoom(o, 101);
  QelPixmap* t = qelPixmapCreate(4, 4, 0);
  qelPixmapFillAll(t, 0xAB000000);
  QelCompositor* c = qelCompositorCreate(t);
  qelCompositorSetLayers(c, &o, 1);
  qelCompositorDraw(c);
  // w = (90 * 100) >> 7 = 70, so each channel is (255 * 70) >> 7 = 139, and the 0xAB top byte of
  // the target survives.
  int w = (90 * 100) >> 7;
  EXPECT_EQ(t->ops->getPixel(t, 0, 0), 0xAB000000u | uint32_t((255 * w) >> 7) * 0x010101u);
  // A pixmap swapped for an unusable one after the layers were set is skipped, not read.
  QelPixmap* keep = p->colour;
  p->colour = qelPixmapCreate(4, 4, 3);
  qelPixmapFillAll(t, 0);
  // After the colour pixmap is swapped for a format-3 one, drawing still returns 0 but leaves the
  // pixel at 0.
  EXPECT_EQ(qelCompositorDraw(c), 0);
  EXPECT_EQ(t->ops->getPixel(t, 0, 0), 0u);
  // The swapped pixmap is freed and the original restored so the layer is destroyed with its own.
  qelPixmapDestroy(p->colour);
  p->colour = keep;
  qelCompositorDestroy(c);
  qelPixmapDestroy(t);
  qelPlainOps(o)->destroy(o);
}

// Layers wide enough for whole vector steps, at odd sizes and positions, with every alpha byte
// (those above 128 included), against the portable loop.
TEST_P(QelFastComposeTest, TransformedLayersMatchThePortableLoop) {
  struct Case {
    int w, h, x, y, angle, zoomX, zoomY, opacity, mode;
    bool alpha;
  };
  const Case cases[] = {
      {61, 47, 3, -5, 17, 130, 130, 100, LAYERTYPE_NORMAL, true},
      {61, 47, 3, -5, 17, 130, 130, 128, LAYERTYPE_NORMAL, false},
      {37, 29, -9, 4, 200, 77, 150, 128, LAYERTYPE_NORMAL, true},
      {4, 40, 20, 10, 33, 250, 90, 90, LAYERTYPE_NORMAL, true},   // a narrow plane
      {53, 41, 7, 2, 90, 100, 100, 128, LAYERTYPE_SCREEN, true},
      {53, 41, 0, 0, 301, 160, 120, 70, LAYERTYPE_MULTIPLY, false},
      {45, 45, 11, 13, 0, 113, 100, 128, LAYERTYPE_NORMAL, true},
  };
  const int tw = 83, th = 71;
  auto compose = [&](const Case& c) {
    QelObject* o = c.alpha ? qelPlainCreate(c.w, c.h, 0, 6) : qelPlainCreateFromPixmaps(qelPixmapCreate(c.w, c.h, 0), nullptr);
    QelPlain* p = qelPlainOf(o);
    uint32_t seed = uint32_t(c.w * 131 + c.angle);
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int j = 0; j < c.h; ++j)
      for (int i = 0; i < c.w; ++i) {
        p->colour->ops->putPixel(p->colour, i, j, next());
        // Roughly every ninth diagonal gets a random byte, which may be above 128; the rest stay
        // in 0..128.
        if (c.alpha) p->alpha->data[j * p->alpha->stride + i] = uint8_t((i + j) % 9 == 0 ? next() >> 24 : (i * 7 + j * 3) % 129);
      }
    o->ops->setPosition(o, c.x, c.y);
    p->opacity = c.opacity;
    p->blendMode = c.mode;
    qelPlainOps(o)->setAngle(o, c.angle);
    qelPlainOps(o)->setZoomXY(o, c.zoomX, c.zoomY);
    QelPixmap* t = qelPixmapCreate(tw, th, 0);
    uint32_t tseed = 99;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) t->ops->putPixel(t, x, y, tseed = tseed * 1664525u + 1013904223u);
    QelCompositor* comp = qelCompositorCreate(t);
    qelCompositorSetLayers(comp, &o, 1);
    // The rect starts at (1, 2) and stops short of the right edge, so vector runs start off the
    // row starts, and pixels outside it keep the random fill and must also match.
    EXPECT_EQ(qelCompositorDrawRect(comp, 1, 2, tw - 3, th - 2), 0);   // an area off the row starts
    std::vector<uint32_t> out;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) out.push_back(t->ops->getPixel(t, x, y));
    qelCompositorDestroy(comp);
    qelPixmapDestroy(t);
    qelPlainOps(o)->destroy(o);
    return out;
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got = compose(c);
    // Composes the same case again with vectors off and restores this case's width for the next
    // one.
    qelComposeUseVectorsUpTo(0);
    std::vector<uint32_t> expect = compose(c);
    qelComposeUseVectorsUpTo(GetParam());
    for (size_t n = 0; n < got.size(); ++n)
      ASSERT_EQ(got[n], expect[n]) << "angle " << c.angle << " size " << c.w << "x" << c.h << " at " << n % tw << ","
                                   << n / tw;
  }
}

// 64, 32 and 16 are vector widths in bytes; 0 selects the portable loop.
INSTANTIATE_TEST_SUITE_P(VectorWidths, QelFastComposeTest, ::testing::Values(64, 32, 16, 0));

}  // namespace
