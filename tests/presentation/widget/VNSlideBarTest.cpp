#include "presentation/widget/VNSlideBar.h"

#include "platform/pixmap/QelPixmap.h"
#include "tests/presentation/widget/WidgetFixture.h"

namespace {

using A = ScriptArgs;
using Commands = std::vector<std::string>;

class VNSlideBarTest : public WidgetFixture {
 protected:
  // A 200 x 10 bar at (100, 200): blue track, red knob 20 wide (L 200, K 20), parameter 9.
  VNSlideBar* bar(bool vertical = false, const char* knob = "cFF0000_20x10") {
    VNSlideBar* s = vertical ? make<VNSlideBar>({A::i(100), A::i(200), A::i(10), A::i(200), A::i(0), A::i(9), A::b(true)})
                             : make<VNSlideBar>({A::i(100), A::i(200), A::i(200), A::i(10), A::i(0), A::i(9)});
    call(s, "setImage", {A::s(vertical ? "c0000FF_10x200" : "c0000FF_200x10"), A::s(knob)});
    s->setAccele(recorder(), true);
    s->show();
    return s;
  }
};

TEST_F(VNSlideBarTest, TheKnobSitsAtItsScaledPlaceOnTheWindow) {
  open();
  VNSlideBar* s = bar();
  call(s, "setPos", {A::i(50)});
  EXPECT_EQ(s->knobX(), 89);  // (200 - 20 - 1) * 50 / 100
  frame();
  EXPECT_EQ(shown(100 + 89, 205), 0xFF0000u);
  EXPECT_EQ(shown(100 + 108, 205), 0xFF0000u);
  EXPECT_EQ(shown(100 + 88, 205), 0x0000FFu);
  EXPECT_EQ(shown(100 + 109, 205), 0x0000FFu);
  EXPECT_TRUE(recorder()->take().empty());  // setPos sends nothing
  // Out of range values are clamped; the range may run backwards.
  call(s, "setPos", {A::i(500)});
  EXPECT_EQ(s->position(), 100);
  call(s, "setRange", {A::i(100), A::i(0)});
  EXPECT_EQ(s->position(), 100);
  EXPECT_EQ(s->knobX(), 0);
  call(s, "setPos", {A::i(-3)});
  EXPECT_EQ(s->position(), 0);
  EXPECT_EQ(s->knobX(), 179);

  VNSlideBar* v = bar(true, "cFF0000_10x20");
  call(v, "setPos", {A::i(50)});
  EXPECT_EQ(v->knobX(), 0);
  EXPECT_EQ(v->knobY(), 89);
}

TEST_F(VNSlideBarTest, DraggingTheKnobSendsDragOnChangesAndOneSlideAtTheEnd) {
  open();
  VNSlideBar* s = bar();
  call(s, "setPos", {A::i(50)});
  mouse(MOUSE_MOVE, 100 + 89 + 5, 205);  // on the knob, 5 pixels into it
  EXPECT_TRUE(s->entered());
  mouse(MOUSE_PRESS, 194, 205, MOUSE_LEFT);
  EXPECT_TRUE(s->dragging());
  // The track's middle: t = 200 - 5 - 100 = 95, plus half a step 179 / 200 = 0; 95 * 100 / 179.
  mouse(MOUSE_MOVE, 200, 205);
  mouse(MOUSE_MOVE, 201, 205);  // 96 * 100 / 179 is 53 too: no new drag
  EXPECT_EQ(s->position(), 53);
  mouse(MOUSE_RELEASE, 201, 205, MOUSE_LEFT);
  mouse(MOUSE_RELEASE, 201, 205, MOUSE_LEFT);
  EXPECT_EQ(recorder()->take(), (Commands{"drag:9:53", "slide:9:53"}));
  // A press and release without a move sends nothing.
  mouse(MOUSE_MOVE, 100 + 94 + 2, 205);
  click(196, 205);
  EXPECT_TRUE(recorder()->take().empty());
  // The far end, in one move: the last position.
  mouse(MOUSE_PRESS, 196, 205, MOUSE_LEFT);
  mouse(MOUSE_MOVE, 299, 205);
  EXPECT_EQ(s->position(), 100);
  // Leaving the bar ends the drag as a release does: the chosen value still arrives.
  mouse(MOUSE_MOVE, 500, 500);
  EXPECT_FALSE(s->dragging());
  EXPECT_FALSE(s->entered());
  EXPECT_EQ(recorder()->take(), (Commands{"drag:9:100", "slide:9:100"}));
}

TEST_F(VNSlideBarTest, ClicksBeforeAndAfterTheKnobPageAndKeysWorkThroughSelectAndSubmit) {
  open();
  VNSlideBar* s = bar();
  call(s, "setPos", {A::i(50)});
  mouse(MOUSE_MOVE, 110, 205);  // before the knob
  click(110, 205);
  EXPECT_EQ(s->position(), 40);
  mouse(MOUSE_MOVE, 290, 205);  // after it
  click(290, 205);
  click(290, 205);
  EXPECT_EQ(recorder()->take(), (Commands{"slide:9:40", "slide:9:50", "slide:9:60"}));
  call(s, "disable");
  click(290, 205);
  EXPECT_TRUE(recorder()->take().empty());
  call(s, "enable");
  call(s, "select", {A::i(8)});
  call(s, "submit");
  EXPECT_TRUE(recorder()->take().empty());
  call(s, "select", {A::i(9)});
  call(s, "lineNext");
  call(s, "submit");
  EXPECT_EQ(recorder()->take(), (Commands{"slide:9:61", "slide:9:61"}));
}

TEST_F(VNSlideBarTest, LineAndPageStepsFollowTheRangeAndItsDirection) {
  open();
  VNSlideBar* s = bar();
  const struct {
    int min, max, line, page, start;
    const char* method;
    int want;
  } cases[] = {
      {0, 5, 1, 0, 0, "pageNext", 1},       // a tenth of 5 is 0: one step
      {5, 0, 1, 0, 3, "pageNext", 2},       // backwards: -1
      {0, 100, 1, 0, 50, "pageNext", 60},   // a tenth of the range
      {0, 100, 1, 0, 50, "pagePrev", 40},
      {0, 100, 1, 7, 50, "pageNext", 57},   // a set page step
      {100, 0, 1, 7, 50, "pageNext", 43},   // negated for a backward range
      {0, 100, 5, 0, 50, "lineNext", 55},
      {0, 100, 0, 0, 50, "linePrev", 49},   // a line step of 0 or less is 1
      {100, 0, 5, 0, 50, "lineNext", 45},
      {0, 100, 5, 0, 98, "lineNext", 100},  // clamped to the range
      {0, 100, 1, 0, 100, "lineNext", 100}, // no change: no "slide"
  };
  for (const auto& c : cases) {
    call(s, "setRange", {A::i(c.min), A::i(c.max)});
    call(s, "setLineStep", {A::i(c.line)});
    call(s, "setPageStep", {A::i(c.page)});
    call(s, "setPos", {A::i(c.start)});
    recorder()->take();
    call(s, c.method);
    EXPECT_EQ(s->position(), c.want) << c.min << ".." << c.max << " " << c.method;
    const Commands want = c.want == c.start ? Commands{} : Commands{"slide:9:" + std::to_string(c.want)};
    EXPECT_EQ(recorder()->take(), want) << c.method;
  }
}

TEST_F(VNSlideBarTest, TheDisplayRangeSizesTheKnob) {
  open();
  VNSlideBar* s = bar(false, "cFF0000_4x10");
  const struct {
    int n, k;
  } cases[] = {{10, 20}, {10, 20}, {200, 200}, {1, 4}, {-5, 4}, {50, 100}};
  for (const auto& c : cases) {
    call(s, "setDispRange", {A::i(c.n)});
    EXPECT_EQ(s->knobLength(), c.k) << c.n;
    int w = 0, h = 0;
    s->knobLayer()->getSize(&w, &h);
    EXPECT_EQ(w, c.k) << c.n;
    EXPECT_EQ(h, 10);
  }
}

TEST_F(VNSlideBarTest, HugeRangesPlaceTheKnobWithoutOverflow) {
  open();
  VNSlideBar* s = bar();
  call(s, "setRange", {A::i(0), A::i(2000000000)});
  call(s, "setPos", {A::i(2000000000)});
  EXPECT_EQ(s->knobX(), 179);
  call(s, "setPos", {A::i(1000000000)});
  EXPECT_EQ(s->knobX(), 89);
  // Without images the knob has no size and the track spans the bar.
  VNSlideBar* bare = make<VNSlideBar>({A::i(0), A::i(0), A::i(100), A::i(10)});
  call(bare, "setImage", {A::s("missing"), A::s("missing")});
  EXPECT_EQ(bare->knobLength(), 0);
  call(bare, "setPos", {A::i(100)});
  EXPECT_EQ(bare->knobX(), 99);
}

// The three slices: the first half as it is, the middle column repeated, the rest at the end.
TEST_F(VNSlideBarTest, AnImageIsStretchedInThreeSlicesAlongTheTrack) {
  open();
  const struct {
    int n, len;
    std::vector<int> want;  // source column shown at each destination column; -1 none
  } cases[] = {
      {5, 9, {0, 1, 2, 2, 2, 2, 2, 3, 4}},
      {4, 7, {0, 1, 2, 2, 2, 2, 3}},
      {5, 5, {0, 1, 2, 3, 4}},
      {5, 3, {0, 3, 4}},  // shorter than the image: the tail overwrites the head
      {1, 4, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ImageBuffer* src = ImageBuffer::create(c.n, 2, true);
    for (int i = 0; i < c.n; ++i) {
      qelPixmapFillRect(src->colour, i, 0, 1, 2, 0x010000u * static_cast<uint32_t>(i + 1));
      qelPixmapFillRect(src->alpha, i, 0, 1, 2, 255);
    }
    ImageBuffer* dst = ImageBuffer::create(c.len, 3, true);
    qelPixmapFill(dst->colour, 0);
    qelPixmapFill(dst->alpha, 0);
    vnWidgetStretchImage(dst, src, false);
    for (int x = 0; x < c.len; ++x) {
      const uint32_t got = *reinterpret_cast<uint32_t*>(qelPixmapAt(dst->colour, x, 1)) & 0xFFFFFF;
      EXPECT_EQ(got, 0x010000u * static_cast<uint32_t>(c.want[static_cast<size_t>(x)] + 1)) << c.n << "->" << c.len << " at " << x;
    }
    // Across the axis the image keeps its height: the third row stays empty.
    EXPECT_EQ(*qelPixmapAt(dst->alpha, 0, 2), 0);
    EXPECT_NE(*qelPixmapAt(dst->alpha, 0, 1), 0);
    ImageBuffer::release(src);
    ImageBuffer::release(dst);
  }
}

}  // namespace
