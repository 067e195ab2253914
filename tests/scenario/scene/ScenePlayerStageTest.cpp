// A scene player made by a script over the stage the script made: the scene's talks speak through
// the stage's message window, its characters and stage changes reach the screen, and a seek into
// the scene shows at its target line everything the silent lines changed.
#include <gtest/gtest.h>

#include <string>

#include "presentation/layer/VNLayer.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/scene/SceneDbFixture.h"
#include "tests/scenario/scene/ScriptedStageGame.h"

namespace {

constexpr uint32_t kSchool = 0x2040A0;  // bg_school_d, the whole screen
constexpr uint32_t kMika = 0xFF0000;    // mika_2_1_0, 40 x 60
constexpr uint32_t kWindow = 0x400000;  // the message window's background

// Line 0 sets the stage and shows it through the stage's transition; line 1 the narrator speaks;
// line 2 mika comes on and speaks; line 3 she speaks again, her text kept (flag 1); line 4 is a
// script.
const char kScene[] =
    "INSERT INTO scene VALUES (1, 0, 'morning', NULL, NULL);\n"
    "INSERT INTO line VALUES (1, 0, 3, 'stage.setStage(\"school\"); stage.change(true);'), (1, 1, 1, 1),"
    "  (1, 2, 3, 'local m = stage.getCharacter(\"mika\"); m.setPose(\"normal\"); m.setPosition(\"left\");"
    " m.change(true);'), (1, 2, 1, 2), (1, 3, 1, 3), (1, 4, 3, 'atFour = \"yes\";');\n"
    "INSERT INTO talk VALUES (1, 1, NULL, 'narrator', NULL, NULL, NULL), (1, 2, 'mika', NULL, NULL, NULL, NULL),"
    "  (1, 3, 'mika', NULL, 1, NULL, NULL);\n"
    "INSERT INTO talkText VALUES (1, 1, 0, 'ab'), (1, 2, 0, 'cd'), (1, 3, 0, 'ef');\n"
    "INSERT INTO talkVoice VALUES (1, 1, 0, 0, 0, NULL, NULL, -1, NULL), (1, 2, 0, 0, 0, NULL, NULL, -1, NULL),"
    "  (1, 3, 0, 0, 0, NULL, NULL, -1, NULL);\n";

// What a game's start-up script does: the stage, its message window with a name plate, and a
// scene player over the scene database and that stage.
const std::string kStartUp = std::string(kPlatedStage) +
    "player = engine.createObject('ScenePlayer', 'scene', stage)\n";

class ScenePlayerStageTest : public ScriptedStageGame {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    writeStageDb();
    writePicture("bg_school_d", 800, 600, kSchool);
    writePicture("mika_2_1_0", 40, 60, kMika);
    makeSceneDbIn(dir_, game_, kScene);
    startGame(kStartUp.c_str());
  }
  // Frames until the player reaches line, at most a few seconds.
  void until(int line) {
    for (int i = 0; i < 200 && player_->lineNo() < line; ++i) frame();
  }
  std::string plate() const { return window_->nameShown() ? runs(window_->nameWindow()) : std::string(); }
  // Whether text is drawn in the first line of the message window: some pixel there is not the
  // window's background.
  bool textDrawn() const {
    for (int y = 416; y < 440; ++y) {
      for (int x = 116; x < 160; ++x) {
        if (shown(x, y) != kWindow) return true;
      }
    }
    return false;
  }
  // Where mika's body stands on the screen: the middle of her layer.
  void mikaAt(int* x, int* y) {
    VNCharacter* mika = global<VNEnvironment>("stage")->getCharacter("mika");
    ASSERT_NE(mika, nullptr);
    ASSERT_NE(mika->bodyLayer(), nullptr);
    mika->bodyLayer()->getOffset(x, y);  // the bottom centre
    *y -= 30;
  }
};

