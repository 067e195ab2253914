// The read history in user.db: the tables made with their exact texts, lines reached and names
// shown surviving an engine restart, a save nested in the engine's transaction, and a failed save
// that leaves the stored history whole.
#include "scenario/scene/SceneReadState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

std::vector<std::string> rows(Database* db, const char* sql) {
  std::vector<std::string> out;
  SqlStatement q(db->handle(), sql);
  while (q.next()) out.push_back(q.getText(0) ? q.getText(0) : "NULL");
  return out;
}

}  // namespace

class SceneReadStateTest : public EngineFixture {};

TEST_F(SceneReadStateTest, TablesAreMadeWithTheirExactTexts) {
  Database db(nullptr, nullptr);
  SceneReadState state(&db);
  state.load();
  // SQLite keeps the text as given, its leading "create table" in capitals.
  EXPECT_EQ(rows(&db, "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY name;"),
            (std::vector<std::string>{
                "CREATE TABLE SceneReaded (\n  sceneId INTEGER, -- シーンID\n  lineNo INTEGER, -- 参照済み最大行番号\n"
                "  PRIMARY KEY (sceneId)\n)",
                "CREATE TABLE SceneShown (\n  type INTEGER, -- 種別\n  name TEXT, -- 名前\n  PRIMARY KEY (type,name)\n)"}));
  // Loading again keeps the tables and their rows.
  ASSERT_EQ(db.exec("INSERT INTO SceneReaded VALUES (3, 8); INSERT INTO SceneShown VALUES (1, 'cg');"), 0);
  SceneReadState again(&db);
  again.load();
  EXPECT_TRUE(again.isReaded(3));
  EXPECT_TRUE(again.reachLine(3, 8));
  EXPECT_TRUE(again.isShown(1, "cg"));
}

TEST_F(SceneReadStateTest, LinesReachedAndNamesShownSurviveARestart) {
  {
    VNEngine engine(game_);
    SceneReadState state(engine.userDb());
    state.load();
    EXPECT_FALSE(state.reachLine(1, 0));
    EXPECT_FALSE(state.isReaded(1));  // only line 0 reached
    EXPECT_FALSE(state.reachLine(1, 4));
    EXPECT_TRUE(state.reachLine(1, 2));  // below the highest line: read before
    EXPECT_TRUE(state.reachLine(1, 4));
    EXPECT_FALSE(state.reachLine(2, 1));
    state.markShown(0, "背景");
    state.markShown(3, "bgm1");
    state.markShown(3, nullptr);
    EXPECT_FALSE(state.isShown(3, nullptr));
    EXPECT_FALSE(state.isShown(0, "bgm1"));
    EXPECT_TRUE(state.save());
  }
  VNEngine engine(game_);
  SceneReadState state(engine.userDb());
  state.load();
  EXPECT_EQ(state.readLines(), (std::map<int, int>{{1, 4}, {2, 1}}));
  EXPECT_TRUE(state.isReaded(1));
  EXPECT_TRUE(state.isShown(0, "背景"));
  EXPECT_TRUE(state.isShown(3, "bgm1"));
  EXPECT_FALSE(state.isShown(3, "背景"));
}

TEST_F(SceneReadStateTest, ASaveNestsInAnOpenTransactionAndAFailedOneKeepsTheStoredRows) {
  Database db(nullptr, nullptr);
  // A shown table that refuses one name makes the second write fail halfway.
  ASSERT_EQ(db.exec("create table SceneShown (type INTEGER, name TEXT CHECK (name <> 'bad'), PRIMARY KEY (type,name));"), 0);
  SceneReadState state(&db);
  state.load();
  state.reachLine(5, 3);
  state.markShown(1, "good");
  ASSERT_EQ(db.beginTransaction(), 0);
  EXPECT_TRUE(state.save());
  ASSERT_EQ(db.commit(), 0);

  state.reachLine(6, 2);
  state.markShown(1, "bad");
  LogCapture log;
  EXPECT_FALSE(state.save());
  EXPECT_NE(log.taken().find("can't save the read history"), std::string::npos);
  EXPECT_EQ(rows(&db, "SELECT sceneId || ':' || lineNo FROM SceneReaded ORDER BY sceneId;"),
            (std::vector<std::string>{"5:3"}));
  EXPECT_EQ(rows(&db, "SELECT name FROM SceneShown;"), (std::vector<std::string>{"good"}));
  // No transaction is left open behind the failure.
  EXPECT_EQ(db.beginTransaction(), 0);
  EXPECT_EQ(db.commit(), 0);

  SceneReadState detached(nullptr);
  detached.load();
  EXPECT_FALSE(detached.save());
  EXPECT_FALSE(detached.reachLine(1, 1));
}

TEST_F(SceneReadStateTest, AFailedSaveSaysWhatSqliteSaid) {
  const std::string folder = (dir_ / "user").string() + "/";
  std::filesystem::create_directories(folder);
  {
    Database db(folder.c_str(), "user.db");
    SceneReadState state(&db);
    state.load();
    state.reachLine(1, 2);
    ASSERT_TRUE(state.save());
  }
  Database readOnly(folder.c_str(), "user.db", DbOpen::kReadOnly);
  SceneReadState state(&readOnly);
  state.load();
  EXPECT_TRUE(state.reachLine(1, 2));
  state.reachLine(1, 5);
  LogCapture log;
  EXPECT_FALSE(state.save());
  EXPECT_NE(log.taken().find("can't save the read history: attempt to write a readonly database"), std::string::npos);
}
