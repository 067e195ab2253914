// Choice lines in a headless game: the select window shows the rows whose condition holds, each
// row is taken by key and by mouse and leads to its own scene, a save made at the choice loads back
// to the choice, and a game without a select window passes the choice over with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/object/VNTypeRegistry.h"
#include "engine/script/VNLua.h"
#include "platform/files/QelFile.h"
#include "presentation/widget/VNSelectWindow.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/scene/VNScenePlayer.h"
#include "scenario/talk/VNChoice.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/presentation/widget/TextWindowFixture.h"

namespace {

using A = ScriptArgs;

// Scene 1 asks; row 1 leads to number 5 (scene 2), row 2 to number 6 (scene 3), row 3 never
// shows, row 4 shows and runs a script instead of naming a scene, so the story goes on by number.
// Both endings branch to a number no scene has: the story ends there.
const char kStory[] =
    "INSERT INTO scene VALUES (1, 0, 'ask', NULL, NULL), (2, 5, 'left', NULL, NULL), (3, 6, 'right', NULL, NULL);\n"
    "INSERT INTO line VALUES (1, 0, 3, 'trace = trace .. \"q \";'), (1, 1, 6, 1),"
    "  (2, 0, 3, 'trace = trace .. \"L \";'), (3, 0, 3, 'trace = trace .. \"R \";'), (2, 1, 5, 1), (3, 1, 5, 1);\n"
    "INSERT INTO next VALUES (2, 1, 99, NULL), (3, 1, 99, NULL);\n"
    "INSERT INTO choice VALUES (1, 1, 1, 'left', 5, NULL, NULL), (1, 1, 2, 'right', 6, NULL, 'return 1'),"
    "  (1, 1, 3, 'hidden', 6, NULL, 'return 0'), (1, 1, 4, 'stay', NULL, 'trace = trace .. \"S \";', NULL);\n";

class ChoiceLineTest : public TextWindowFixture {
 protected:
  void SetUp() override {
    TextWindowFixture::SetUp();
    ASSERT_EQ(qelFileModuleStart(), 0);  // native files, by their absolute names
    vnRegisterScenarioTypes();
    const std::string source = (dir_ / "scene.sql").string();
    std::ofstream(source, std::ios::binary) << kStory;
    makeSceneDb(source, "scene", "");
    lua("trace = ''");
  }
  void makeSceneDb(const std::string& source, const std::string& name, const char* options) {
    const std::string command = "'" + std::string(VN_SOURCE_DIR) + "/scripts/make-scene-db' " + options + " '" +
                                game_ + name + ".db' '" + source + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void TearDown() override {
    if (player_) player_->release();
    player_ = nullptr;
    TextWindowFixture::TearDown();
    qelFileModuleStop();
  }
  VNSelectWindow* selectWin() {
    auto* s = make<VNSelectWindow>({A::i(100), A::i(100), A::i(400), A::i(200), A::i(16), A::i(16), A::i(16),
                                    A::i(16), A::i(500), A::b(false), A::b(false), A::b(false), A::b(false)});
    s->reconfig();
    engine_->scripting()->setGlobalObject("selectWin", s);
    return s;
  }
  void newPlayer() {
    if (player_) player_->release();
    ScriptArgs args({A::s("ScenePlayer"), A::s("scene")});
    player_ = dynamic_cast<VNScenePlayer*>(vnCreateObject(engine_.get(), "ScenePlayer", &args));
    ASSERT_TRUE(player_);
  }
  VNChoice* choice() const {
    for (const SceneLine& entry : player_->scene()->lines()) {
      if (auto* c = dynamic_cast<VNChoice*>(entry.object.get())) return c;
    }
    return nullptr;
  }
  void input(int type, int param, int x = 0, int y = 0) {
    InputEvent event;
    event.type = type;
    event.param = param;
    event.x = x;
    event.y = y;
    engine_->handleInput(event);
    tick(*engine_, 16);
  }
  // Points the mouse at the entry of that id and clicks.
  void click(VNSelectWindow* s, int id) {
    for (int y = 0; y < 600; y += 2) {
      for (int x = 0; x < 800; x += 4) {
        VNSelectTextInfo* e = s->entryAt(x, y);
        if (e && e->entryId == id) {
          input(MOUSE_MOVE, 0, x, y);
          input(MOUSE_PRESS, MOUSE_LEFT, x, y);
          input(MOUSE_RELEASE, MOUSE_LEFT, x, y);
          return;
        }
      }
    }
    ADD_FAILURE() << "no entry " << id << " on screen";
  }
  std::string trace() { return scriptGlobal(*engine_, "trace"); }

  VNScenePlayer* player_ = nullptr;
};

// The demo's story: its choice (line 9 of scene 1) has two rows, and each leads to an ending of
// its own, whose last line stops the story (the game's global "player") without a word in the
// log. The stage helpers its script lines call are the game's; here they do nothing.
TEST_F(ChoiceLineTest, TheDemoStorysChoiceLeadsToTwoEndings) {
  makeSceneDb(std::string(VN_SOURCE_DIR) + "/examples/demo/scene.sql", "demo", "--utf8");
  lua("function demoStage() end; function demoCharacter() end; function demoSound() end; function demoChoice() end");
  VNSelectWindow* s = selectWin();
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    if (player_) player_->release();
    ScriptArgs args({A::s("ScenePlayer"), A::s("demo")});
    player_ = dynamic_cast<VNScenePlayer*>(vnCreateObject(engine_.get(), "ScenePlayer", &args));
    ASSERT_TRUE(player_);
    engine_->scripting()->setGlobalObject("player", player_);
    LogCapture log;
    player_->seekTo(1, 9, false);
    for (int i = 0; i < 10 && !s->isShown(); ++i) tick(*engine_, 100);
    ASSERT_NE(choice(), nullptr);
    EXPECT_EQ(choice()->entryCount(), 2);
    click(s, row);
    for (int i = 0; i < 10 && player_->sceneId() == 1; ++i) tick(*engine_, 100);
    EXPECT_EQ(player_->sceneId(), row == 1 ? 2 : 3);
    // The ending's last line ends the story there: scene 3 does not follow scene 2.
    player_->seekTo(player_->sceneId(), row == 1 ? 6 : 4, false);
    for (int i = 0; i < 10 && !player_->isEnded(); ++i) tick(*engine_, 100);
    EXPECT_TRUE(player_->isEnded());
    EXPECT_EQ(player_->sceneId(), row == 1 ? 2 : 3);
    EXPECT_EQ(log.text().find("scene number"), std::string::npos) << log.text();
  }
}

TEST_F(ChoiceLineTest, EachRowIsTakenByKeyAndByMouseAndLeadsToItsScene) {
  struct Case {
    const char* name;
    bool mouse;
    int row;
    const char* trace;
    int sceneId;
  } cases[] = {
      {"key, first row", false, 1, "q L ", 2},
      {"key, second row", false, 2, "q R ", 3},
      {"mouse, first row", true, 1, "q L ", 2},
      {"mouse, second row", true, 2, "q R ", 3},
      {"key, a row with a script", false, 4, "q S L ", 2},
  };
  VNSelectWindow* s = selectWin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lua("trace = ''");
    newPlayer();
    player_->seekTo(1, 0, false);
    tick(*engine_, 16);
    ASSERT_NE(choice(), nullptr);
    EXPECT_EQ(choice()->entryCount(), 3);  // the row whose condition fails is left out
    EXPECT_TRUE(s->isShown());
    EXPECT_EQ(player_->lineNo(), 1);
    tick(*engine_, 1000);
    EXPECT_EQ(player_->lineNo(), 1);  // it waits for the player's choice
    if (c.mouse) {
      click(s, c.row);
    } else {
      // The rows shown are 1, 2 and 4; the first Down selects the first.
      const int downs = c.row == 4 ? 3 : c.row;
      for (int i = 0; i < downs; ++i) input(KEY_PRESS, KEY_DOWN);
      EXPECT_EQ(s->selectedParam(), c.row);
      input(KEY_PRESS, KEY_RETURN);
    }
    tick(*engine_, 16);
    tick(*engine_, 16);
    EXPECT_FALSE(s->isShown());
    EXPECT_EQ(trace(), c.trace);
    EXPECT_EQ(player_->sceneId(), c.sceneId);
    player_->stop();
  }
}

