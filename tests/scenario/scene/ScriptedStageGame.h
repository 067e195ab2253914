// A game whose start-up script makes the stage, its message window and a scene player, as a
// game's start script does, on the headless display with the test font installed for the suite:
// frames of the virtual clock, a click, and the text the window holds.
#pragma once
#include <string>

#include "engine/script/VNLua.h"
#include "presentation/text/VNTextInfo.h"
#include "presentation/widget/VNMessageWindow.h"
#include "scenario/scene/VNScenePlayer.h"
#include "tests/common/QelTestFont.h"
#include "tests/scenario/stage/EnvironmentFixture.h"

// The plainest such start-up: the narrator's stage "stage", its message window "msg" in the test
// font and a scene player "player" over both.
inline constexpr char kPlainStageStartUp[] =
    "stage = engine.createObject('Environment', 'narrator')\n"
    "msg = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, 0)\n"
    "msg.setFont('QelBox', 1)\n"
    "stage.textSet(msg)\n"
    "player = engine.createObject('ScenePlayer', 'scene', stage)\n";

// The stage "stage" with its message window "msg" on a dark red background and a name plate
// "plate" (no scene player yet).
inline constexpr char kPlatedStage[] =
    "stage = engine.createObject('Environment', 'narrator')\n"
    "msg = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, 0)\n"
    "msg.setBackground(0x400000, 255)\n"
    "msg.setFont('QelBox', 1)\n"
    "plate = engine.createObject('TextWindow', 100, 350, 120, 40, 8)\n"
    "plate.setBackground(0x004040, 255)\n"
    "msg.setNameFace(plate, nil)\n"
    "stage.textSet(msg)\n";

class ScriptedStageGame : public QelTestFontSuite<EnvironmentFixture> {
 protected:
  // Opens the engine over the game written so far and runs startUp, which makes the globals
  // "player" (the scene player) and "msg" (the stage's message window).
  void startGame(const char* startUp) {
    open();
    engine_->settings().fontFace = "QelBox";
    engine_->settings().textMethod = 1;
    lua(startUp);
    player_ = global<VNScenePlayer>("player");
    ASSERT_NE(player_, nullptr);
    window_ = global<VNMessageWindow>("msg");
    ASSERT_NE(window_, nullptr);
  }
  template <class T>
  T* global(const char* name) {
    return dynamic_cast<T*>(engine_->scripting()->getGlobalObject(name));
  }
  // One engine tick of a frame's time: the scheduler runs and the display draws.
  void frame() { tick(*engine_, 34); }
  // A second of frames: transitions and writing end.
  void settle() {
    for (int i = 0; i < 30; ++i) frame();
  }
  void click() {
    InputEvent e;
    e.type = KEY_PRESS;
    e.param = KEY_RETURN;
    display_->dispatchEvent(e);
    frame();
    frame();
  }
  static std::string runs(const VNTextWindow* window) {
    std::string out;
    for (const VNTextInfo* run : window->lines()) out += run->text;
    return out;
  }
  std::string text() const { return runs(window_); }

  VNScenePlayer* player_ = nullptr;
  VNMessageWindow* window_ = nullptr;
};
