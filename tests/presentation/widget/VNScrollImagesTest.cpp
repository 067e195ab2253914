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

}  // namespace
