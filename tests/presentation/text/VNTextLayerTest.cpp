#include "presentation/text/VNTextLayer.h"

#include <string>
#include <vector>

#include "tests/common/LogCapture.h"
#include "tests/common/QelTestFont.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

// A stand-in for the text context: it records what the layer asks of it.
class FakeContext : public VNObject {
 public:
  FakeContext(VNEngine* engine, VNTextLayer* layer) : VNObject(engine), layer_(layer) {
    layer_->addRef();
    layer_->addContext(handle());
  }
  ~FakeContext() override {
    layer_->removeContext(handle());
    layer_->release();
  }
  VNTextContext* handle() { return reinterpret_cast<VNTextContext*>(this); }
  static FakeContext* of(VNTextContext* c) { return reinterpret_cast<FakeContext*>(c); }

  VNTextLayer* layer_;
  std::vector<bool> resets;
  std::vector<VNTextInfo*> forgotten;
  std::vector<int> cursorWidths;
  int cursorX = 5, cursorY = 7;
};

const VNTextContextOps kFakeOps = {
    [](VNEngine* engine, VNTextLayer* layer) -> VNObject* { return new FakeContext(engine, layer); },
    [](VNTextContext* c, bool all) { FakeContext::of(c)->resets.push_back(all); },
    [](VNTextContext* c, VNTextInfo* run) { FakeContext::of(c)->forgotten.push_back(run); },
    [](VNTextContext* c, int width) {
      FakeContext* f = FakeContext::of(c);
      f->cursorWidths.push_back(width);
      f->layer_->setCursorPosition(f->cursorX, f->cursorY);
    },
};

// A pixel rectangle, right and bottom exclusive.
struct Box {
  int x0, y0, x1, y1;
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

class VNTextLayerTest : public QelTestFontSuite<DisplayFixture> {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    vnSetTextContextOps(&kFakeOps);
    open();
  }
  void TearDown() override {
    owned_.clear();
    DisplayFixture::TearDown();
    vnSetTextContextOps(nullptr);
  }
  // A layer in the QelBox face; quality 1 picks the anti-aliased outline glyphs.
  VNTextLayer* make(int x, int y, int w, int h, int margin = 16, bool mouseSelect = false, bool keepLines = false,
                    int flags = 1) {
    auto* t = new VNTextLayer(engine_.get(), x, y, w, h, margin, margin, margin, margin, 0, mouseSelect, keepLines);
    owned_.emplace_back(t);
    t->setFont("QelBox", flags);
    return t;
  }
  // A run as a context starts it, with characters placed one by one.
  VNTextInfo* write(VNTextLayer* t, int x, int y, const char* text, int id, int size = 24, int colour = 0xFFFFFF) {
    auto* run = new VNTextInfo;
    run->x = x, run->y = y, run->size = size, run->colour = colour, run->id = id;
    t->addTextInfo(run);
    std::deque<PendingRuby> none;
    for (const char* p = text; int code = qelTextNextChar(&p, 0);) t->placeChar(run, code, none);
    return run;
  }
  // Every pixel of the area shows `ink` inside one of the boxes and `paper` elsewhere.
  void expectScreen(const Box& area, const std::vector<Box>& ink, const std::vector<Box>& holes, uint32_t colour,
                    uint32_t paper = 0) {
    for (int y = area.y0; y < area.y1; ++y)
      for (int x = area.x0; x < area.x1; ++x) {
        bool on = false;
        for (const Box& b : ink) on = on || b.holds(x, y);
        for (const Box& b : holes) on = on && !b.holds(x, y);
        ASSERT_EQ(shown(x, y), on ? colour : paper) << x << "," << y;
      }
  }
  std::vector<std::unique_ptr<VNTextLayer, Release>> owned_;
};

