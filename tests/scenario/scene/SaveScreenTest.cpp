// A save brings back the screen it was made on: small games, each a stage, a message window, a
// select window and one scene that stops at a choice, are played to that choice (by reading, or
// in skip mode), saved there, and loaded as a game's load does it (the story stopped, the stage
// and the window cleared, a new player over the save). The picture a save would carry is taken at the choice and
// again once the load stands there; the two must be the same, and reading and skipping must show
// the same screen at the choice.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/pixmap/QelPixmap.h"
#include "presentation/widget/VNSelectWindow.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/scene/SceneDbFixture.h"
#include "tests/scenario/scene/ScriptedStageGame.h"

namespace {

constexpr uint32_t kSchool = 0x2040A0;

struct Game {
  const char* name;
  const char* scene;  // rows after the scene row (sceneId 1); the choice is choiceId 1
};

// Line 0 of every game sets the stage; mika stands on it where a game names her.
#define STAGE_LINE "(1, 0, 3, 'stage.setStage(\"school\"); stage.change(true);')"
#define MIKA_LINE                                                                                     \
  "(1, 1, 3, 'local m = stage.getCharacter(\"mika\"); m.setPose(\"normal\"); m.setPosition(\"left\");" \
  " m.change(true);')"
#define UNVOICED(talk) "(1, " #talk ", 0, 0, 0, NULL, NULL, -1, NULL)"

const Game kGames[] = {
    // A line script hides the message window after the last talk (a picture in its place, say).
    {"WindowHiddenAfterTheTalk",
     "INSERT INTO line VALUES " STAGE_LINE ", (1, 1, 1, 1), (1, 2, 3, 'msg.show(false);'), (1, 3, 6, 1);\n"
     "INSERT INTO talk VALUES (1, 1, NULL, 'narrator', 1, NULL, NULL);\n"
     "INSERT INTO talkText VALUES (1, 1, 0, 'ab');\n"
     "INSERT INTO talkVoice VALUES " UNVOICED(1) ";\n"},
    // The question has two voice blocks whose lengths pace its text: each block's end clears the
    // one before, and the last one's text stands above the answers.
    {"QuestionOfTwoVoiceBlocks",
     "INSERT INTO line VALUES " STAGE_LINE ", (1, 1, 1, 1), (1, 2, 6, 1);\n"
     "INSERT INTO talk VALUES (1, 1, NULL, 'narrator', 0, NULL, NULL);\n"
     "INSERT INTO talkText VALUES (1, 1, 0, 'ab'), (1, 1, 1, 'cd');\n"
     "INSERT INTO talkVoice VALUES (1, 1, 0, 0, 0, NULL, 300, -1, NULL), (1, 1, 1, 1, 1, NULL, 300, -1, NULL);\n"},
    // Three unvoiced talks without name plate or face; the choice comes after the second.
    {"UnvoicedTalksClearedAtTheChoice",
     "INSERT INTO line VALUES " STAGE_LINE ", (1, 1, 1, 1), (1, 2, 1, 2), (1, 3, 6, 1), (1, 4, 1, 3);\n"
     "INSERT INTO talk VALUES (1, 1, NULL, NULL, 0, NULL, NULL), (1, 2, NULL, NULL, 0, NULL, NULL),"
     "  (1, 3, NULL, NULL, 0, NULL, NULL);\n"
     "INSERT INTO talkText VALUES (1, 1, 0, 'ab'), (1, 2, 0, 'cd'), (1, 3, 0, 'ef');\n"
     "INSERT INTO talkVoice VALUES " UNVOICED(1) ", " UNVOICED(2) ", " UNVOICED(3) ";\n"},
    // The camera moves before the talk: the background and mika both stand for it.
    {"CameraMovedBeforeTheTalk",
     "INSERT INTO line VALUES " STAGE_LINE ", " MIKA_LINE ", (1, 2, 3, 'stage.setCamera(100, 0, 0);'),"
     "  (1, 3, 1, 1), (1, 4, 6, 1);\n"
     "INSERT INTO talk VALUES (1, 1, 'mika', NULL, 1, NULL, NULL);\n"
     "INSERT INTO talkText VALUES (1, 1, 0, 'ab');\n"
     "INSERT INTO talkVoice VALUES " UNVOICED(1) ";\n"},
    // Mika's face changes before she speaks.
    {"FaceChangedBeforeTheTalk",
     "INSERT INTO line VALUES " STAGE_LINE ", " MIKA_LINE ", (1, 2, 3, 'local m = stage.getCharacter(\"mika\");"
     " m.setFace(\"smile\"); m.change(true);'), (1, 3, 1, 1), (1, 4, 6, 1);\n"
     "INSERT INTO talk VALUES (1, 1, 'mika', NULL, 1, NULL, NULL);\n"
     "INSERT INTO talkText VALUES (1, 1, 0, 'ab');\n"
     "INSERT INTO talkVoice VALUES " UNVOICED(1) ";\n"},
    // A picture faded in by the display, outside the stage, before the talk.
    {"PictureFadedInByTheDisplay",
     "INSERT INTO line VALUES " STAGE_LINE ", (1, 1, 3, 'pic = pic or engine.createObject(\"Layer\", 600, 40, 100, 100);"
     " pic.draw(\"pic_green\"); pic.setLevel(0, 0); display.effect(EFFECT_FADE, 1000); pic.show(true);"
     " display.wait();'), (1, 2, 1, 1), (1, 3, 6, 1);\n"
     "INSERT INTO talk VALUES (1, 1, NULL, 'narrator', 1, NULL, NULL);\n"
     "INSERT INTO talkText VALUES (1, 1, 0, 'ab');\n"
     "INSERT INTO talkVoice VALUES " UNVOICED(1) ";\n"},
    // The demo's kind of question: a speaker with a name plate, a voice whose length paces the
    // text, its text cleared only by the next one.
    {"PacedQuestionWithANamePlate",
     "INSERT INTO line VALUES " STAGE_LINE ", " MIKA_LINE ", (1, 2, 1, 1), (1, 3, 1, 2), (1, 4, 6, 1);\n"
     "INSERT INTO talk VALUES (1, 1, 'mika', NULL, 0, NULL, NULL), (1, 2, 'mika', NULL, 0, NULL, NULL);\n"
     "INSERT INTO talkText VALUES (1, 1, 0, 'ab'), (1, 2, 0, 'cd');\n"
     "INSERT INTO talkVoice VALUES (1, 1, 0, 0, 0, NULL, 300, -1, NULL), (1, 2, 0, 0, 0, NULL, 300, -1, NULL);\n"},
};

// The stage, the message window with its name plate, the select window the choice fills, and
// what a game's load does: the story stopped, the stage cleared as a title clears it (no
// background left), the window cleared, and a new player over the save.
const std::string kStartUp = std::string(kPlatedStage) +
    "selectWin = engine.createObject('SelectWindow', 100, 100, 400, 100, 16, 8, 16, 8, 1)\n"
    "selectWin.setBackground(0x004000, 255)\n"
    "savePath = engine.getUserPath() .. 'screen.png'\n"
    "function loadStory()\n"
    "  player.stop()\n"
    "  stage.clear()\n"
    "  stage.change()\n"
    "  msg.clear()\n"
    "  player = engine.createObject('ScenePlayer', 'scene', stage)\n"
    "  loaded = tostring(player.load(savePath))\n"
    "  player.start()\n"
    "end\n"
    "player = engine.createObject('ScenePlayer', 'scene', stage)\n";

struct Run {
  Game game;
  bool skip;
};
void PrintTo(const Run& run, std::ostream* out) { *out << run.game.name << (run.skip ? ", skipped" : ", read"); }

class SaveScreenTest : public ScriptedStageGame, public ::testing::WithParamInterface<Run> {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    writeStageDb();
    writePicture("bg_school_d", 800, 600, kSchool);
    writePicture("mika_2_1_0", 40, 60, 0xFF0000);
    writePicture("mika_2_0_3", 40, 60, 0x00FFFF);  // her smile, over the whole body
    writePicture("pic_green", 100, 100, 0x00FF00);
    makeSceneDbIn(dir_, game_,
                  std::string("INSERT INTO scene VALUES (1, 0, 'screen', NULL, NULL);\n"
                              "INSERT INTO choice VALUES (1, 1, 1, 'yes', NULL, NULL, NULL), (1, 1, 2, 'no', NULL, NULL, NULL);\n") +
                      GetParam().game.scene);
    startGame(kStartUp.c_str());
    engine_->settings().skipAllText = true;  // skip mode passes over the unread lines too
  }
  void TearDown() override {
    if (engine_) engine_->setSkipMode(false);
    ScriptedStageGame::TearDown();
  }
  bool choiceShown() {
    auto* window = global<VNSelectWindow>("selectWin");
    return window && window->isShown();
  }
  // Frames (a click now and then when reading) until the choice shows, at most frames of them.
  bool untilChoice(int frames, bool read) {
    for (int i = 0; i < frames && !choiceShown(); ++i) {
      if (read && i % 10 == 9) {
        click();
      } else {
        frame();
      }
    }
    return choiceShown();
  }
  // The picture a save made now would carry.
  std::vector<uint32_t> savePicture() {
    lua("player.snap()");
    std::vector<uint32_t> pixels;
    auto* player = global<VNScenePlayer>("player");
    QelPixmap* thumb = player ? player->thumbnail() : nullptr;
    if (!thumb) {
      ADD_FAILURE() << "no player";
      return pixels;
    }
    for (int y = 0; y < thumb->height; ++y) {
      for (int x = 0; x < thumb->width; ++x) pixels.push_back(thumb->ops->getPixel(thumb, x, y) & 0xFFFFFF);
    }
    return pixels;
  }
  static int differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // The choice reached by reading from the start in a new game of the same scene, with skip mode
  // off: what the player is shown there.
  std::vector<uint32_t> readToTheChoice() {
    engine_->setSkipMode(false);
    lua("player.stop(); msg.clear(); msg.show(false); selectWin.show(false);"
        " player = engine.createObject('ScenePlayer', 'scene', stage); player.start()");
    EXPECT_TRUE(untilChoice(600, true));
    settle();
    return savePicture();
  }
};