TEST_F(ChoiceLineTest, ASaveMadeAtTheChoiceLoadsBackToTheChoice) {
  VNSelectWindow* s = selectWin();
  newPlayer();
  player_->seekTo(1, 0, false);
  tick(*engine_, 16);
  ASSERT_NE(choice(), nullptr);
  player_->snap();
  const std::string path = engine_->userPath() + "save01.png";  // saves stay in the user folder
  ASSERT_TRUE(player_->save(path.c_str()));
  input(KEY_PRESS, KEY_DOWN);
  input(KEY_PRESS, KEY_RETURN);
  tick(*engine_, 16);
  EXPECT_EQ(player_->sceneId(), 2);
  player_->stop();

  lua("trace = ''");
  newPlayer();
  LogCapture log;
  ASSERT_TRUE(player_->load(path.c_str())) << log.text();
  player_->start();
  tick(*engine_, 16);
  EXPECT_EQ(player_->sceneId(), 1);
  EXPECT_EQ(player_->lineNo(), 1);
  ASSERT_NE(choice(), nullptr);
  EXPECT_TRUE(s->isShown());
  EXPECT_EQ(trace(), "q ");  // line 0's script runs again as the load seeks
  click(s, 2);
  tick(*engine_, 16);
  EXPECT_EQ(player_->sceneId(), 3);
  EXPECT_EQ(trace(), "q R ");
  player_->stop();
}

TEST_F(ChoiceLineTest, WithoutASelectWindowTheChoiceIsPassedOverWithAMessage) {
  LogCapture log;
  newPlayer();
  player_->seekTo(1, 0, false);
  tick(*engine_, 16);
  tick(*engine_, 16);
  EXPECT_NE(log.text().find("scene 1 choice 1: there is no select window"), std::string::npos) << log.text();
  // The story goes on to the next scene by number, which ends it.
  EXPECT_EQ(trace(), "q L ");
  EXPECT_TRUE(player_->isEnded());
}

}  // namespace
