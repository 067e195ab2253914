#include "presentation/widget/VNButton.h"

#include <filesystem>
#include <fstream>

#include "presentation/image/VNAnimation.h"
#include "tests/common/LogCapture.h"
#include "tests/platform/FileTestTree.h"
#include "tests/platform/codec/CodecTestFiles.h"
#include "tests/presentation/widget/WidgetFixture.h"

namespace {

using A = ScriptArgs;
using Commands = std::vector<std::string>;

class VNButtonTest : public WidgetFixture {
 protected:
  // A solid button at (100, 100), 50 x 20, entered look colour at full alpha.
  VNButton* solid(int mode, int param = 7, uint32_t colour = 0x00FF00) {
    VNButton* b = make<VNButton>({A::i(100), A::i(100), A::i(0), A::i(param), A::i(50), A::i(20),
                                  A::i(static_cast<int>(colour)), A::i(255), A::i(0), A::i(mode)});
    b->setAccele(recorder(), true);
    b->show();
    return b;
  }
  void over() { mouse(MOUSE_MOVE, 110, 110); }
  void away() { mouse(MOUSE_MOVE, 400, 400); }
};

TEST_F(VNButtonTest, EachModeSendsItsCommandsForPointerClicks) {
  open();
  struct Case {
    int mode;
    const char* name;
    Commands want;
  } cases[] = {
      {VNButton::MODE_PUSH, "push", {"enter:7:0", "press:7:0", "release:7:0", "press:7:0", "release:7:0", "leave:7:0"}},
      // Toggle: on, then off.
      {VNButton::MODE_TOGGLE, "toggle", {"enter:7:0", "on:7:0", "off:7:0", "leave:7:0"}},
      // Radio: on once; a second click on a pressed radio button says nothing.
      {VNButton::MODE_RADIO, "radio", {"enter:7:0", "on:7:0", "leave:7:0"}},
  };
  for (const Case& c : cases) {
    VNButton* b = solid(c.mode);
    over();
    click(110, 110);
    click(110, 110);
    away();
    EXPECT_EQ(recorder()->take(), c.want) << c.name;
    EXPECT_EQ(b->pressed(), c.mode == VNButton::MODE_RADIO) << c.name;
    b->hide();
  }
}

TEST_F(VNButtonTest, APushButtonLeftWhilePressedSendsReleaseBeforeLeave) {
  open();
  VNButton* b = solid(VNButton::MODE_PUSH);
  over();
  mouse(MOUSE_PRESS, 110, 110, MOUSE_LEFT);
  EXPECT_TRUE(b->pressed());
  away();
  EXPECT_EQ(recorder()->take(), (Commands{"enter:7:0", "press:7:0", "release:7:0", "leave:7:0"}));
  EXPECT_FALSE(b->pressed());
  // The right button is not the button's: it goes on to the accelerator target untouched.
  over();
  recorder()->take();
  mouse(MOUSE_PRESS, 110, 110, MOUSE_RIGHT);
  EXPECT_TRUE(recorder()->take().empty());
  EXPECT_FALSE(b->pressed());
}

TEST_F(VNButtonTest, ADisabledButtonIgnoresThePointerAndSelectAndSubmitDriveItFromKeys) {
  open();
  VNButton* b = solid(VNButton::MODE_PUSH, 3);
  call(b, "disable");
  over();
  click(110, 110);
  EXPECT_TRUE(recorder()->take().empty());
  EXPECT_FALSE(b->entered());
  call(b, "setEnable", {A::b(true)});
  call(b, "select", {A::i(2)});  // another parameter: nothing to leave
  call(b, "submit");              // not entered: nothing
  EXPECT_TRUE(recorder()->take().empty());
  call(b, "select", {A::i(3)});
  call(b, "select", {A::i(3)});  // already entered
  call(b, "submit");
  call(b, "select", {A::i(4)});
  EXPECT_EQ(recorder()->take(), (Commands{"enter:3:0", "press:3:0", "release:3:0", "leave:3:0"}));
  // Results of the getters.
  ScriptArgs r;
  b->invoke(&r, b->methodIdOf("getParam"));
  EXPECT_EQ(r.resultInt(), 3);
  b->invoke(&r, b->methodIdOf("getEnable"));
  EXPECT_EQ(r.resultInt(), 1);
}

TEST_F(VNButtonTest, SetPressChangesToggleAndRadioButtonsOnly) {
  open();
  VNButton* push = solid(VNButton::MODE_PUSH, 1);
  VNButton* toggle = solid(VNButton::MODE_TOGGLE, 2);
  VNButton* radio = solid(VNButton::MODE_RADIO, 3);
  for (VNButton* b : {push, toggle, radio}) call(b, "setPress", {A::b(true)});
  EXPECT_FALSE(push->pressed());
  EXPECT_TRUE(toggle->pressed());
  EXPECT_TRUE(radio->pressed());
  EXPECT_EQ(recorder()->take(), (Commands{"on:3:0"}));
  // disable clears pressed for push and radio buttons, not for toggles.
  call(toggle, "disable");
  call(radio, "disable");
  EXPECT_TRUE(toggle->pressed());
  EXPECT_FALSE(radio->pressed());
}

TEST_F(VNButtonTest, TheWindowShowsTheImageOfEachState) {
  open();
  ColourLayer* bg = layer(800, 600, 0x0000FF);
  bg->storeLevel(10, 0);
  bg->show();
  // Images by name: normal red, enter green, press white; no disabled image.
  VNButton* b = make<VNButton>({A::i(100), A::i(100), A::i(0), A::i(1), A::s("cFF0000_50x20"), A::s("c00FF00_50x20"),
                                A::s("cFFFFFF_50x20"), A::s("missing"), A::i(0), A::i(VNButton::MODE_PUSH)});
  b->show();
  int w = 0, h = 0;
  b->getSize(&w, &h);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 20);
  frame();
  EXPECT_EQ(shown(110, 110), 0xFF0000u);
  over();
  frame();
  EXPECT_EQ(shown(110, 110), 0x00FF00u);
  mouse(MOUSE_PRESS, 110, 110, MOUSE_LEFT);
  frame();
  EXPECT_EQ(shown(110, 110), 0xFFFFFFu);
  mouse(MOUSE_RELEASE, 110, 110, MOUSE_LEFT);
  frame();
  EXPECT_EQ(shown(110, 110), 0x00FF00u);
  // Disabled without a disabled image: the normal image at half alpha (64 of 128) over blue:
  // r = 255 * 64 >> 7 = 127, b = 255 + (-255 * 64 >> 7) = 127.
  call(b, "disable");
  frame();
  EXPECT_EQ(shown(110, 110), 0x7F007Fu);
  EXPECT_EQ(shown(160, 110), 0x0000FFu);