// At size 24 in QelBox: a hiragana is a box 3..21 of its 24-pixel cell both ways; a katakana the
// same frame with a hole 9..15; an ASCII character a bar x 3..9, y 6..21 of a 12-pixel cell.
TEST_F(VNTextLayerTest, PutsDrawsShiftJisTextAtTheMarginsToExactPixels) {
  for (int flags : {1, 0}) {  // anti-aliased outline and two-level glyphs
    SCOPED_TRACE(flags);
    VNTextLayer* t = make(100, 50, 400, 200, 16, false, false, flags);
    t->show();
    t->puts(0, 0, "あアA", 0);
    t->setFontColour(0xFF0000, 0);
    t->puts(10, 33, "い", 0);
    frame();
    ASSERT_EQ(t->lines().size(), 2u);
    EXPECT_EQ(t->lines()[0]->width, 60);
    EXPECT_EQ(t->textBottom(), 33);
    // The surface stands at (x + left, y); text y 0 is the top margin.
    const int ox = 116, oy = 66;
    expectScreen({100, 50, 500, 98},
                 {{ox + 3, oy + 3, ox + 21, oy + 21}, {ox + 27, oy + 3, ox + 45, oy + 21}, {ox + 51, oy + 6, ox + 57, oy + 21}},
                 {{ox + 33, oy + 9, ox + 39, oy + 15}}, 0xFFFFFF);
    expectScreen({100, 99, 500, 250}, {{ox + 13, oy + 36, ox + 31, oy + 54}}, {}, 0xFF0000);
    owned_.clear();
    frame();
  }
}

TEST_F(VNTextLayerTest, AScriptLayerHasTheDefaultsAndItsMethodsSetThem) {
  lua("t = engine.createObject('TextLayer', 10, 20)\n"
      "t.setFontSize(36); p1 = t.getSelectId()\n");
  auto* t = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("t"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->x(), 10);
  EXPECT_EQ(t->y(), 20);
  EXPECT_EQ(t->width(), 800);
  EXPECT_EQ(t->height(), 600);
  EXPECT_EQ(t->top() + t->left() + t->bottom() + t->right(), 64);
  int w = 0, h = 0;
  t->getSize(&w, &h);
  EXPECT_EQ(w, 784);
  EXPECT_EQ(h, 584);
  int px = 0, py = 0;
  t->getPosition(&px, &py);
  EXPECT_EQ(px, 26);
  EXPECT_EQ(py, 20);
  EXPECT_EQ(t->defaultSize(), 36);
  EXPECT_EQ(t->defaultPitch(), 49);  // 33 * 36 / 24
  EXPECT_EQ(scriptGlobal(*engine_, "p1"), "-2");

  lua("t.setFontSize(30, 40); t.setFontColor(0x112233, 0x445566); t.setFontColor(0x778899)\n"
      "t.setFontSize(); t.setFontColor(); t.setFontAttr(); t.setWait(); t.setFont()\n"
      "t.setFontAttr(5); t.setWait(50); t.setAutoRoll(true); t.setSelectColor(0xABCDEF); t.setCurrentId(3)\n"
      "t.setSelectId(7); s1 = t.getSelectId(); t.setSelectId(); s2 = t.getSelectId()\n");
  EXPECT_EQ(t->defaultSize(), 30);
  EXPECT_EQ(t->defaultPitch(), 40);
  EXPECT_EQ(t->defaultColour(), 0x778899);
  EXPECT_EQ(t->defaultEdgeColour(), 0x445566);
  EXPECT_EQ(t->defaultAttr(), 5);
  EXPECT_EQ(t->waitPerChar(), 50);
  EXPECT_TRUE(t->autoRoll());
  EXPECT_EQ(t->currentId(), 3);
  EXPECT_EQ(scriptGlobal(*engine_, "s1"), "7");
  EXPECT_EQ(scriptGlobal(*engine_, "s2"), "-2");

  struct Case {
    const char* args;
    int left, top, right, bottom, width;
  } cases[] = {
      {"0, 0, 300, 200", 16, 16, 16, 16, 300},
      {"0, 0, 300, 200, 4", 4, 4, 4, 4, 300},
      {"0, 0, 300, 200, 4, 9", 9, 4, 9, 4, 300},
      {"0, 0, 300, 200, 4, 9, 1", 9, 4, 9, 4, 300},
      {"0, 0, 300, 200, 1, 2, 3, 4", 2, 1, 4, 3, 300},
      {"0, 0, 30, 200, 4, 20", 0, 4, 0, 4, 30},  // w below left + right: no side margins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    lua(std::string("t.resize(") + c.args + ")");
    EXPECT_EQ(t->left(), c.left);
    EXPECT_EQ(t->top(), c.top);
    EXPECT_EQ(t->right(), c.right);
    EXPECT_EQ(t->bottom(), c.bottom);
    EXPECT_EQ(t->width(), c.width);
    t->getSize(&w, &h);
    EXPECT_EQ(w, c.width - c.left);
    EXPECT_EQ(h, 200 - c.bottom);
  }
  lua("t.resize(1, 2, 3)");  // too few: nothing changes
  EXPECT_EQ(t->width(), 30);
}

