#include "presentation/widget/VNWindow.h"

#include "platform/compose/QelPlain.h"
#include "presentation/widget/VNButton.h"
#include "tests/presentation/widget/WidgetFixture.h"

namespace {

using A = ScriptArgs;

class VNWindowTest : public WidgetFixture {
 protected:
  // A 100 x 80 window at (100, 100) over a blue screen, with a transparent background.
  VNWindow* window() {
    ColourLayer* bg = layer(800, 600, 0x0000FF);
    bg->storeLevel(50, 0);
    bg->show();
    VNWindow* w = make<VNWindow>({A::i(100), A::i(100), A::i(100), A::i(80), A::i(10)});
    w->show();
    return w;
  }
};

TEST_F(VNWindowTest, ThreeFramePartsTileTheEdgesAndTheBottomAndRightRepeatTopAndLeft) {
  open();
  VNWindow* w = window();
  call(w, "setFrame", {A::s("cFF0000_10x4"), A::s("c00FF00_4x10"), A::s("cFFFFFF_6x6")});
  ASSERT_NE(w->frameLayer(), nullptr);
  frame();
  EXPECT_EQ(shown(150, 101), 0xFF0000u);  // top
  EXPECT_EQ(shown(150, 178), 0xFF0000u);  // bottom: the top part again
  EXPECT_EQ(shown(101, 150), 0x00FF00u);  // left
  EXPECT_EQ(shown(198, 150), 0x00FF00u);  // right: the left part again, drawn over the top
  EXPECT_EQ(shown(199, 100), 0x00FF00u);
  EXPECT_EQ(shown(102, 102), 0xFFFFFFu);  // top-left corner
  EXPECT_EQ(shown(150, 140), 0x0000FFu);  // the inside is the transparent background
  EXPECT_EQ(shown(150, 104), 0x0000FFu);
}

TEST_F(VNWindowTest, EightFramePartsGoToTheirPlaces) {
  open();
  VNWindow* w = window();
  call(w, "setFrame", {A::s("cFF0000_10x4"), A::s("c00FF00_4x10"), A::s("cFFFFFF_6x6"), A::s("cFFFF00_6x6"),
                       A::s("c00FFFF_6x6"), A::s("cFF00FF_6x6"), A::s("c808080_10x4"), A::s("c404040_4x10"),
                       A::s("c111111_4x4")});  // a ninth is ignored
  frame();
  EXPECT_EQ(shown(150, 101), 0xFF0000u);
  EXPECT_EQ(shown(150, 178), 0x808080u);
  EXPECT_EQ(shown(101, 150), 0x00FF00u);
  EXPECT_EQ(shown(198, 150), 0x404040u);
  EXPECT_EQ(shown(100, 100), 0xFFFFFFu);
  EXPECT_EQ(shown(199, 100), 0xFFFF00u);
  EXPECT_EQ(shown(199, 179), 0x00FFFFu);
  EXPECT_EQ(shown(100, 179), 0xFF00FFu);
  // A name that does not resolve leaves its part as it was.
  call(w, "setFrame", {A::s("missing"), A::i(3), A::s("c000000_6x6")});
  frame();
  EXPECT_EQ(shown(150, 101), 0xFF0000u);
  EXPECT_EQ(shown(101, 150), 0x00FF00u);
  EXPECT_EQ(shown(100, 100), 0x000000u);
}

TEST_F(VNWindowTest, BackgroundsAreAColourOrAnImageAndDrawPosStillDraws) {
  open();
  VNWindow* w = window();
  call(w, "setBackground", {A::i(0x336699), A::i(255)});
  frame();
  EXPECT_EQ(shown(150, 140), 0x336699u);
  EXPECT_EQ(w->frameLayer(), nullptr);
  // An image background with a whole-frame image on the frame layer.
  call(w, "setBackground", {A::s("c00FFFF_100x80"), A::s("cFFFF00_10x10")});
  frame();
  EXPECT_EQ(shown(150, 140), 0x00FFFFu);
  EXPECT_EQ(shown(105, 105), 0xFFFF00u);
  ASSERT_NE(w->frameLayer(), nullptr);
  EXPECT_EQ(w->frameLayer()->level(), 8);
  // drawPos is the image layer's, not read as a background colour and alpha: a name that does not
  // resolve leaves the window as it was and says so to the script.
  ScriptArgs drawPos({A::i(20), A::i(20), A::s("nowhere")});
  w->invoke(&drawPos, w->methodIdOf("drawPos"));
  frame();
  EXPECT_EQ(shown(125, 125), 0x00FFFFu);
  ASSERT_EQ(drawPos.messages.size(), 1u);
  // A colour alone has alpha 100 of 255 (50 of 128): 0x112233 over blue.
  call(w, "setBackground", {A::i(0x112233)});
  frame();
  EXPECT_EQ(shown(150, 140), 0x060DAFu);
}

TEST_F(VNWindowTest, ButtonsFollowTheWindowsLevelLookAndVisibilityAndOutliveIt) {
  open();
  VNWindow* w = window();
  call(w, "setFrame", {A::s("cFF0000_10x4")});
  VNButton* b = make<VNButton>({A::i(120), A::i(120), A::i(0), A::i(1), A::i(20), A::i(20), A::i(0xFFFFFF), A::i(255)});
  w->entryButton(b);
  w->entryButton(b);  // once only
  EXPECT_EQ(w->buttonCount(), 1);
  EXPECT_EQ(b->level(), 7);
  EXPECT_EQ(b->acceleTarget(), w);
  call(w, "setLevel", {A::i(20), A::i(0)});
  EXPECT_EQ(w->frameLayer()->level(), 18);
  EXPECT_EQ(b->level(), 17);
  call(w, "show", {A::b(true)});
  EXPECT_TRUE(b->isShown());
  EXPECT_TRUE(w->frameLayer()->isShown());
  call(w, "setOpacity", {A::i(50)});
  EXPECT_EQ(qelPlainOf(b->plain())->opacity, 63);
  EXPECT_EQ(qelPlainOf(w->frameLayer()->plain())->opacity, 63);
  call(w, "show", {A::b(false)});
  EXPECT_FALSE(b->isShown());
  EXPECT_FALSE(w->frameLayer()->isShown());

  // The window goes while a script still holds the button: the button's target goes with it.
  b->addRef();
  w->release();
  std::erase(owned_, static_cast<VNObject*>(w));
  EXPECT_EQ(b->acceleTarget(), nullptr);
  b->show();
  mouse(MOUSE_MOVE, 125, 125);
  click(125, 125);
  EXPECT_TRUE(b->entered());
  b->release();
}

// A menu a script builds from a framed window, three buttons and a slide bar, played with the
// mouse and then with the keyboard alone; the script hears every command through the window.
TEST_F(VNWindowTest, AScriptMenuIsPlayedWithTheMouseAndWithKeys) {
  open();
  lua("log = ''\n"
      "win = engine.createObject('Window', 200, 150, 400, 300, 10)\n"
      "win.setBackground(0x202040, 255)\n"
      "win.setFrame('c8080FF_8x4', 'c8080FF_4x8')\n"
      "buttons = {}\n"
      "for i = 1, 3 do\n"
      "  local b = engine.createObject('Button', 250, 140 + i * 60, 0, i, 300, 40, 0xFFFFFF, 255)\n"
      "  win.entryButton(b)\n"
      "  buttons[i] = b\n"
      "end\n"
      "bar = engine.createObject('SlideBar', 250, 400, 300, 10, 5, 9)\n"
      "bar.setImage('c404040_300x10', 'cFFC000_20x10')\n"
      "bar.setAccele(win)\n"
      "win.addEventScript(COMMAND, function(name, param, value) log = log .. name .. param .. '=' .. value .. ';' end)\n"
      "sel = 0\n"
      "win.addScript(KEY_DOWN, function() sel = sel % 3 + 1; for i = 1, 3 do buttons[i].select(sel) end end)\n"
      "win.addScript(KEY_RETURN, function() for i = 1, 3 do buttons[i].submit() end end)\n"
      "win.show(true); bar.show(true)\n"
      "display.waitUpdate(); ready = 'yes'\n");
  ASSERT_TRUE(runUntil("ready", "yes"));
  frame();
  EXPECT_EQ(shown(201, 151), 0x8080FFu);  // the frame
  EXPECT_EQ(shown(400, 210), 0x202040u);  // the first button's invisible normal look
  EXPECT_EQ(shown(255, 405), 0xFFC000u);  // the knob at position 0
  EXPECT_EQ(shown(300, 405), 0x404040u);  // the track

  // The mouse: over the first button, a click, away; a click after the knob pages the bar.
  mouse(MOUSE_MOVE, 260, 210);
  frame();
  EXPECT_EQ(shown(400, 210), 0xFFFFFFu);
  click(260, 210);
  mouse(MOUSE_MOVE, 700, 550);
  mouse(MOUSE_MOVE, 540, 405);
  click(540, 405);
  EXPECT_EQ(scriptGlobal(*engine_, "log"), "enter1=0;press1=0;release1=0;leave1=0;slide9=10;");
  mouse(MOUSE_MOVE, 700, 550);

  // The keyboard alone, through the window's key scripts: down, down, return.
  lua("log = ''; win.getFocus()");
  key(KEY_DOWN);
  key(KEY_DOWN);
  frame();
  EXPECT_EQ(shown(400, 210), 0x202040u);
  EXPECT_EQ(shown(400, 270), 0xFFFFFFu);
  key(KEY_RETURN);
  EXPECT_EQ(scriptGlobal(*engine_, "log"), "enter1=0;leave1=0;enter2=0;press2=0;release2=0;");
}

}  // namespace
