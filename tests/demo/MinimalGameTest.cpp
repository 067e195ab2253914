// The minimal game of the authors' guide (examples/minimal, built by scripts/make-minimal) played
// headless on the virtual clock: its one scene's lines, its choice taken with the keys, a save
// from the menu at the last line and a load of that save, which brings back the line and the
// answer.
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Adv.h"
#include "engine/db/Database.h"
#include "engine/script/VNLua.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCp932.h"
#include "scenario/scene/VNScenePlayer.h"
#include "tests/common/LogCapture.h"
#include "tests/demo/BuiltGameFixture.h"

namespace {

class MinimalGameTest : public BuiltGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    buildAndStart("make-minimal");
  }
  void TearDown() override {
    adv_.reset();
    BuiltGame::TearDown();
  }

  bool runUntil(const std::function<bool()>& done, int maxMs) {
    for (int t = 0; t < maxMs; t += 20) {
      if (done()) return true;
      tick(*adv_, 20);
    }
    return done();
  }
  bool waitLog(const std::string& text, int maxMs = 10000) {
    return runUntil([&] { return log_.text().find(text) != std::string::npos; }, maxMs);
  }
  void key(int code) {
    for (int type : {KEY_PRESS, KEY_RELEASE}) {
      InputEvent event;
      event.type = type;
      event.param = code;
      adv_->handleInput(event);
      tick(*adv_, 20);
    }
  }
  // What a script expression gives, through a global.
  std::string eval(const std::string& expression) {
    EXPECT_TRUE(adv_->runScript(("probe = tostring(" + expression + ");").c_str(), nullptr, false));
    tick(*adv_, 0);
    return scriptGlobal(*adv_, "probe");
  }
  std::string where() { return eval("player and (player.getScene() .. ':' .. player.getLine())"); }
  // Return, as a reader clicks, until the story stands at that line.
  bool readTo(const std::string& line) {
    for (int t = 0; t < 40; ++t) {
      if (where() == line) return true;
      key(KEY_RETURN);
      runUntil([] { return false; }, 300);
    }
    return where() == line;
  }

  std::vector<uint32_t> savePicture() { return BuiltGame::savePicture(*adv_); }

  std::unique_ptr<Adv> adv_;
  LogCapture log_;
};

TEST_F(MinimalGameTest, PlaysTheSceneAndRestoresTheLineAndTheAnswerFromASave) {
  adv_ = std::make_unique<Adv>(game_);
  // Its system.db names its user folder, in Japanese as the guide's example does.
  EXPECT_EQ(adv_->userPath(), (dir_ / "docs").string() + "/QEL/はじめてのゲーム/");
  EXPECT_TRUE(std::filesystem::is_regular_file(qelCp932ToUtf8(adv_->userPath()) + "user.db")) << adv_->userPath();
  ASSERT_TRUE(adv_->runScript("system_start", nullptr, false));
  ASSERT_TRUE(readTo("1:2")) << where() << log_.text();
  ASSERT_TRUE(runUntil([&] { return eval("selectWin.getShow()") == "true"; }, 5000)) << log_.text();
  // The second answer, with the keys.
  key(KEY_DOWN);
  key(KEY_DOWN);
  key(KEY_RETURN);
  ASSERT_TRUE(waitLog("minimal: answer")) << log_.text();
  const std::string answer = eval("player.answer");
  ASSERT_TRUE(answer == "1" || answer == "2") << answer;
  ASSERT_TRUE(readTo("1:4")) << where();

  adv_->onMenuCommand(VN_CMD_SAVE);
  ASSERT_TRUE(waitLog("minimal: saved true")) << log_.text();
  // The save brings the story back to its line with its answer, whatever the story did since.
  ASSERT_TRUE(adv_->runScript("player.answer = 0;", nullptr, false));
  adv_->onMenuCommand(VN_CMD_LOAD);
  ASSERT_TRUE(runUntil([&] { return where() == "1:4" && eval("player.answer") == answer; }, 10000))
      << where() << " " << eval("player.answer") << log_.text();
  EXPECT_EQ(log_.text().find("does not load"), std::string::npos);
  // Its unvoiced talks have the voice rows their phrases are found through.
  EXPECT_EQ(log_.text().find("no voice infomation"), std::string::npos) << log_.text();
  EXPECT_EQ(log_.text().find("not shown"), std::string::npos) << log_.text();
}

// The screen a save at the choice was made on comes back with the save: the load seeks over the
// question's talk, which shows again as it stood when the answers came (here: its window, cleared
// by the click that ended it), and the answers stand in that window.
TEST_F(MinimalGameTest, ALoadAtTheChoiceShowsTheScreenTheSaveWasMadeOn) {
  adv_ = std::make_unique<Adv>(game_);
  ASSERT_TRUE(adv_->runScript("system_start", nullptr, false));
  ASSERT_TRUE(readTo("1:2")) << where() << log_.text();
  ASSERT_TRUE(runUntil([&] { return eval("selectWin.getShow()") == "true"; }, 5000)) << log_.text();
  runUntil([] { return false; }, 500);
  const std::vector<uint32_t> saved = savePicture();
  adv_->onMenuCommand(VN_CMD_SAVE);
  ASSERT_TRUE(waitLog("minimal: saved true")) << log_.text();

  adv_->onMenuCommand(VN_CMD_LOAD);
  runUntil([] { return false; }, 1000);
  ASSERT_TRUE(runUntil([&] { return where() == "1:2" && eval("selectWin.getShow()") == "true"; }, 10000))
      << where() << log_.text();
  runUntil([] { return false; }, 500);
  EXPECT_EQ(differing(saved, savePicture()), 0) << "of " << saved.size() << " pixels";
}

// A save the game can no longer play (here its scene is gone after an update) is refused before
// the running story is left: the story, its choice and the screen stand as they were, and the
// game goes on rather than ending.
TEST_F(MinimalGameTest, ASaveThatDoesNotLoadLeavesTheStoryWhereItStands) {
  adv_ = std::make_unique<Adv>(game_);
  ASSERT_TRUE(adv_->runScript("system_start", nullptr, false));
  ASSERT_TRUE(readTo("1:2")) << where() << log_.text();
  ASSERT_TRUE(runUntil([&] { return eval("selectWin.getShow()") == "true"; }, 5000)) << log_.text();
  adv_->onMenuCommand(VN_CMD_SAVE);
  ASSERT_TRUE(waitLog("minimal: saved true")) << log_.text();
  runUntil([] { return false; }, 500);
  const std::vector<uint32_t> before = savePicture();
  {
    Database scenes(game_.c_str(), "scene.db");
    ASSERT_EQ(scenes.exec("UPDATE scene SET sceneId = 11 WHERE sceneId = 1;"), 0);
  }
  adv_->onMenuCommand(VN_CMD_LOAD);
  ASSERT_TRUE(waitLog("minimal: the save does not load")) << log_.text();
  runUntil([] { return false; }, 500);
  EXPECT_FALSE(adv_->quitRequested());
  EXPECT_EQ(where(), "1:2");
  EXPECT_EQ(eval("selectWin.getShow()"), "true");
  EXPECT_EQ(differing(before, savePicture()), 0) << "of " << before.size() << " pixels";
}

}  // namespace