// A size alone scales the pitch with it; a size with a pitch keeps both as given, a negative pitch
// too. Each case starts from size 24, pitch 33.
TEST_F(VNTextLayerTest, SetFontSizeStoresAGivenPitchAndScalesAMissingOne) {
  struct Case {
    const char* args;
    int size, pitch;
  } cases[] = {
      {"36", 36, 49}, {"12", 12, 16}, {"30, 40", 30, 40}, {"30, -1", 30, -1},
      {"30, -5", 30, -5}, {"0, -1", 0, -1}, {"24, 0", 24, 0}, {"-24", -24, -33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    lua(std::string("t = engine.createObject('TextLayer', 0, 0, 400, 200); t.setFontSize(") + c.args + ")");
    auto* t = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("t"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->defaultSize(), c.size);
    EXPECT_EQ(t->defaultPitch(), c.pitch);
    lua("t = nil; collectgarbage()");
  }
}

TEST_F(VNTextLayerTest, PutsAlignsLeftCentredAndFromTheRightMargin) {
  VNTextLayer* t = make(0, 0, 400, 200);  // text area 368
  t->show();
  t->puts(5, 0, "あい", 0);
  t->puts(5, 40, "あい", 1);
  t->puts(10, 80, "あい", 2);
  t->puts(0, 120, nullptr, 0);
  ASSERT_EQ(t->lines().size(), 3u);
  EXPECT_EQ(t->lines()[0]->x, 5);
  EXPECT_EQ(t->lines()[1]->x, 160);
  EXPECT_EQ(t->lines()[2]->x, 310);
  EXPECT_EQ(t->lines()[1]->id, 0);
  frame();
  // Right-aligned: its second box ends 10 + 3 pixels before the right margin.
  EXPECT_EQ(shown(16 + 310 + 24 + 20, 16 + 80 + 10), 0xFFFFFFu);
  EXPECT_EQ(shown(16 + 310 + 24 + 21, 16 + 80 + 10), 0u);
  EXPECT_EQ(shown(16 + 160 + 3, 16 + 40 + 3), 0xFFFFFFu);
}

TEST_F(VNTextLayerTest, ShadowOutlineAndDoubleStrikeDrawTheEdgeColourAroundTheText) {
  struct Case {
    int flags;
    std::vector<std::pair<int, int>> edge, text, none;  // offsets in the run's cell
  } cases[] = {
      {1 | 2, {{22, 22}, {5, 22}}, {{3, 3}, {20, 20}}, {{2, 2}, {23, 23}}},
      {1 | 4, {{1, 10}, {22, 10}, {10, 1}, {10, 22}, {1, 1}, {22, 22}}, {{3, 3}, {20, 20}}, {{0, 10}, {23, 10}}},
      {1 | 8, {}, {{3, 3}, {21, 20}}, {{22, 20}, {2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    VNTextLayer* t = make(0, 0, 200, 100, 16, false, false, c.flags);
    t->setFontColour(0xFFFFFF, 0x0000FF);
    t->show();
    t->puts(0, 0, "あ", 0);
    frame();
    for (auto [x, y] : c.edge) EXPECT_EQ(shown(16 + x, 16 + y), 0x0000FFu) << x << "," << y;
    for (auto [x, y] : c.text) EXPECT_EQ(shown(16 + x, 16 + y), 0xFFFFFFu) << x << "," << y;
    for (auto [x, y] : c.none) EXPECT_EQ(shown(16 + x, 16 + y), 0u) << x << "," << y;
    owned_.clear();
    frame();
  }
}

TEST_F(VNTextLayerTest, PlacedCharactersDrawAtOnceWhileShownAndWithTheRedrawWhileHidden) {
  VNTextLayer* t = make(0, 0, 300, 200);
  VNTextInfo* run = write(t, 0, 0, "あ", 1);
  frame();
  EXPECT_EQ(run->text, "あ");
  EXPECT_EQ(run->width, 24);
  EXPECT_EQ(shown(16 + 10, 16 + 10), 0u);  // hidden: not drawn
  t->show();
  frame();
  EXPECT_EQ(shown(16 + 10, 16 + 10), 0xFFFFFFu);

  // Ruby at 0.4 of the size 40 (16), centred over a 40-pixel base at offset 50 %:
  // x = 40 + 40 * 50 / 100 - 16 / 2 = 52 from the run start, y = 16 pixels above the line.
  VNTextInfo* big = write(t, 0, 60, "", 2, 40, 0x00FF00);
  std::deque<PendingRuby> pending = {{0x829F, 50}};  // ぁ
  t->placeChar(big, 0x82A0, pending);                // あ
  EXPECT_TRUE(pending.empty());
  ASSERT_EQ(big->ruby.size(), 1u);
  EXPECT_EQ(big->ruby[0].position, 0);
  frame();
  const int sy = 16 + 60;
  EXPECT_EQ(shown(16 + 5, sy + 5), 0x00FF00u);        // base box 5..35 at size 40
  EXPECT_EQ(shown(16 + 12 + 2, sy - 16 + 2), 0x00FF00u);  // ruby box 2..14 at size 16
  EXPECT_EQ(shown(16 + 12 + 13, sy - 16 + 13), 0x00FF00u);
  EXPECT_EQ(shown(16 + 12 + 1, sy - 16 + 2), 0u);
  EXPECT_EQ(shown(16 + 12 + 14, sy - 16 + 13), 0u);
  // A full redraw draws the ruby from the marks, the same.
  t->update(true);
  frame();
  EXPECT_EQ(shown(16 + 12 + 2, sy - 16 + 2), 0x00FF00u);
  EXPECT_EQ(shown(16 + 12 + 1, sy - 16 + 2), 0u);
}

TEST_F(VNTextLayerTest, ABlurredLayerDrawsIntoItsSourceAndShowsTheBlurredCopy) {
  VNTextLayer* t = make(0, 0, 200, 100);
  t->applyBlur(1);
  t->show();
  t->puts(0, 0, "あ", 0);
  frame();
  ImageBuffer* source = t->image()->source();
  // The source has the exact glyph; the screen shows its edge softened by the kernel.
  EXPECT_EQ(*qelPixmapAt(source->alpha, 3, 16 + 3), 128);
  EXPECT_EQ(*qelPixmapAt(source->alpha, 2, 16 + 3), 0);
  EXPECT_EQ(shown(16 + 10, 16 + 10), 0xFFFFFFu);
  const uint32_t edge = shown(16 + 2, 16 + 10);
  EXPECT_NE(edge, 0u);
  EXPECT_NE(edge, 0xFFFFFFu);
}

TEST_F(VNTextLayerTest, RedrawShowsTheRunsInsideTheScrolledViewOnly) {
  VNTextLayer* t = make(0, 0, 200, 132, 16, false, true);  // visible height 100
  t->show();
  for (int i = 0; i < 6; ++i) t->puts(0, i * 33, "あ", 0);
  EXPECT_EQ(t->textBottom(), 165);
  frame();
  EXPECT_EQ(t->firstDrawn(), 0);
  EXPECT_EQ(t->lastDrawn(), 3);  // 66 + 24 fits 100, 99 + 24 does not
  EXPECT_EQ(shown(20, 16 + 66 + 10), 0xFFFFFFu);
  EXPECT_EQ(shown(20, 16 + 99 + 10), 0u);

  lua("t = nil");
  t->rollUp(40);  // to 40: the runs at 66, 99 and 132 (132 + 24 <= 140)
  frame();
  EXPECT_EQ(t->scrollOffset(), 40);
  EXPECT_EQ(t->firstDrawn(), 2);
  EXPECT_EQ(t->lastDrawn(), 4);
  EXPECT_EQ(shown(20, 16 + 66 - 40 + 10), 0xFFFFFFu);
  EXPECT_EQ(shown(20, 16 + 33 - 40 + 10), 0u);  // above the view: not drawn
  t->rollUp(1000);
  EXPECT_EQ(t->scrollOffset(), 165);  // stops at the text bottom
  t->rollDown(1000);
  EXPECT_EQ(t->scrollOffset(), 0);  // and at 0
}

TEST_F(VNTextLayerTest, ScriptRollsPagesAndScrollsToTheirLimits) {
  lua("t = engine.createObject('TextLayer', 0, 0, 200, 132, 16, 16, 16, 16, 0, false, true)\n"
      "t.show(true)\n"
      "for i = 0, 9 do t.puts(0, i * 33, 'x') end\n"
      "t.pageDown(); a = t.getSelectId()\n");
  auto* t = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("t"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->scrollOffset(), 100);
  lua("t.pageDown(2)");
  EXPECT_EQ(t->scrollOffset(), 297);  // the text bottom
  lua("t.pageUp()");
  EXPECT_EQ(t->scrollOffset(), 197);
  lua("t.rollDown(50)");
  EXPECT_EQ(t->scrollOffset(), 147);
  lua("t.pageUp(5)");
  EXPECT_EQ(t->scrollOffset(), 0);
  lua("t.setDispOffset(12)");
  EXPECT_EQ(t->scrollOffset(), 12);
}

TEST_F(VNTextLayerTest, ScrollTextDropsTheTopLineOrMovesTheViewOfALog) {
  VNTextLayer* t = make(0, 0, 200, 200);
  VNObject* context = kFakeOps.create(engine_.get(), t);
  auto* fake = static_cast<FakeContext*>(context);
  t->show();
  VNTextInfo* first = write(t, 0, 0, "あ", 0);
  write(t, 24, 0, "い", 0);
  write(t, 0, 33, "う", 0);
  write(t, 0, 66, "え", 0);
  t->scrollText(33);
  ASSERT_EQ(t->lines().size(), 2u);
  EXPECT_EQ(t->lines()[0]->y, 0);
  EXPECT_EQ(t->lines()[1]->y, 33);
  EXPECT_EQ(fake->forgotten.size(), 2u);
  EXPECT_EQ(fake->forgotten[0], first);
  // The larger of the pixels and the first remaining line moves everything up.
  t->scrollText(10);
  EXPECT_EQ(t->lines().size(), 1u);
  EXPECT_EQ(t->lines()[0]->y, 0);
  frame();
  EXPECT_EQ(shown(16 + 10, 16 + 10), 0xFFFFFFu);  // "え" is now on the first line
  context->release();

  VNTextLayer* log = make(0, 0, 200, 200, 16, false, true);
  write(log, 0, 0, "あ", 0);
  log->scrollText(33);
  EXPECT_EQ(log->scrollOffset(), 33);
  EXPECT_EQ(log->lines().size(), 1u);
}

TEST_F(VNTextLayerTest, ClearIsCarriedOutNowOrMarkedAndResetsTheContexts) {
  lua("t = engine.createObject('TextLayer', 0, 0, 200, 200)\n"
      "c = t.getContext()\n"
      "t.show(true); t.puts(0, 0, 'A'); t.setCurrentId(4); t.setSelectId(1)\n"
      "t.clear(false)\n");
  auto* t = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("t"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->contexts().size(), 1u);
  FakeContext* fake = FakeContext::of(t->contexts()[0]);
  EXPECT_TRUE(t->pendingClear());
  EXPECT_EQ(t->lines().size(), 1u);
  // A wait on the layer does not wait for the pending clear, which only a later write carries out.
  lua("t.wait(); cleared = 'yes'");
  tick(*engine_, 34);
  EXPECT_EQ(scriptGlobal(*engine_, "cleared"), "yes");
  EXPECT_TRUE(t->pendingClear());
  EXPECT_EQ(t->lines().size(), 1u);
  lua("t.clear()");
  EXPECT_FALSE(t->pendingClear());
  EXPECT_TRUE(t->lines().empty());
  EXPECT_EQ(t->selectedId(), -2);
  EXPECT_EQ(t->currentId(), -1);
  EXPECT_EQ(fake->resets, (std::vector<bool>{false}));
  frame();
  EXPECT_EQ(shown(16 + 4, 16 + 10), 0u);

  // A log keeps its lines through a plain clear and loses them through clear(true).
  lua("log = engine.createObject('TextLayer', 0, 0, 200, 200, 16, 16, 16, 16, 0, false, true)\n"
      "log.puts(0, 0, 'A'); log.puts(0, 33, 'B'); log.rollUp(33); log.clear()\n");
  auto* log = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("log"));
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->lines().size(), 2u);
  EXPECT_EQ(log->scrollOffset(), 33);
  lua("log.clear(true)");
  EXPECT_TRUE(log->lines().empty());
  EXPECT_EQ(log->scrollOffset(), 0);
  EXPECT_EQ(log->textBottom(), 0);
}

// Nothing carries out a marked clear but a later write, so a wait on a window whose text only
// waits for that clear ends at once instead of never.
TEST_F(VNTextLayerTest, AWaitOnAMessageWindowWithOnlyAClearPendingEndsAtOnce) {
  lua("mw = engine.createObject('MessageWindow', 0, 0, 200, 200)\n"
      "mw.show(true); mw.puts(0, 0, 'A')\n"
      "mw.clear(false); mw.wait(); waited = 'yes'");
  tick(*engine_, 34);
  EXPECT_EQ(scriptGlobal(*engine_, "waited"), "yes");
  auto* mw = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("mw"));
  ASSERT_NE(mw, nullptr);
  EXPECT_TRUE(mw->pendingClear());
  lua("mw = nil; collectgarbage()");
}

TEST_F(VNTextLayerTest, MovingTheMouseOverARunSelectsItsIdAndRedrawsItInTheSelectColour) {
  VNTextLayer* t = make(100, 100, 400, 200, 16, true);
  t->setSelectColour(0x00FF00);
  t->show();
  write(t, 0, 0, "あい", 3);
  write(t, 0, 40, "う", -1);
  write(t, 60, 40, "え", 5);
  frame();
  auto move = [&](int x, int y) {
    display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, x, y, 0, {}});
    frame();
  };
  move(116 + 30, 116 + 5);  // over the second character of the id 3 run
  EXPECT_EQ(t->selectedId(), 3);
  EXPECT_EQ(shown(116 + 10, 116 + 10), 0x00FF00u);
  EXPECT_EQ(shown(116 + 34, 116 + 10), 0x00FF00u);
  move(116 + 10, 116 + 40 + 10);  // id -1 is never selected; the selection stays
  EXPECT_EQ(t->selectedId(), 3);
  move(116 + 300, 116 + 150);  // over nothing: unchanged
  EXPECT_EQ(t->selectedId(), 3);
  move(116 + 60, 116 + 40);  // the top-left corner of the id 5 run counts
  EXPECT_EQ(t->selectedId(), 5);
  EXPECT_EQ(shown(116 + 10, 116 + 10), 0xFFFFFFu);  // 3 back in its own colour
  EXPECT_EQ(shown(116 + 70, 116 + 50), 0x00FF00u);
  move(116 + 60 + 24, 116 + 40);  // right edge exclusive
  EXPECT_EQ(t->selectedId(), 5);
  t->hide();
  EXPECT_EQ(t->selectedId(), -2);

  // Without mouse selection the layer takes no move.
  VNTextLayer* plain = make(0, 0, 100, 100, 16, false);
  plain->show();
  write(plain, 0, 0, "あ", 1);
  EXPECT_FALSE(plain->dispatchEvent(InputEvent{MOUSE_MOVE, 0, 0, 20, 20, 0, {}}));
  EXPECT_EQ(plain->selectedId(), -2);
}

