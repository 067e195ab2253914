/*
 * Tests the compositor that blends a stack of plain layers into a target pixmap, under both
 * profiles chosen through qelBpixSetHasMmxForTest. A Scene owns the target and its layers,
 * reroutes the target's updateRect to a counter, and puts each new layer at the front of the list
 * it later hands to qelCompositorSetLayers. Each test creates a compositor on the target, sets the
 * layers, draws a rect or the whole target, then reads pixels back with the top byte masked off.
 */
#include "platform/compose/QelCompositor.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelBlend.h"
#include "platform/compose/QelPlain.h"

namespace {

// Counts updateRect calls made on any Scene target; a test resets it to 0 before it counts.
int gUpdates = 0;
void countUpdate(QelPixmap*, int, int, int, int) { ++gUpdates; }

struct Scene {
  QelPixmap* target;
  QelPixmapOps ops;
  std::vector<QelObject*> layers;
  // The target's ops table is copied into the Scene and only the copy gets countUpdate, so
  // target->ops points into this Scene and the target must not be used after the Scene is gone.
  explicit Scene(int w, int h, int format = 0) : target(qelPixmapCreate(w, h, format)) {
    ops = *target->ops;
    ops.updateRect = countUpdate;
    target->ops = &ops;
    qelPixmapFillAll(target, 0x204060);
  }
  ~Scene() {
    // Layers go through their plain ops, and the target is destroyed through the saved ops copy.
    for (QelObject* o : layers) qelPlainOps(o)->destroy(o);
    ops.destroy(target);
  }
  // A negative alphaStep gives a flat alpha of 128; otherwise alpha is (i * alphaStep + j) % 129,
  // so it stays in 0..128 (step 7 at i = 2, j = 3 gives 17). The colour gains i * 3 + j * 5 so
  // neighbouring pixels differ.
  QelObject* add(int w, int h, int x, int y, uint32_t colour, int alphaStep, int opacity, int mode = 0) {
    QelObject* o = qelPlainCreate(w, h, 0, 6);
    QelPlain* p = qelPlainOf(o);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        p->colour->ops->putPixel(p->colour, i, j, colour + uint32_t(i * 3 + j * 5));
        p->alpha->data[j * p->alpha->stride + i] = uint8_t(alphaStep < 0 ? 128 : (i * alphaStep + j) % 129);
      }
    o->ops->setPosition(o, x, y);
    p->opacity = opacity;
    p->blendMode = mode;
    layers.insert(layers.begin(), o);
    return o;
  }
  uint32_t get(int x, int y) const { return target->ops->getPixel(target, x, y) & 0xFFFFFF; }
};

class QelCompositorTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { qelBpixSetHasMmxForTest(GetParam()); }
  void TearDown() override { qelBpixSetHasMmxForTest(1); }
};

// Four overlapping layers, some past the target's edges, two using SCREEN and MULTIPLY, drawn in
// bands of 70 / pieces rows with the last band cut to fit: 3 pieces give a step of 23 and bands at
// rows 0, 23, 46 and a 1-row band at 69.
std::vector<uint32_t> compose(int pieces, int profile) {
  Scene s(70, 70);
  s.add(60, 60, 5, 5, 0x102030, 7, 128);
  s.add(50, 40, -10, 20, 0x405060, 3, 90, LAYERTYPE_SCREEN);
  s.add(30, 70, 40, -5, 0x706050, -1, 128);
  s.add(20, 20, 10, 10, 0x808080, -1, 64, LAYERTYPE_MULTIPLY);
  QelCompositor* c = qelCompositorCreate(s.target);
  EXPECT_EQ(qelCompositorSetLayers(c, s.layers.data(), int(s.layers.size())), 0);
  EXPECT_EQ(c->fast, profile);
  int step = 70 / pieces;
  for (int y = 0; y < 70; y += step) EXPECT_EQ(qelCompositorDrawRect(c, 0, y, 70, std::min(step, 70 - y)), 0);
  qelCompositorDestroy(c);
  std::vector<uint32_t> out;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) out.push_back(s.get(x, y));
  return out;
}

// Drawing in 1, 3 or 7 bands must give the same pixels under either profile.
TEST_P(QelCompositorTest, BandsAndPiecesEqualAWholePass) {
  std::vector<uint32_t> whole = compose(1, GetParam());
  EXPECT_EQ(compose(7, GetParam()), whole);
  EXPECT_EQ(compose(3, GetParam()), whole);
}

