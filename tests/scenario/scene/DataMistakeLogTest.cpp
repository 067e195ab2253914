// Mistakes in a game's data that the player would only see as a black stage, an empty message
// window or an early ending: each is logged with the scene and line it came from, the table and
// row, and what was looked for, while the game goes on as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/scene/SceneDbFixture.h"
#include "tests/scenario/scene/ScriptedStageGame.h"

namespace {

// The game's start-up: the stage, its message window and a scene player over both.
const char kStartUp[] =
    "stage = engine.createObject('Environment', 'narrator')\n"
    "msg = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, 0)\n"
    "msg.setFont('QelBox', 1)\n"
    "stage.textSet(msg)\n"
    "player = engine.createObject('ScenePlayer', 'scene', stage)\n"
    "reached = ''\n";

class DataMistakeLogTest : public ScriptedStageGame {
 protected:
  void play(const std::string& scene, const std::string& stageRows = "") {
    writeStageDb(stageRows);
    writePicture("bg_school_d", 800, 600, 0x2040A0);
    makeSceneDbIn(dir_, game_, scene);
    startGame(kStartUp);
  }
};

TEST_F(DataMistakeLogTest, TalksWhosePhrasesNoVoiceRowTakesInSaySoAndShowWhatTheRowsCover) {
  // Talk 1 has no talkVoice row; talk 2's row takes in phrase 0 of three; talk 3 is unvoiced as
  // the data model asks (a row with number -1 over its phrase).
  play("INSERT INTO scene VALUES (1, 0, 'talks', NULL, NULL);\n"
       "INSERT INTO line VALUES (1, 0, 1, 1), (1, 1, 1, 2), (1, 2, 1, 3);\n"
       "INSERT INTO talk VALUES (1, 1, NULL, NULL, NULL, NULL, NULL), (1, 2, NULL, NULL, NULL, NULL, NULL),"
       "  (1, 3, NULL, NULL, NULL, NULL, NULL);\n"
       "INSERT INTO talkText VALUES (1, 1, 0, 'ab'), (1, 1, 1, 'cd'), (1, 2, 0, 'ef'), (1, 2, 1, 'gh'),"
       "  (1, 2, 2, 'ij'), (1, 3, 0, 'kl');\n"
       "INSERT INTO talkVoice VALUES (1, 2, 0, 0, 0, NULL, NULL, -1, NULL), (1, 3, 0, 0, 0, NULL, NULL, -1, NULL);\n");
  struct Case {
    int line;
    const char* shown;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {0, "",
       {"1:0 scene:1 talkId:1 no voice infomation. bad data check it again!!!!\r\n",
        "1:0 talkVoice has no row for sceneId=1, talkId=1: the talk's 2 talkText phrase(s) are not shown; an "
        "unvoiced talk needs a talkVoice row with number -1 whose startPhrase to endPhrase take in its phrases\r\n"}},
      {1, "ef",
       {"1:1 talkText phrase(s) 1, 2 of sceneId=1, talkId=2 lie in no talkVoice row's startPhrase to endPhrase and "
        "are not shown\r\n"}},
      {2, "kl", {}},
  };
  LogCapture log;
  lua("player.start(1, 0, false)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.line > 0) click();
    settle();
    ASSERT_EQ(player_->lineNo(), c.line);
    EXPECT_EQ(text(), c.shown);
    const std::string got = log.taken();
    for (const std::string& line : c.logged) EXPECT_NE(got.find(line), std::string::npos) << got;
    if (c.logged.empty()) EXPECT_EQ(got.find("talk"), std::string::npos) << got;
  }
}

}  // namespace