TEST_F(VNTextLayerTest, TheWaitingCursorAnimatesItsFramesWhereTheLastContextPutsIt) {
  VNTextLayer* t = make(0, 0, 300, 200);
  VNObject* context = kFakeOps.create(engine_.get(), t);
  auto* fake = static_cast<FakeContext*>(context);
  fake->cursorX = 40, fake->cursorY = 50;
  t->setLastWritingContext(fake->handle());
  // Two frames of 8 x 8: red over blue.
  ImageBuffer* strip = ImageBuffer::create(8, 16, false);
  qelPixmapFillRect(strip->colour, 0, 0, 8, 8, 0xFF0000);
  qelPixmapFillRect(strip->colour, 0, 8, 8, 8, 0x0000FF);
  t->setCursorImage(0, strip);
  t->setCursorImage(2, strip);  // no such index
  ImageBuffer::release(strip);
  t->setCursorFlip(50);
  t->show();
  t->showCursor(true);
  tick(*engine_, 34);
  EXPECT_EQ(fake->cursorWidths, (std::vector<int>{8}));
  EXPECT_TRUE(t->cursorShown());
  const int sx = 16 + 40, sy = 50;  // surface coordinates on a surface at x + left
  tick(*engine_, 34);  // the display draws before the threads step: one tick later on screen
  EXPECT_EQ(shown(sx, sy), 0xFF0000u);
  EXPECT_EQ(shown(sx + 7, sy + 7), 0xFF0000u);
  EXPECT_EQ(shown(sx + 8, sy), 0u);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 6; ++i) {
    tick(*engine_, 34);
    seen.push_back(shown(sx + 3, sy + 3));
  }
  // 50 ms between frames, 34 ms ticks: the frame changes every second tick.
  EXPECT_EQ(seen, (std::vector<uint32_t>{0xFF0000u, 0x0000FFu, 0x0000FFu, 0xFF0000u, 0xFF0000u, 0x0000FFu}));
  EXPECT_EQ(fake->cursorWidths.size(), 1u);  // placed once while it stays drawn

  // Disabling erases it; enabling again shows the wished cursor.
  t->setCursorMode(false);
  tick(*engine_, 34);
  EXPECT_FALSE(t->cursorShown());
  EXPECT_EQ(shown(sx + 3, sy + 3), 0u);
  t->setCursorMode(true);
  tick(*engine_, 34);
  tick(*engine_, 34);
  EXPECT_TRUE(t->cursorShown());
  EXPECT_EQ(shown(sx + 3, sy + 3), 0xFF0000u);
  t->showCursor(false);
  tick(*engine_, 34);
  EXPECT_FALSE(t->cursorRunning());
  EXPECT_EQ(shown(sx + 3, sy + 3), 0u);
  // While disabled, a show is only remembered.
  t->setCursorMode(false);
  t->showCursor(true);
  tick(*engine_, 34);
  EXPECT_FALSE(t->cursorRunning());
  context->release();
}

