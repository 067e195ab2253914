// Read and shown marks across a load that makes a new scene player, as a game's menu load does:
// the old player read on after the save, and the new one, made while the old one lives, loads
// the save. Whatever order the players go in, no mark either recorded is lost at the exit, and
// skipping goes on over the lines the old player read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/object/VNTypeRegistry.h"
#include "platform/files/QelFile.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/scene/VNScenePlayer.h"
#include "tests/scenario/scene/SceneDbFixture.h"

namespace {

// One scene of six lines; every odd line waits a second, so each second of the clock plays two.
const char kGame[] =
    "INSERT INTO scene VALUES (10, 0, 'first', NULL, NULL);\n"
    "INSERT INTO line VALUES (10, 0, 3, 'x = 0'), (10, 1, 4, 'engine.wait(1000); x = 1'), (10, 2, 3, 'x = 2'),"
    "  (10, 3, 4, 'engine.wait(1000); x = 1'), (10, 4, 3, 'x = 4'), (10, 5, 4, 'engine.wait(1000); x = 1');\n";

// The rows of a query on the user database in folder, read while no engine has it open.
std::vector<std::string> rows(const std::string& folder, const char* sql) {
  Database db(folder.c_str(), "user.db", DbOpen::kReadOnly);
  std::vector<std::string> out;
  SqlStatement q(db.handle(), sql);
  while (q.next()) out.push_back(q.getText(0) ? q.getText(0) : "NULL");
  return out;
}

}  // namespace

class ReadMarksTest : public SceneDbFixture {
 protected:
  void SetUp() override {
    SceneDbFixture::SetUp();
    ASSERT_EQ(qelFileModuleStart(), 0);
    vnRegisterAllTypes();
    vnRegisterScenarioTypes();
    makeSceneDb(kGame);
  }
  void TearDown() override {
    for (VNScenePlayer* p : {a_, b_})
      if (p) p->release();
    engine_.reset();
    qelFileModuleStop();
    SceneDbFixture::TearDown();
  }
  VNScenePlayer* newPlayer() {
    ScriptArgs args({ScriptArgs::s("ScenePlayer"), ScriptArgs::s("scene")});
    return dynamic_cast<VNScenePlayer*>(vnCreateObject(engine_.get(), "ScenePlayer", &args));
  }
  // Lets a player go; the next tick takes it off the running list, which deletes it.
  void drop(VNScenePlayer*& player) {
    player->release();
    player = nullptr;
    tick(*engine_);
  }
  // The old player saves at line 1, then reads on to line 3 and shows a picture.
  void playOnAfterASave() {
    a_ = newPlayer();
    a_->seekTo(10, 0, false);
    tick(*engine_);
    ASSERT_EQ(a_->lineNo(), 1);
    ASSERT_TRUE(a_->save(save_.c_str()));
    tick(*engine_, 1000);
    ASSERT_EQ(a_->lineNo(), 3);
    a_->markShown(1, "cg after the save");
    a_->stop();
  }
  void loadIntoANewPlayer() {
    b_ = newPlayer();
    ASSERT_TRUE(b_->load(save_.c_str()));
    b_->markShown(2, "seen after the load");
    b_->start();
    tick(*engine_);
    ASSERT_EQ(b_->lineNo(), 1);
  }

  void startEngine() {
    engine_ = std::make_unique<VNEngine>(game_);
    save_ = engine_->userPath() + "save.png";
  }

  std::unique_ptr<VNEngine> engine_;
  std::string save_;
  VNScenePlayer* a_ = nullptr;
  VNScenePlayer* b_ = nullptr;
};

TEST_F(ReadMarksTest, EveryMarkOfEitherPlayerSurvivesTheExitWhateverOrderTheyGoIn) {
  enum Order { kOldGoesBeforeTheLoad, kOldGoesAfterTheLoad, kOldGoesLast };
  for (Order order : {kOldGoesBeforeTheLoad, kOldGoesAfterTheLoad, kOldGoesLast}) {
    SCOPED_TRACE(order);
    std::filesystem::remove(userDbPath());
    startEngine();
    const std::string userFolder = engine_->userPath();
    playOnAfterASave();
    if (order == kOldGoesBeforeTheLoad) drop(a_);
    loadIntoANewPlayer();
    if (order == kOldGoesAfterTheLoad) drop(a_);
    drop(b_);
    if (a_) drop(a_);
    engine_.reset();

    EXPECT_EQ(rows(userFolder, "SELECT sceneId || ':' || lineNo FROM SceneReaded;"),
              (std::vector<std::string>{"10:3"}));
    EXPECT_EQ(rows(userFolder, "SELECT type || ':' || name FROM SceneShown ORDER BY type;"),
              (std::vector<std::string>{"1:cg after the save", "2:seen after the load"}));
  }
}

TEST_F(ReadMarksTest, SkippingAfterALoadPassesTheLinesTheOldPlayerRead) {
  startEngine();
  playOnAfterASave();
  loadIntoANewPlayer();  // the old player is still alive
  drop(a_);
  engine_->setSkipMode(true);
  ASSERT_TRUE(engine_->skipMode());
  tick(*engine_, 1000);
  // Lines 2 and 3 were read before: skip mode holds.
  EXPECT_EQ(b_->lineNo(), 3);
  EXPECT_TRUE(engine_->lineRead());
  EXPECT_TRUE(engine_->skipMode());
  tick(*engine_, 1000);
  // Line 4 was never read: skipping stops there.
  EXPECT_EQ(b_->lineNo(), 5);
  EXPECT_FALSE(engine_->lineRead());
  EXPECT_FALSE(engine_->skipMode());
}
