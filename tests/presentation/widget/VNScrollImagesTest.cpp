#include "presentation/widget/VNScrollImages.h"

#include "platform/compose/QelPlain.h"
#include "tests/presentation/widget/WidgetFixture.h"

namespace {

using A = ScriptArgs;

class VNScrollImagesTest : public WidgetFixture {
 protected:
  // A 200 x 100 view at the top-left with red (0, 0), blue (50, 60) and green (0, 150) entries.
  VNScrollImages* strip() {
    VNScrollImages* s = make<VNScrollImages>({A::i(0), A::i(0), A::i(200), A::i(100)});
    call(s, "entry", {A::i(0), A::i(0), A::s("cFF0000_100x50")});
    call(s, "entry", {A::i(0), A::i(150), A::s("c00FF00_100x50")});
    call(s, "entry", {A::i(50), A::i(60), A::s("c0000FF_100x50")});
    call(s, "entry", {A::i(0), A::i(0)});  // too few arguments: nothing
    call(s, "setOffset", {A::i(0), A::i(0)});
    call(s, "show", {A::b(true)});
    return s;
  }
};

TEST_F(VNScrollImagesTest, OnlyEntriesInViewHaveLayersAsTheContentScrolls) {
  open();
  VNScrollImages* s = strip();
  ASSERT_EQ(s->entryCount(), 3);
  // Kept by y: red, blue, green.
  ASSERT_NE(s->entryLayer(0), nullptr);
  ASSERT_NE(s->entryLayer(1), nullptr);
  EXPECT_EQ(s->entryLayer(2), nullptr);
  frame();
  EXPECT_EQ(shown(10, 10), 0xFF0000u);
  EXPECT_EQ(shown(60, 70), 0x0000FFu);

  call(s, "move", {A::i(0), A::i(-150), A::i(1000)});
  EXPECT_TRUE(s->moving());
  int lastY = 0;
  bool between = false;
  for (int i = 0; i < 40 && s->moving(); ++i) {
    tick(*engine_, 34);
    int x = 0, y = 0;
    s->getOffset(&x, &y);
    EXPECT_LE(y, lastY);  // never back
    between = between || (y < 0 && y > -150);
    lastY = y;
  }
  EXPECT_FALSE(s->moving());
  EXPECT_TRUE(between);
  int x = 0, y = 0;
  s->getOffset(&x, &y);
  EXPECT_EQ(y, -150);
  // Red (-150..-100) and blue (-90..-40) left the view and lost their layers; green came in.
  EXPECT_EQ(s->entryLayer(0), nullptr);
  EXPECT_EQ(s->entryLayer(1), nullptr);
  ASSERT_NE(s->entryLayer(2), nullptr);
  frame();
  EXPECT_EQ(shown(10, 10), 0x00FF00u);

  // A duration of 0 moves at once; red is shown again.
  call(s, "move", {A::i(0), A::i(0), A::i(0)});
  tick(*engine_, 0);
  EXPECT_FALSE(s->moving());
  EXPECT_NE(s->entryLayer(0), nullptr);
  EXPECT_EQ(s->entryLayer(2), nullptr);
  frame();
  EXPECT_EQ(shown(10, 10), 0xFF0000u);

  // The look reaches the entry layers; hiding releases them.
  call(s, "setOpacity", {A::i(50)});
  EXPECT_EQ(qelPlainOf(s->entryLayer(0)->plain())->opacity, 63);
  call(s, "show", {A::b(false)});
  EXPECT_EQ(s->entryLayer(0), nullptr);
  call(s, "move", {A::i(0), A::i(-10), A::i(100)});  // hidden: no move
  EXPECT_FALSE(s->moving());
}

TEST_F(VNScrollImagesTest, AScriptWaitsForTheMoveToEnd) {
  open();
  lua("s = engine.createObject('ScrollImages', 0, 0, 200, 100)\n"
      "s.entry(0, 0, 'cFF0000_100x50')\n"
      "s.setOffset(0, 0); s.show(true)\n"
      "s.wait(); first = 'yes'\n"
      "s.move(0, -60, 300); s.wait(); done = tostring(s.getY())\n");
  ASSERT_TRUE(runUntil("first", "yes", 1));
  ASSERT_TRUE(runUntil("done", "-60"));
}

// A move reaches its target however far it lies, in the time given; with no time to take the
// images are on the target when the call returns.
TEST_F(VNScrollImagesTest, AMoveGoesToAnyTargetInItsTimeOrAtOnce) {
  open();
  struct Case {
    int startX, startY, x, y, duration;
  };
  const Case cases[] = {
      {0, 0, 0, -150, 0},
      {0, 0, 30, -150, -1},
      {5, 5, 2147483647, -2147483647 - 1, -2147483647 - 1},
      {0, 0, 2147483647, 0, 1000},
      {-100, 100, 2147483647, -2147483647 - 1, 1000},
      {2147483647, -2147483647 - 1, -2147483647 - 1, 2147483647, 300},
      {0, 0, 0, -150, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " in " << c.duration);
    VNScrollImages* s = strip();
    call(s, "setOffset", {A::i(c.startX), A::i(c.startY)});
    call(s, "move", {A::i(c.x), A::i(c.y), A::i(c.duration)});
    int x = 0, y = 0;
    s->getOffset(&x, &y);
    if (c.duration <= 0) {
      EXPECT_FALSE(s->moving());
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      continue;
    }
    // On the way every place lies between start and target, and the move is done in its time.
    int ticks = 0;
    for (; s->moving() && ticks < c.duration / 34 + 3; ++ticks) {
      tick(*engine_, 34);
      s->getOffset(&x, &y);
      EXPECT_GE(x, std::min(c.startX, c.x));
      EXPECT_LE(x, std::max(c.startX, c.x));
      EXPECT_GE(y, std::min(c.startY, c.y));
      EXPECT_LE(y, std::max(c.startY, c.y));
    }
    EXPECT_FALSE(s->moving());
    EXPECT_LE(ticks, c.duration / 34 + 2);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    call(s, "show", {A::b(false)});
  }
}

}  // namespace