TEST_F(ScenePlayerStageTest, AScriptMadePlayerShowsTheStageTheCharactersAndTheTalks) {
  lua("player.start(1, 0, false)");
  until(1);
  frame();
  EXPECT_EQ(text(), "") << "the talk waits for the window's transition";
  settle();
  EXPECT_EQ(player_->lineNo(), 1);
  EXPECT_EQ(display_->title().find("morning") != std::string::npos, true) << display_->title();
  EXPECT_EQ(shown(700, 100), kSchool) << "the stage after its transition";
  EXPECT_EQ(text(), "ab");
  EXPECT_TRUE(textDrawn());
  EXPECT_EQ(shown(116 + 200, 416 + 60), kWindow);
  EXPECT_EQ(plate(), "narrator");

  click();
  until(2);
  settle();  // mika's entrance runs its transition
  EXPECT_EQ(player_->lineNo(), 2);
  int x = 0, y = 0;
  mikaAt(&x, &y);
  EXPECT_EQ(shown(x, y), kMika);
  EXPECT_EQ(text(), "cd") << "the narrator's text was cleared by the click";
  EXPECT_EQ(plate(), "mika");

  click();
  until(3);
  settle();
  EXPECT_EQ(text(), "ef");
  EXPECT_TRUE(textDrawn());
  EXPECT_EQ(shown(x, y), kMika);
}

TEST_F(ScenePlayerStageTest, ASeekShowsAtItsTargetLineWhatTheSilentLinesChanged) {
  lua("player.start(1, 3, false)");
  tick(*engine_, 0);
  EXPECT_EQ(player_->lineNo(), 3);
  EXPECT_TRUE(text().empty()) << "the target line's talk waits for the stage to be drawn";
  frame();
  EXPECT_EQ(shown(700, 100), kSchool);
  int x = 0, y = 0;
  mikaAt(&x, &y);
  EXPECT_EQ(shown(x, y), kMika);
  settle();  // the window comes through its transition
  EXPECT_EQ(text(), "ef") << "only the target line writes";
  EXPECT_TRUE(textDrawn());
  EXPECT_EQ(plate(), "mika");
}

// A seek that lands on a line without a talk shows the talk before it as it stood once read: its
// window, its name plate and its text, kept by its flag.
TEST_F(ScenePlayerStageTest, ASeekToALineWithoutATalkShowsTheTalkBeforeItFinished) {
  lua("atFour = 'no'; player.start(1, 4, false)");
  settle();
  EXPECT_EQ(scriptGlobal(*engine_, "atFour"), "yes");
  EXPECT_TRUE(window_->isShown());
  EXPECT_EQ(text(), "ef");
  EXPECT_TRUE(textDrawn());
  EXPECT_EQ(plate(), "mika");
}

// A talk passed over in skip mode leaves its window's clear pending for the next write; a line
// script that waits on the window then goes on at once, and the story runs to its end.
TEST_F(ScenePlayerStageTest, InSkipModeALineScriptThatWaitsOnTheMessageWindowGoesOn) {
  makeSceneDbIn(dir_, game_,
                "INSERT INTO scene VALUES (1, 0, 'skip', NULL, NULL);\n"
                "INSERT INTO line VALUES (1, 0, 1, 1), (1, 1, 3, 'msg.wait(); trace = \"waited\";'), (1, 2, 1, 2),"
                "  (1, 3, 3, 'trace = trace .. \" end\";');\n"
                "INSERT INTO talk VALUES (1, 1, NULL, 'narrator', NULL, NULL, NULL), (1, 2, NULL, NULL, NULL, NULL, NULL);\n"
                "INSERT INTO talkText VALUES (1, 1, 0, 'ab'), (1, 2, 0, 'cd');\n"
                "INSERT INTO talkVoice VALUES (1, 1, 0, 0, 0, NULL, NULL, -1, NULL), (1, 2, 0, 0, 0, NULL, NULL, -1, NULL);\n",
                "skip");
  engine_->settings().skipAllText = true;  // skip mode passes over unread lines too
  lua("trace = ''\n"
      "skipper = engine.createObject('ScenePlayer', 'skip', stage)\n"
      "skipper.start(1, 0, false)");
  auto* skipper = global<VNScenePlayer>("skipper");
  ASSERT_NE(skipper, nullptr);
  engine_->setSkipMode(true);
  ASSERT_TRUE(engine_->skipMode());
  for (int i = 0; i < 100 && !skipper->isEnded(); ++i) frame();
  EXPECT_TRUE(skipper->isEnded()) << "at line " << skipper->lineNo();
  EXPECT_EQ(scriptGlobal(*engine_, "trace"), "waited end");
  engine_->setSkipMode(false);
  lua("skipper = nil; collectgarbage()");
}

TEST_F(ScenePlayerStageTest, AnArgumentThatIsNoStageIsReported) {
  LogCapture log;
  lua("other = engine.createObject('ScenePlayer', 'scene', msg)");
  EXPECT_NE(log.taken().find("ScenePlayer: argument 2 is a MessageWindow, not an Environment"), std::string::npos);
}

}  // namespace
