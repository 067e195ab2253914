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
const std::string kStartUp = std::string(kPlainStageStartUp) + "reached = ''\n";

class DataMistakeLogTest : public ScriptedStageGame {
 protected:
  void play(const std::string& scene, const std::string& stageRows = "") {
    writeStageDb(stageRows);
    writePicture("bg_school_d", 800, 600, 0x2040A0);
    makeSceneDbIn(dir_, game_, scene);
    startGame(kStartUp.c_str());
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

TEST_F(DataMistakeLogTest, BranchAndChoiceRowsNamingAMissingSceneAreLoggedWhereTheyAreFound) {
  // Scene 1 (number 0) branches by the script's pick; scene 2 has number 5 and is the last.
  play("INSERT INTO scene VALUES (1, 0, 'first', NULL, NULL), (2, 5, 'last', NULL, NULL);\n"
       "INSERT INTO line VALUES (1, 0, 5, 1), (1, 0, 5, 2), (1, 0, 5, 3), (1, 1, 4, 'engine.wait(1000);'),"
       "  (2, 0, 3, 'reached = reached .. \"two \";');\n"
       "INSERT INTO next VALUES (1, 1, 9, 'return pick == 9'), (1, 2, 3, 'return pick == 3'),"
       "  (1, 3, 5, 'return pick == 5');\n"
       "INSERT INTO choice VALUES (1, 1, 1, 'far', 9, NULL, NULL), (1, 1, 2, 'near', 5, NULL, NULL);\n");
  struct Case {
    int pick;          // the branch that holds (0: none, the scene after in number order follows)
    int choice;        // the choice row chosen on line 1, 0 for none
    bool reachesTwo;   // scene 2 plays
    const char* logged;  // the one line logged, or empty
  };
  const Case cases[] = {
      {9, 0, false,
       "1:0 next row (sceneId=1, nextId=1) names scene number 9, but the scene table of scene.db has no scene "
       "numbered 9 or higher: the story ends after this scene\r\n"},
      {3, 0, true,
       "1:0 next row (sceneId=1, nextId=2) names scene number 3, which the scene table of scene.db lacks: the next "
       "number, 5 (sceneId 2), plays after this scene\r\n"},
      {5, 0, true, ""},
      {0, 0, true, ""},
      {0, 1, false,
       "1:1 choice row (sceneId=1, choiceId=1, no=1) names scene number 9, but the scene table of scene.db has no "
       "scene numbered 9 or higher: the story ends after this scene\r\n"},
      {0, 2, true, ""},
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pick " << c.pick << " choice " << c.choice);
    lua("pick = " + std::to_string(c.pick) + "; reached = ''");
    log.taken();
    lua("player.start(1, 0, false)");
    tick(*engine_, 0);
    ASSERT_EQ(player_->lineNo(), 1);
    if (c.choice) player_->selectChoice(1, 1, c.choice);
    tick(*engine_, 1000);
    for (int i = 0; i < 10 && !player_->isEnded(); ++i) tick(*engine_, 0);
    EXPECT_TRUE(player_->isEnded());
    EXPECT_EQ(scriptGlobal(*engine_, "reached"), c.reachesTwo ? "two " : "");
    EXPECT_EQ(log.taken(), c.logged);
  }
}

TEST_F(DataMistakeLogTest, AStagePictureFoundUnderNoNameIsLoggedOnceWithTheNamesAndFoldersTried) {
  play("INSERT INTO scene VALUES (1, 0, 'stage', NULL, NULL);\n"
       "INSERT INTO line VALUES (1, 0, 3, 'stage.setStage(\"void\"); stage.change(true);'),"
       "  (1, 1, 3, 'stage.setStage(\"school\"); stage.change(true);'),"
       "  (1, 2, 3, 'stage.setStage(\"void\"); stage.change(true);'), (1, 3, 4, 'engine.wait(1000);');\n",
       "INSERT INTO envStage VALUES ('void', 'nothing', NULL, NULL, NULL, NULL, NULL, NULL);\n");
  LogCapture log;
  lua("player.start(1, 0, false)");
  for (int i = 0; i < 300 && player_->lineNo() < 3; ++i) frame();
  ASSERT_EQ(player_->lineNo(), 3);
  settle();
  EXPECT_EQ(shown(700, 100), 0u) << "the stage stays black";
  const std::string expected = "1:0 envStage row 'void': no picture for background 'nothing' (time day); tried "
                               "cg/nothing_d.png, cg/nothing_d.zaw in " +
                               game_ + " (each with the archives of its folders); the stage shows no background\r\n";
  const std::string got = log.text();
  EXPECT_NE(got.find(expected), std::string::npos) << got;
  EXPECT_EQ(got.find("row 'void'"), got.rfind("row 'void'")) << "once: " << got;
  EXPECT_EQ(got.find("row 'school'"), std::string::npos) << got;
}

}  // namespace