// setCursorFlip sets the time between the cursor's frames; without an argument it keeps it.
TEST_F(VNTextLayerTest, AScriptSetsTheCursorFlip) {
  lua("t = engine.createObject('TextLayer', 0, 0)");
  auto* t = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("t"));
  ASSERT_NE(t, nullptr);
  const struct {
    const char* args;
    int flip;
  } cases[] = {{"70", 70}, {"", 70}, {"15", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    lua(std::string("t.setCursorFlip(") + c.args + ")");
    EXPECT_EQ(t->cursorFlip(), c.flip);
  }
  lua("t = nil; collectgarbage()");
}

TEST_F(VNTextLayerTest, TheScrollAnimationMovesTheViewOverItsDurationAndWakesItsWaiters) {
  lua("t = engine.createObject('TextLayer', 0, 0, 200, 132, 16, 16, 16, 16, 0, false, true)\n"
      "t.show(true)\n"
      "for i = 0, 9 do t.puts(0, i * 33, 'x') end\n");
  lua("t.scrollTo(200, 340); t.wait(); done = t.getSelectId()");
  auto* t = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("t"));
  ASSERT_NE(t, nullptr);
  std::vector<int> offsets;
  for (int i = 0; i < 12 && scriptGlobal(*engine_, "done") == "nil"; ++i) {
    tick(*engine_, 34);
    offsets.push_back(t->scrollOffset());
  }
  EXPECT_EQ(scriptGlobal(*engine_, "done"), "-2");
  EXPECT_EQ(t->scrollOffset(), 200);
  ASSERT_GE(offsets.size(), 3u);
  for (size_t i = 1; i < offsets.size(); ++i) EXPECT_GE(offsets[i], offsets[i - 1]);
  EXPECT_GT(offsets[1], 0);
  EXPECT_LT(offsets[1], 200);

  // From a start point; a duration of 0 goes at once; no argument stops a running scroll.
  lua("t.scroll(10, 50)");
  EXPECT_EQ(t->scrollOffset(), 50);
  EXPECT_FALSE(t->scrolling());
  lua("t.scroll(0, 300, 1000)");
  EXPECT_EQ(t->scrollOffset(), 0);
  tick(*engine_, 34);
  tick(*engine_, 34);
  EXPECT_TRUE(t->scrolling());
  lua("t.scroll()");
  const int stopped = t->scrollOffset();
  tick(*engine_, 34);
  tick(*engine_, 34);
  EXPECT_FALSE(t->scrolling());
  EXPECT_EQ(t->scrollOffset(), stopped);
}

TEST_F(VNTextLayerTest, GetContextWithoutAContextModuleReportsItAndReturnsNothing) {
  vnSetTextContextOps(nullptr);
  LogCapture log;
  lua("t = engine.createObject('TextLayer'); c = t.getContext(); r = tostring(c)");
  EXPECT_EQ(scriptGlobal(*engine_, "r"), "nil");
  EXPECT_NE(log.text().find("no text context"), std::string::npos);
}

}  // namespace
