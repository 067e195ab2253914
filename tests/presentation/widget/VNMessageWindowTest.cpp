// Text windows (the frame behind the text) and message windows (plate, face, settings, the
// display mode), on the headless screen with the fixed-metric test font.
#include "presentation/widget/VNMessageWindow.h"

#include <filesystem>
#include <fstream>

#include "presentation/layer/VNLayer.h"
#include "presentation/widget/VNButton.h"
#include "presentation/widget/VNTextWindow.h"
#include "presentation/widget/VNWindow.h"
#include "tests/common/LogCapture.h"
#include "tests/platform/FileTestTree.h"
#include "tests/presentation/image/ImageTestGame.h"
#include "tests/presentation/widget/TextWindowFixture.h"

namespace {

using A = ScriptArgs;
using Commands = std::vector<std::string>;

class WindowTest : public TextWindowFixture {
 protected:
  // A message window at (100, 400), 400 x 120, margins 16, level 10, with a red background; a
  // plate at (100, 350), 120 x 40, margins 8; a 32 x 32 face layer at (600, 300).
  VNMessageWindow* message() {
    auto* m = make<VNMessageWindow>({A::i(100), A::i(400), A::i(400), A::i(120), A::i(16), A::i(16), A::i(16),
                                     A::i(16), A::i(10)});
    m->reconfig();  // as creation by type name does
    call(m, "setBackground", {A::i(0xFF0000), A::i(255)});
    plate_ = make<VNTextWindow>({A::i(100), A::i(350), A::i(120), A::i(40), A::i(8)});
    plate_->setFont("QelBox", 1);
    face_ = make<VNLayer>({A::i(600), A::i(300), A::i(32), A::i(32)});
    face_->drawColor(0x00FF00, 255);
    m->setNameFace(plate_, face_);
    return m;
  }
  VNTextWindow* plate_ = nullptr;
  VNLayer* face_ = nullptr;
};

TEST_F(WindowTest, ATextWindowsFrameStandsBehindItsTextAndTakesTypeOpacityAndDrawing) {
  auto* w = make<VNTextWindow>({A::i(100), A::i(100), A::i(200), A::i(100), A::i(16), A::i(16), A::i(16), A::i(16),
                                A::i(10)});
  w->setFont("QelBox", 1);
  call(w, "setBackground", {A::i(0xFF0000), A::i(255)});
  w->show();
  call(w, "puts", {A::i(0), A::i(0), A::s("あ")});
  frame();
  EXPECT_EQ(shown(116 + 3, 116 + 3), 0xFFFFFFu);  // the text
  EXPECT_EQ(shown(116 + 40, 116 + 3), 0xFF0000u);  // the frame's background behind it
  EXPECT_EQ(shown(99, 150), 0x0000FFu);
  EXPECT_EQ(w->frame()->level(), 11);

  // Opacity and blend type are the frame's; the text keeps its own.
  call(w, "setOpacity", {A::i(50)});
  call(w, "setType", {A::i(1)});
  EXPECT_EQ(w->frame()->opacity(), 50);
  EXPECT_EQ(w->frame()->blendType(), 1);
  EXPECT_EQ(w->opacity(), 100);
  EXPECT_EQ(w->blendType(), 0);
  call(w, "setType", {A::i(0)});
  frame();
  EXPECT_EQ(shown(116 + 3, 116 + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(116 + 40, 116 + 3), 0x7D0081u);  // red at half over the blue screen

  // The image-layer methods draw on the frame.
  call(w, "setOpacity", {A::i(100)});
  call(w, "draw", {A::i(0x00FF00), A::i(255)});
  frame();
  EXPECT_EQ(shown(116 + 40, 116 + 3), 0x00FF00u);
  EXPECT_EQ(shown(116 + 3, 116 + 3), 0xFFFFFFu);

  // Placing, resizing, levels and hiding take the frame along.
  call(w, "setOffset", {A::i(300), A::i(300)});
  call(w, "setLevel", {A::i(20)});
  EXPECT_EQ(w->frame()->level(), 21);
  int fx = 0, fy = 0;
  w->frame()->getOffset(&fx, &fy);
  EXPECT_EQ(fx * 1000 + fy, 300300);
  call(w, "resize", {A::i(10), A::i(20), A::i(150), A::i(60)});
  int fw = 0, fh = 0;
  w->frame()->getSize(&fw, &fh);
  w->frame()->getOffset(&fx, &fy);
  EXPECT_EQ(fx * 1000 + fy, 10020);
  EXPECT_EQ(fw * 1000 + fh, 150060);
  frame();
  EXPECT_EQ(shown(10 + 140, 20 + 50), 0xFF0000u);  // the colour background is drawn again
  w->hide();
  EXPECT_FALSE(w->frame()->isShown());
  frame();
  EXPECT_EQ(shown(10 + 140, 20 + 50), 0x0000FFu);
}

TEST_F(WindowTest, FrameButtonCommandsAndEventsTheFrameLeavesReachTheTextWindow) {
  auto* w = make<VNTextWindow>({A::i(100), A::i(100), A::i(200), A::i(100)});
  auto* b = make<VNButton>({A::i(110), A::i(110), A::i(0), A::i(7), A::i(30), A::i(20), A::i(0xFFFFFF), A::i(255)});
  w->frame()->entryButton(b);
  w->setAccele(recorder(), true);
  w->show();
  mouse(MOUSE_MOVE, 115, 115);
  click(115, 115);
  EXPECT_EQ(recorder()->take(), (Commands{"enter:7:0", "press:7:0", "release:7:0"}));
  // A command sent to the frame itself, which has no use for it.
  vnSendCommandEvent(w->frame(), "close", 3, 4);
  EXPECT_EQ(recorder()->take(), (Commands{"close:3:4"}));
}

TEST_F(WindowTest, ReconfigTakesSpeedFontAndTransparencyFromTheSettings) {
  VNUserSettings& s = engine_->settings();
  s.textSpeed = 7;
  s.textMethod = 3;
  s.textTrans = 40;
  lua("m = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, 10)\n"
      "plate = engine.createObject('TextWindow', 100, 350, 120, 40, 8)\n"
      "face = engine.createObject('Layer', 600, 300, 32, 32)\n"
      "m.setNameFace(face, plate)\n");  // the wrong way round: both count as none
  auto* m = dynamic_cast<VNMessageWindow*>(engine_->scripting()->getGlobalObject("m"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nameWindow(), nullptr);
  EXPECT_EQ(m->faceLayer(), nullptr);
  EXPECT_EQ(m->waitPerChar(), 7);
  EXPECT_EQ(m->face(), "QelBox");
  EXPECT_EQ(m->fontFlags(), 3);
  EXPECT_EQ(m->frame()->opacity(), 40);
  EXPECT_EQ(m->opacity(), 100);
  EXPECT_TRUE(m->warnOnOverflow());

  lua("m.setNameFace(plate, face)");
  ASSERT_NE(m->nameWindow(), nullptr);
  ASSERT_NE(m->faceLayer(), nullptr);
  EXPECT_EQ(m->nameWindow()->frame()->opacity(), 40);
  EXPECT_EQ(m->faceLayer()->opacity(), 40);
  EXPECT_EQ(m->nameWindow()->level(), 6);
  EXPECT_EQ(m->faceLayer()->level(), 9);
  EXPECT_EQ(m->frame()->level(), 11);

  // A change of the settings reaches the open window through the engine's reconfigAll.
  s.textSpeed = 30;
  s.textTrans = 80;
  s.textMethod = 1;
  lua("engine.reconfigAll()");
  EXPECT_EQ(m->waitPerChar(), 30);
  EXPECT_EQ(m->fontFlags(), 1);
  EXPECT_EQ(m->frame()->opacity(), 80);
  EXPECT_EQ(m->nameWindow()->frame()->opacity(), 80);
  EXPECT_EQ(m->faceLayer()->opacity(), 80);

  lua("m.setLevel(20, 1)");
  EXPECT_EQ(m->nameWindow()->level(), 16);
  EXPECT_EQ(m->faceLayer()->level(), 19);
  EXPECT_EQ(m->frame()->level(), 21);
  EXPECT_EQ(m->faceLayer()->order(), 1);
  lua("m = nil; plate = nil; face = nil; collectgarbage()");
}

TEST_F(WindowTest, SetOpacityFadesFramePlateAndFaceButNotTheText) {
  VNMessageWindow* m = message();
  m->show();
  call(m, "puts", {A::i(0), A::i(0), A::s("あ")});
  call(m, "setOpacity", {A::i(50)});
  EXPECT_EQ(m->frame()->opacity(), 50);
  EXPECT_EQ(plate_->frame()->opacity(), 50);
  EXPECT_EQ(face_->opacity(), 50);
  EXPECT_EQ(m->opacity(), 100);
  frame();
  EXPECT_EQ(shown(116 + 3, 416 + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(116 + 40, 416 + 3), 0x7D0081u);
  // A resize makes the frame's picture again; it keeps the window's opacity.
  call(m, "resize", {A::i(100), A::i(400), A::i(300), A::i(100)});
  frame();
  EXPECT_EQ(shown(116 + 40, 416 + 3), 0x7D0081u);
  EXPECT_EQ(shown(116 + 3, 416 + 3), 0xFFFFFFu);
}

TEST_F(WindowTest, TheNamePlateShowsTheNameCentredWithoutLeadingBlanksAndFollowsTheWindow) {
  VNMessageWindow* m = message();
  m->setName("  あい");
  ASSERT_EQ(plate_->lines().size(), 1u);
  EXPECT_EQ(plate_->lines()[0]->text, "あい");
  EXPECT_EQ(plate_->lines()[0]->x, (104 - 48) / 2);
  EXPECT_TRUE(m->nameShown());
  EXPECT_FALSE(plate_->isShown());  // the window is hidden, so is its plate
  m->show();
  EXPECT_TRUE(plate_->isShown());
  frame();
  EXPECT_EQ(shown(108 + 28 + 3, 358 + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(108 + 28 - 2, 358 + 3), 0x0000FFu);

  // A second name replaces the first.
  m->setName("う");
  ASSERT_EQ(plate_->lines().size(), 1u);
  EXPECT_EQ(plate_->lines()[0]->x, (104 - 24) / 2);

  for (const char* none : {"", "   ", static_cast<const char*>(nullptr)}) {
    m->setName("え");
    m->setName(none);
    EXPECT_FALSE(plate_->isShown());
    EXPECT_FALSE(m->nameShown());
  }
  m->setName("え");
  m->hide();
  EXPECT_FALSE(plate_->isShown());
  m->show();
  EXPECT_TRUE(plate_->isShown());
  // A clear now empties and hides the plate, and it stays hidden on the next show.
  m->clear(true, false);
  EXPECT_FALSE(plate_->isShown());
  EXPECT_TRUE(plate_->lines().empty());
  m->hide();
  m->show();
  EXPECT_FALSE(plate_->isShown());
}

TEST_F(WindowTest, WithoutAPlateANameDoesNothing) {
  auto* m = make<VNMessageWindow>({A::i(0), A::i(0), A::i(100), A::i(100)});
  m->setName("あ");
  EXPECT_FALSE(m->nameShown());
}

TEST_F(WindowTest, TheFaceShowsWithTheWindowAndABadPictureKeepsTheOldPixels) {
  std::filesystem::create_directories(game_ + "/cg");
  std::ofstream(game_ + "/cg/smile.png", std::ios::binary) << solidPng(32, 32, 0xFFFF00);
  FileModuleScope files(game_);
  VNMessageWindow* m = message();
  m->setFace("smile");
  EXPECT_TRUE(m->faceShown());
  EXPECT_FALSE(face_->isShown());  // not alone on the screen while the window is hidden
  m->show();
  EXPECT_TRUE(face_->isShown());
  frame();
  EXPECT_EQ(shown(610, 310), 0xFFFF00u);
  m->setFace("missing");
  EXPECT_TRUE(face_->isShown());
  frame();
  EXPECT_EQ(shown(610, 310), 0xFFFF00u);
  m->setFace(nullptr);
  EXPECT_FALSE(face_->isShown());
  EXPECT_FALSE(m->faceShown());
  frame();
  EXPECT_EQ(shown(610, 310), 0x0000FFu);
  m->setFace("smile");
  m->hide();
  EXPECT_FALSE(face_->isShown());
  m->show();
  EXPECT_TRUE(face_->isShown());
}

TEST_F(WindowTest, AWindowShownWhileAClearIsPendingClearsTextPlateAndFaceFirst) {
  VNMessageWindow* m = message();
  m->setName("あ");
  m->setFace("face");  // does not resolve; the face still counts as shown
  call(m, "puts", {A::i(0), A::i(0), A::s("あ")});
  m->clear(false, false);
  EXPECT_EQ(m->lines().size(), 1u);
  m->show();
  EXPECT_TRUE(m->lines().empty());
  EXPECT_FALSE(plate_->isShown());
  EXPECT_FALSE(face_->isShown());
  EXPECT_FALSE(m->pendingClear());
  // A name set while a clear is pending: the clear goes first, the name stays.
  m->clear(false, false);
  m->setName("い");
  EXPECT_TRUE(plate_->isShown());
  EXPECT_FALSE(m->pendingClear());
}

TEST_F(WindowTest, TheDisplayModeHidesAndRestoresWindowPlateAndFace) {
  VNMessageWindow* m = message();
  m->setName("あ");
  m->setFace("face");
  m->show();
  display_->setDispMode(nullptr, true);
  EXPECT_FALSE(m->isShown());
  EXPECT_FALSE(plate_->isShown());
  EXPECT_FALSE(face_->isShown());
  EXPECT_FALSE(m->frame()->isShown());
  display_->setDispMode(nullptr, false);
  EXPECT_TRUE(m->isShown());
  EXPECT_TRUE(plate_->isShown());
  EXPECT_TRUE(face_->isShown());
  // A talk's text whose clear is pending (as under a choice) comes back with its plate, and the
  // clear still waits for the next text.
  m->setFont("QelBox", 1);
  call(m, "puts", {A::i(0), A::i(0), A::s("あ")});
  m->clear(false, false);
  display_->setDispMode(nullptr, true);
  display_->setDispMode(nullptr, false);
  EXPECT_FALSE(m->lines().empty());
  EXPECT_TRUE(plate_->isShown());
  EXPECT_TRUE(face_->isShown());
  EXPECT_TRUE(m->pendingClear());
  frame();
  EXPECT_EQ(shown(116 + 3, 416 + 3), 0xFFFFFFu);  // the text
  // A window that has gone is no longer in the list.
  auto* gone = new VNMessageWindow(engine_.get(), nullptr);
  gone->show();
  gone->release();
  display_->setDispMode(nullptr, true);
  display_->setDispMode(nullptr, false);
  EXPECT_TRUE(m->isShown());
}

// The display mode only looks away: the windows it gives back answer as before, their own press
// scripts, their frame buttons' command scripts and those of any other hideable layer included.
TEST_F(WindowTest, WindowsTheDisplayModeHidAndRestoredKeepTheirScripts) {
  lua("log = ''\n"
      "m = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, 10)\n"
      "m.setBackground(0xFF0000, 255)\n"
      "m.addEventScript(MOUSE_PRESS, function() log = log .. 'window;' end)\n"
      "b = engine.createObject('Button', 450, 410, 0, 5, 40, 20, 0xFFFFFF, 255)\n"
      "m.entryButton(b)\n"
      "b.addEventScript(COMMAND, function(name) log = log .. name .. ';' end)\n"
      "l = engine.createObject('Layer', 10, 10, 50, 50, false)\n"
      "l.draw(0x00FF00, 255, true)\n"
      "l.addEventScript(MOUSE_PRESS, function() log = log .. 'layer;' end)\n");
  auto* l = dynamic_cast<VNLayerBase*>(engine_->scripting()->getGlobalObject("l"));
  ASSERT_NE(l, nullptr);
  display_->addHideableWindow(l);
  lua("m.show(true); l.show(true)");
  const auto pressAll = [&] {
    lua("log = ''");
    for (auto [x, y] : {std::pair{200, 450}, std::pair{460, 415}, std::pair{20, 20}}) {
      mouse(MOUSE_MOVE, x, y);
      click(x, y);
    }
    mouse(MOUSE_MOVE, 700, 100);
    return scriptGlobal(*engine_, "log");
  };
  const std::string before = pressAll();
  EXPECT_EQ(before, "window;enter;press;release;leave;layer;");
  for (int round = 0; round < 2; ++round) {
    display_->setDispMode(nullptr, true);
    ASSERT_FALSE(l->isShown());
    display_->setDispMode(nullptr, false);
    ASSERT_TRUE(l->isShown());
    EXPECT_EQ(pressAll(), before) << "after looking at the picture " << round + 1 << " times";
  }
  // A hide of the script's own still ends them.
  lua("l.show(false); l.show(true)");
  EXPECT_EQ(pressAll(), "window;enter;press;release;leave;");
  display_->removeHideableWindow(l);
  lua("m = nil; b = nil; l = nil; collectgarbage()");
}

// Message windows may be each other's plates only along a road that ends: a plate that would lead
// back to the window is refused, whatever the length of the circle, and the game goes on.
TEST_F(WindowTest, APlateThatWouldCloseACircleIsRefusedAndTheGameGoesOn) {
  for (int windows : {2, 3}) {
    LogCapture log;
    // w1 names w2, w2 names w3, ..., the last names w1.
    std::string code;
    for (int i = 1; i <= windows; ++i) {
      code += "w" + std::to_string(i) + " = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, " +
              std::to_string(10 + i) + ")\n";
    }
    for (int i = 1; i <= windows; ++i) {
      code += "w" + std::to_string(i) + ".setNameFace(w" + std::to_string(i % windows + 1) + ")\n";
    }
    code += "w1.setLevel(30, 0); w1.show(true); w1.show(false)\nwent = 'on'\n";
    lua(code);
    EXPECT_EQ(scriptGlobal(*engine_, "went"), "on") << windows;
    EXPECT_NE(log.text().find("message window: a name plate that leads back to the window is refused"),
              std::string::npos)
        << windows;
    // Every plate stands but the one that would have closed the circle.
    std::vector<VNMessageWindow*> w;
    for (int i = 1; i <= windows; ++i) {
      w.push_back(dynamic_cast<VNMessageWindow*>(engine_->scripting()->getGlobalObject(("w" + std::to_string(i)).c_str())));
      ASSERT_NE(w.back(), nullptr);
    }
    for (int i = 0; i + 1 < windows; ++i) EXPECT_EQ(w[i]->nameWindow(), w[i + 1]) << windows;
    EXPECT_EQ(w[windows - 1]->nameWindow(), nullptr) << windows;
    EXPECT_EQ(w[1]->level(), 26) << windows;  // the plate follows its window's level
    lua("w1 = nil; w2 = nil; w3 = nil; collectgarbage()");
  }
}

}  // namespace
