// Select windows: entry layout, stepping with the keys, the pointer, the highlight box, scrolling
// into view, growing to fit and the "select" and "cancel" commands.
#include "presentation/widget/VNSelectWindow.h"

#include "presentation/layer/VNLayer.h"
#include "tests/presentation/widget/TextWindowFixture.h"

namespace {

using A = ScriptArgs;
using Commands = std::vector<std::string>;

class SelectWindowTest : public TextWindowFixture {
 protected:
  // At (100, 100), margins 16 (area 268 wide for 300), level 10; the command parameter is 1.
  VNSelectWindow* window(int w = 300, int h = 200, bool autoSize = false) {
    auto* s = make<VNSelectWindow>({A::i(100), A::i(100), A::i(w), A::i(h), A::i(16), A::i(16), A::i(16), A::i(16),
                                    A::i(10), A::b(false), A::b(false), A::b(autoSize), A::b(true)});
    s->reconfig();
    s->setAccele(recorder(), true);
    return s;
  }
  void entries(VNSelectWindow* s, std::initializer_list<int> ids) {
    for (int id : ids) s->entrySelect(-1, -1, "あい", id, 0);
  }
  bool send(VNSelectWindow* s, int type, int param) { return s->dispatchEvent(InputEvent{type, 0, param, 0, 0, 0, {}}); }
};

TEST_F(SelectWindowTest, EntriesWithoutAPlaceStackCentredOnePitchApart) {
  VNSelectWindow* s = window();
  entries(s, {1, 2, 3});
  ASSERT_EQ(s->lines().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    auto* e = dynamic_cast<VNSelectTextInfo*>(s->lines()[i]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->x, (268 - 48) / 2);
    EXPECT_EQ(e->y, 33 * i);
    EXPECT_EQ(e->flags, VNSelectTextInfo::FLAG_CENTRE);
    EXPECT_EQ(e->boxX, 16 + 110 - 4);
    EXPECT_EQ(e->boxY, 16 + 33 * i - 4);
    EXPECT_EQ(e->boxWidth * 1000 + e->boxHeight, 56032);
    EXPECT_EQ(e->id, 0);
  }
  EXPECT_EQ(s->nextY(), 99);
  EXPECT_EQ(s->maxId(), 3);
  // Right-aligned and full-width entries at a place of their own.
  s->entrySelect(10, 120, "あ", 4, VNSelectTextInfo::FLAG_RIGHT | VNSelectTextInfo::FLAG_FULL_WIDTH);
  auto* e = dynamic_cast<VNSelectTextInfo*>(s->lines().back());
  EXPECT_EQ(e->x, 268 - 24 - 10);
  EXPECT_EQ(e->boxX * 1000 + e->boxWidth, 16268);
  EXPECT_EQ(s->nextY(), 99);
  EXPECT_EQ(s->textBottom(), 120);
  s->show();
  frame();
  EXPECT_EQ(shown(100 + 16 + 110 + 3, 100 + 16 + 33 + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(100 + 16 + 110 - 2, 100 + 16 + 33 + 3), 0x0000FFu);
}

TEST_F(SelectWindowTest, UpAndDownStepWrapAndSkipIdsWithoutAnEntry) {
  struct Case {
    std::vector<int> ids;
    int from;
    bool down;
    int want;
  } cases[] = {
      {{1, 2, 3}, 0, true, 1},  {{1, 2, 3}, 3, true, 1}, {{1, 2, 3}, 1, false, 3}, {{1, 2, 3}, 2, false, 1},
      {{1, 2, 4}, 2, true, 4},  // 3 has no entry: deselected on the way
      {{1, 2, 4}, 4, false, 2}, {{1, 10}, 1, true, 6},  // five tries run out on a gap
  };
  for (const Case& c : cases) {
    VNSelectWindow* s = window();
    for (int id : c.ids) s->entrySelect(-1, -1, "あ", id, 0);
    s->select(c.from);
    if (c.down) {
      s->selectDown();
    } else {
      s->selectUp();
    }
    EXPECT_EQ(s->selectedParam(), c.want) << c.from << (c.down ? " down" : " up");
    EXPECT_EQ(s->selectedEntry() != nullptr, c.want != 6);
  }
}

TEST_F(SelectWindowTest, KeysAndButtonsSendSelectAndCancel) {
  VNSelectWindow* s = window();
  entries(s, {1, 2, 3});
  s->show();
  // Return with nothing selected is taken but says nothing.
  EXPECT_TRUE(send(s, KEY_PRESS, KEY_RETURN));
  EXPECT_TRUE(send(s, KEY_PRESS, KEY_DOWN));
  EXPECT_TRUE(send(s, KEY_PRESS, KEY_RIGHT));
  EXPECT_EQ(s->selectedParam(), 2);
  EXPECT_TRUE(send(s, KEY_PRESS, KEY_RETURN));
  EXPECT_TRUE(send(s, KEY_PRESS, KEY_UP));
  EXPECT_TRUE(send(s, KEY_PRESS, KEY_LEFT));
  EXPECT_EQ(s->selectedParam(), 3);
  EXPECT_TRUE(send(s, MOUSE_PRESS, MOUSE_LEFT));
  EXPECT_TRUE(send(s, KEY_PRESS, KEY_ESCAPE));
  EXPECT_TRUE(send(s, MOUSE_PRESS, MOUSE_RIGHT));
  EXPECT_EQ(recorder()->take(), (Commands{"select:1:2", "select:1:3", "cancel:1:0", "cancel:1:0"}));
  // Releases and other keys are not the window's; without cancel Escape is passed on.
  s->setAccele(nullptr, true);
  EXPECT_FALSE(send(s, KEY_RELEASE, KEY_RETURN));
  EXPECT_FALSE(send(s, KEY_PRESS, KEY_SPACE));
  s->setCancel(false);
  EXPECT_FALSE(send(s, KEY_PRESS, KEY_ESCAPE));
  // An id stepped to over a gap has nothing to choose: Return sends nothing.
  s->setAccele(recorder(), true);
  s->select(5);
  EXPECT_TRUE(send(s, KEY_PRESS, KEY_RETURN));
  EXPECT_TRUE(recorder()->take().empty());
}

TEST_F(SelectWindowTest, ThePointerSelectsTheEntryUnderItAndClicksChooseIt) {
  VNSelectWindow* s = window();
  s->entrySelect(0, -1, "あい", 0, 0);  // a label
  s->entrySelect(0, -1, "あい", 7, 0);
  s->show();
  // Entry 7 covers x 116..164, y 149..173 on the screen, every bound inside.
  EXPECT_EQ(s->entryAt(116, 149), s->lines()[1]);
  EXPECT_EQ(s->entryAt(164, 173), s->lines()[1]);
  EXPECT_EQ(s->entryAt(165, 160), nullptr);
  EXPECT_EQ(s->entryAt(130, 174), nullptr);
  EXPECT_EQ(s->entryAt(130, 120), nullptr);  // the label is never chosen
  mouse(MOUSE_MOVE, 130, 120);
  EXPECT_EQ(s->selectedParam(), 0);
  mouse(MOUSE_MOVE, 130, 160);
  EXPECT_EQ(s->selectedParam(), 7);
  mouse(MOUSE_MOVE, 250, 250);  // over the window, over no entry: unchanged
  EXPECT_EQ(s->selectedParam(), 7);
  click(130, 160);
  EXPECT_EQ(recorder()->take(), (Commands{"select:1:7"}));
  call(s, "selectParam", {A::i(0)});
  EXPECT_EQ(s->selectedEntry(), nullptr);
  ScriptArgs got;
  s->invoke(&got, s->methodIdOf("getSelectedParam"));
  EXPECT_EQ(got.resultInt(), 0);
}

TEST_F(SelectWindowTest, TheHighlightBoxAndColourFollowTheSelection) {
  VNSelectWindow* s = window();
  call(s, "setSelectCursor", {A::i(0x00FF00), A::i(255)});
  s->entrySelect(-1, -1, "あい", 0, 0);
  EXPECT_EQ(s->highlightLayer(), nullptr);  // a label needs no box
  entries(s, {1, 2});
  ASSERT_NE(s->highlightLayer(), nullptr);
  EXPECT_EQ(s->highlightLayer()->level(), 12);
  s->show();
  EXPECT_TRUE(s->highlightLayer()->isShown());
  call(s, "selectParam", {A::i(2)});
  frame();
  // Entry 2 on line 3: text red over a green box reaching 4 pixels around it.
  const int ex = 100 + 16 + 110, ey = 100 + 16 + 66;
  EXPECT_EQ(shown(ex + 3, ey + 3), 0xFF0000u);
  EXPECT_EQ(shown(ex - 4, ey - 4), 0x00FF00u);
  EXPECT_EQ(shown(ex + 51, ey + 27), 0x00FF00u);
  EXPECT_EQ(shown(ex + 52, ey + 28), 0x0000FFu);
  EXPECT_EQ(shown(ex + 3, ey - 33 + 3), 0xFFFFFFu);  // entry 1 keeps the layer colour
  call(s, "setSelectColor", {A::i(0xFFFF00)});
  EXPECT_EQ(s->methodIdOf("setSelectColor"), VNSelectWindow::METHOD_SET_SELECT_COLOR);
  call(s, "selectUp");
  frame();
  EXPECT_EQ(shown(ex + 3, ey + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(ex - 4, ey - 4), 0x0000FFu);  // the old box is gone
  EXPECT_EQ(shown(ex + 3, ey - 33 + 3), 0xFFFF00u);
  EXPECT_EQ(shown(ex - 4, ey - 33 - 4), 0x00FF00u);
  s->hide();
  EXPECT_FALSE(s->highlightLayer()->isShown());
  // A box enabled after the entries came has no layer to draw on.
  VNSelectWindow* late = window();
  entries(late, {1});
  late->setSelectCursor(0xFFFFFF, 128);
  late->select(1);
  EXPECT_EQ(late->highlightLayer(), nullptr);
  EXPECT_NE(late->selectedEntry(), nullptr);
}

// The window has one colour for its highlighted entry, however it came to be highlighted: by the
// pointer, by the keys, or with the text layer's own run selection pointed at the entries' run id.
TEST_F(SelectWindowTest, TheHighlightedEntryHasTheSelectColourHoweverItWasChosen) {
  VNSelectWindow* s = window();
  call(s, "setSelectCursor", {A::i(0xF0C020), A::i(255)});
  call(s, "setSelectColor", {A::i(0x182848)});
  entries(s, {1, 2});
  s->show();
  // Entry 1 on line 1, entry 2 on line 2, each centred (x 110 in the area).
  const int ex = 100 + 16 + 110, ey1 = 100 + 16, ey2 = ey1 + 33;
  mouse(MOUSE_MOVE, ex + 10, ey2 + 10);
  frame();
  ASSERT_EQ(s->selectedParam(), 2);
  EXPECT_EQ(shown(ex + 3, ey2 + 3), 0x182848u);
  EXPECT_EQ(shown(ex - 4, ey2 - 4), 0xF0C020u);
  EXPECT_EQ(shown(ex + 3, ey1 + 3), 0xFFFFFFu);
  call(s, "selectUp");
  frame();
  EXPECT_EQ(shown(ex + 3, ey1 + 3), 0x182848u);
  EXPECT_EQ(shown(ex - 4, ey1 - 4), 0xF0C020u);
  // Every entry is run 0 of the text layer: selecting that run paints in the same colour.
  call(s, "setSelectId", {A::i(0)});
  s->update(true);
  frame();
  EXPECT_EQ(shown(ex + 3, ey1 + 3), 0x182848u);
  EXPECT_EQ(shown(ex - 4, ey1 - 4), 0xF0C020u);
}

TEST_F(SelectWindowTest, AnEntryBelowTheViewScrollsUntilItsBottomTouchesTheMargin) {
  VNSelectWindow* s = window(300, 100);  // visible height 68
  call(s, "setSelectCursor", {A::i(0x00FF00), A::i(255)});
  entries(s, {1, 2, 3});
  s->show();
  s->select(3);
  EXPECT_EQ(s->scrollOffset(), 66 + 24 - 68);
  frame();
  EXPECT_EQ(shown(100 + 16 + 110 + 3, 100 + 16 + 66 - 22 + 3), 0xFF0000u);
  EXPECT_EQ(shown(100 + 16 + 110 - 4, 100 + 16 + 66 - 22 - 4), 0x00FF00u);
  s->select(1);
  EXPECT_EQ(s->scrollOffset(), 0);
}

TEST_F(SelectWindowTest, AutoSizeGrowsToFitAndAClearReturnsToTheBaseSize) {
  VNSelectWindow* s = window(100, 60, true);  // area 68, visible 28
  call(s, "setSelectCursor", {A::i(0x00FF00), A::i(255)});
  s->entrySelect(0, -1, "あいう", 1, 0);
  EXPECT_EQ(s->width() * 1000 + s->height(), 104062);
  s->entrySelect(0, -1, "あ", 2, 0);
  EXPECT_EQ(s->width() * 1000 + s->height(), 104091);
  EXPECT_EQ(s->baseWidth() * 1000 + s->baseHeight(), 100060);
  int hw = 0, hh = 0;
  s->highlightLayer()->getSize(&hw, &hh);
  EXPECT_EQ(hw * 1000 + hh, 104091);
  s->select(2);
  call(s, "clear");
  EXPECT_EQ(s->width() * 1000 + s->height(), 100060);
  EXPECT_TRUE(s->lines().empty());
  EXPECT_EQ(s->highlightLayer(), nullptr);
  EXPECT_EQ(s->selectedParam() + s->maxId() + s->nextY(), 0);
  EXPECT_EQ(s->selectedEntry(), nullptr);
  // A resize asked for is the new base size.
  call(s, "resize", {A::i(100), A::i(100), A::i(150), A::i(80)});
  EXPECT_EQ(s->baseWidth() * 1000 + s->baseHeight(), 150080);
  // A clear always clears every entry, also on a window that keeps its lines.
  auto* kept = make<VNSelectWindow>({A::i(0), A::i(0), A::i(300), A::i(200), A::i(16), A::i(16), A::i(16), A::i(16),
                                     A::i(10), A::b(false), A::b(true)});
  entries(kept, {1});
  kept->clear(true, false);
  EXPECT_TRUE(kept->lines().empty());
}

TEST_F(SelectWindowTest, ScrollingThatDeletesTheSelectedEntryForgetsIt) {
  VNSelectWindow* s = window();
  entries(s, {1, 2});
  s->select(1);
  s->scrollText(33);  // the first line goes
  EXPECT_EQ(s->selectedEntry(), nullptr);
  EXPECT_EQ(s->lines().size(), 1u);
  s->selectDown();
  EXPECT_EQ(s->selectedParam(), 2);
}

TEST_F(SelectWindowTest, TheDisplayModeHidesTheSelectWindow) {
  VNSelectWindow* s = window();
  entries(s, {1});
  s->show();
  display_->setDispMode(nullptr, true);
  EXPECT_FALSE(s->isShown());
  display_->setDispMode(nullptr, false);
  EXPECT_TRUE(s->isShown());
}

}  // namespace