  // The solid default: an invisible normal look and the enter colour over it.
  VNButton* s = make<VNButton>({A::i(300), A::i(300), A::i(0), A::i(2), A::i(40), A::i(40), A::i(0xFFFF00), A::i(255)});
  s->show();
  frame();
  EXPECT_EQ(shown(310, 310), 0x0000FFu);
  mouse(MOUSE_MOVE, 310, 310);
  frame();
  EXPECT_EQ(shown(310, 310), 0xFFFF00u);

  // Without any image the button is 8 x 8 and transparent.
  VNButton* none = make<VNButton>({A::i(500), A::i(500), A::i(0), A::i(3), A::s("missing")});
  none->show();
  none->getSize(&w, &h);
  EXPECT_EQ(w, 8);
  frame();
  EXPECT_EQ(shown(503, 503), 0x0000FFu);
}

TEST_F(VNButtonTest, AScriptGetsTheButtonsCommands) {
  open();
  lua("log = ''\n"
      "b = engine.createObject('Button', 10, 10, 0, 5, 30, 30, 0xFFFFFF, 50, 0, 1)\n"
      "b.addEventScript(COMMAND, function(name, param, value) log = log .. name .. param .. ';' end)\n"
      "b.show(true)\n");
  mouse(MOUSE_MOVE, 20, 20);
  click(20, 20);
  mouse(MOUSE_MOVE, 200, 200);
  EXPECT_EQ(scriptGlobal(*engine_, "log"), "enter5;on5;leave5;");
  lua("pressed = tostring(b.getPress()); entered = tostring(b.getEnter()); param = b.getParam()");
  EXPECT_EQ(scriptGlobal(*engine_, "pressed"), "true");
  EXPECT_EQ(scriptGlobal(*engine_, "entered"), "false");
  EXPECT_EQ(scriptGlobal(*engine_, "param"), "5");
}