TEST_P(SaveScreenTest, ALoadShowsTheScreenTheSaveWasMadeOnAtOnce) {
  lua("player.start()");
  if (GetParam().skip) engine_->setSkipMode(true);
  ASSERT_TRUE(untilChoice(600, !GetParam().skip)) << "at line " << player_->lineNo();
  settle();
  const int line = global<VNScenePlayer>("player")->lineNo();
  const std::vector<uint32_t> saved = savePicture();
  lua("saved = tostring(player.save(savePath))");
  ASSERT_EQ(scriptGlobal(*engine_, "saved"), "true");

  lua("loadStory()");
  ASSERT_EQ(scriptGlobal(*engine_, "loaded"), "true");
  // The seek replays the lines before the choice without showing them: nothing it does takes
  // the player's time, so the choice is back within a few frames.
  EXPECT_TRUE(untilChoice(10, false)) << "at line " << global<VNScenePlayer>("player")->lineNo();
  ASSERT_TRUE(untilChoice(600, false));
  EXPECT_EQ(global<VNScenePlayer>("player")->lineNo(), line);
  settle();
  EXPECT_EQ(differ(saved, savePicture()), 0) << "of " << saved.size() << " pixels";

  // Skip mode stops at the choice on the screen reading shows there.
  if (GetParam().skip) EXPECT_EQ(differ(saved, readToTheChoice()), 0) << "of " << saved.size() << " pixels";
}

std::vector<Run> runs() {
  std::vector<Run> out;
  for (const Game& game : kGames) {
    for (bool skip : {false, true}) out.push_back({game, skip});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Games, SaveScreenTest, ::testing::ValuesIn(runs()), [](const auto& info) {
  return std::string(info.param.game.name) + (info.param.skip ? "Skipped" : "Read");
});

}  // namespace