// The two full scenes use different blend code, so only their sizes are compared; the NORMAL-only
// scenes below are compared pixel by pixel, compositor ca made and drawn with the flag at 1 and cb
// with it at 0.
TEST(QelCompositorProfiles, FastAndGeneralPathsAgreeOnUnrotatedLayers) {
  qelBpixSetHasMmxForTest(1);
  std::vector<uint32_t> fast = compose(1, 1);
  qelBpixSetHasMmxForTest(0);
  std::vector<uint32_t> general = compose(1, 0);
  qelBpixSetHasMmxForTest(1);
  // Only MULTIPLY and SCREEN differ between the profiles; compare a pure NORMAL scene.
  Scene a(40, 40), b(40, 40);
  for (Scene* s : {&a, &b}) {
    s->add(30, 30, 2, 3, 0x102030, 5, 100);
    s->add(30, 30, 8, 6, 0x605040, -1, 77);
  }
  QelCompositor* ca = qelCompositorCreate(a.target);
  qelCompositorSetLayers(ca, a.layers.data(), 2);
  qelCompositorDraw(ca);
  qelBpixSetHasMmxForTest(0);
  QelCompositor* cb = qelCompositorCreate(b.target);
  qelCompositorSetLayers(cb, b.layers.data(), 2);
  qelCompositorDraw(cb);
  qelBpixSetHasMmxForTest(1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(a.get(x, y), b.get(x, y)) << x << "," << y;
  qelCompositorDestroy(ca);
  qelCompositorDestroy(cb);
  EXPECT_EQ(fast.size(), general.size());
}

// Over black, a white pixel comes out as (255 * w) >> 7 with w = (alpha * opacity) >> 7: alpha 128
// and opacity 100 give w 100 and 199 per channel, alpha 100 gives w 78 and 155, alpha 1 gives w 0
// and black.
TEST_P(QelCompositorTest, OpacityWeightsAlphaTimesOpacity) {
  Scene s(4, 1);
  qelPixmapFillAll(s.target, 0x000000);
  QelObject* o = s.add(4, 1, 0, 0, 0xFFFFFF, 0, 100);
  QelPlain* p = qelPlainOf(o);
  uint8_t a[4] = {128, 100, 1, 0};
  for (int i = 0; i < 4; ++i) p->alpha->data[i] = a[i];
  // Replaces the gradient add() wrote with plain white, so only alpha and opacity vary.
  qelPixmapFillAll(p->colour, 0xFFFFFF);
  QelCompositor* c = qelCompositorCreate(s.target);
  qelCompositorSetLayers(c, s.layers.data(), 1);
  ASSERT_EQ(qelCompositorDraw(c), 0);
  for (int i = 0; i < 4; ++i) {
    int w = (a[i] * 100) >> 7;
    EXPECT_EQ(s.get(i, 0), uint32_t((255 * w) >> 7) * 0x010101u) << i;
  }
  qelCompositorDestroy(c);
}

// Covers drawing with no layers (-1), a 70-row rect reaching the target in three updateRect calls,
// a zero width (-1), clipping at the left edge, a negative width that still draws column 39, and
// an empty layer list (-1).
TEST_P(QelCompositorTest, ClipsBandsAndCountsUpdates) {
  Scene s(40, 100);
  s.add(40, 100, 0, 0, 0x111111, -1, 128);
  QelCompositor* c = qelCompositorCreate(s.target);
  EXPECT_EQ(qelCompositorDrawRect(c, 0, 0, 10, 10), -1);   // no layers yet
  qelCompositorSetLayers(c, s.layers.data(), 1);
  gUpdates = 0;
  EXPECT_EQ(qelCompositorDrawRect(c, 0, 0, 40, 70), 0);
  EXPECT_EQ(gUpdates, 3);
  EXPECT_EQ(qelCompositorDrawRect(c, 0, 0, 0, 10), -1);
  qelPixmapFillAll(s.target, 0);
  EXPECT_EQ(qelCompositorDrawRect(c, -10, 0, 20, 1), 0);
  // Only columns 0..9 of row 0 lie in the rect from -10 with width 20; column 9 carries the layer
  // colour plus 9 * 3, and column 10 keeps the 0 fill.
  EXPECT_EQ(s.get(9, 0), 0x111111u + 9 * 3);
  EXPECT_EQ(s.get(10, 0), 0u);
  EXPECT_EQ(qelCompositorDrawRect(c, 30, 1, -1, 1), 0);
  EXPECT_EQ(s.get(39, 1), 0x111111u + 39 * 3 + 5);
  EXPECT_EQ(qelCompositorSetLayers(c, s.layers.data(), 0), -1);
  // A wider target grows the buffers.
  Scene wide(300, 40);
  wide.add(300, 40, 0, 0, 0x222222, 9, 128);
  qelCompositorSetLayers(c, wide.layers.data(), 1);
  // SetTarget returns the previous target; the 300-wide target needs a buffer of at least 300 *
  // 128.
  EXPECT_EQ(qelCompositorSetTarget(c, wide.target), s.target);
  EXPECT_GE(c->bufferSize, size_t(300 * 128));
  EXPECT_EQ(qelCompositorDraw(c), 0);
  EXPECT_EQ(qelCompositorSetTarget(c, nullptr), wide.target);
  qelCompositorDestroy(c);
}

// Runs each parameterised case with the flag at 0 and at 1.
INSTANTIATE_TEST_SUITE_P(Profiles, QelCompositorTest, ::testing::Values(0, 1));

}  // namespace