// A button set up hidden (show(false) before its first show) keeps its command script; a hide
// that takes a shown button off the screen ends it.
TEST_F(VNButtonTest, OnlyAHideThatTakesTheButtonOffTheScreenEndsItsScripts) {
  const struct {
    const char* name;
    const char* shows;
    const char* log;
  } cases[] = {
      {"hidden before its first show", "b.show(false); b.show(true)", "enter5;on5;leave5;"},
      {"hidden after being shown", "b.show(true); b.show(false); b.show(true)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    lua(std::string("log = ''\n"
                    "b = engine.createObject('Button', 10, 10, 0, 5, 30, 30, 0xFFFFFF, 50, 0, 1)\n"
                    "b.addEventScript(COMMAND, function(name, param, value) log = log .. name .. param .. ';' end)\n") +
        c.shows);
    mouse(MOUSE_MOVE, 20, 20);
    click(20, 20);
    mouse(MOUSE_MOVE, 200, 200);
    EXPECT_EQ(scriptGlobal(*engine_, "log"), c.log);
    TearDown();
    SetUp();
  }
}

TEST_F(VNButtonTest, SetImageReplacesTheImagesAndTheSize) {
  open();
  VNButton* b = solid(VNButton::MODE_TOGGLE);
  call(b, "setPress", {A::b(true)});
  call(b, "setImage", {A::s("c123456_12x34"), A::s("c654321_12x34")});
  int w = 0, h = 0, x = 0, y = 0;
  b->getSize(&w, &h);
  b->getOffset(&x, &y);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 34);
  EXPECT_EQ(x, 100);
  EXPECT_TRUE(b->pressed());
  frame();
  // Pressed without a press image: the enter image.
  EXPECT_EQ(shown(105, 105), 0x654321u);
  // A numeric spec without arguments is screen-sized.
  call(b, "setImage", {A::i(-5)});
  b->getSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

// A button whose normal picture is an animation of the game: it plays, a change of state that
// keeps the picture does not restart it, and a disabled button without a disabled image plays it too.
TEST_F(VNButtonTest, AnAnimatedPictureKeepsPlayingThroughStateChanges) {
  std::filesystem::create_directories(game_ + "/cg");
  for (auto [name, rgb] : {std::pair{"a", 0x0000FFu}, std::pair{"b", 0x00FF00u}}) {
    PngSpec p;
    p.samples = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
    std::ofstream(game_ + "/cg/" + name + ".png", std::ios::binary) << makePng(p);
  }
  writeSystemDb(
      "create table Image (name TEXT, width INTEGER, height INTEGER, color INTEGER, alpha INTEGER, PRIMARY KEY (name));"
      "create table Animation (name TEXT, time INTEGER, type INTEGER, param, loopCount INTEGER, PRIMARY KEY (name, time));"
      "insert into Animation values ('spin', 0, 0, 'a', null);"
      "insert into Animation values ('spin', 100, 0, 'b', null);"
      "insert into Animation values ('spin', 200, 1, 0, 0);");
  FileModuleScope files(game_);
  vnWidgetSetImageLookUp(nullptr);  // the game's own lookup, tables included
  open();
  VNButton* b = make<VNButton>({A::i(100), A::i(100), A::i(0), A::i(1), A::s("spin")});
  b->show();
  VNAnimation* spin = b->animation();
  ASSERT_NE(spin, nullptr);
  for (int i = 0; i < 3; ++i) tick(*engine_, 34);
  EXPECT_EQ(shown(100, 100), 0x0000FFu);
  const int clock = spin->clock();
  ASSERT_GT(clock, 0);
  mouse(MOUSE_MOVE, 100, 100);  // entered, without an enter image: still the normal picture
  EXPECT_TRUE(b->entered());
  EXPECT_EQ(b->animation(), spin);
  EXPECT_EQ(spin->clock(), clock);
  call(b, "disable");
  EXPECT_EQ(b->animation(), spin);
  EXPECT_EQ(spin->clock(), clock);
  for (int i = 0; i < 3; ++i) tick(*engine_, 34);
  EXPECT_EQ(shown(100, 100), 0x00FF00u);
  b->hide();
}

}  // namespace
