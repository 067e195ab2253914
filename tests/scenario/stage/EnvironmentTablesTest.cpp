// The stage tables: the engine's schema of them makes every table the stage reads, and with the
// rows of the authors' reference every table has exactly the columns, in the order, that the
// stage reads (envUpdate is read by position).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/common/LogCapture.h"
#include "tests/scenario/stage/EnvironmentFixture.h"

namespace {

class EnvironmentTablesTest : public EnvironmentFixture {};

std::string columnsOf(Database& db, const std::string& table) {
  std::unique_ptr<SqlStatement> st(db.createStatement(("pragma table_info(" + table + ");").c_str()));
  std::string columns;
  while (st->next()) columns += (columns.empty() ? "" : ",") + std::string(st->getText(1));
  return columns;
}

TEST_F(EnvironmentTablesTest, ReferenceCreatesEveryStageTableWithItsColumnsInOrder) {
  writeStageDb();
  Database db(game_.c_str(), "system.db", DbOpen::kReadOnly);
  const std::vector<std::pair<std::string, std::string>> tables = {
      {"envVariable", "name,value"},
      {"envUpdate", "type,effectType,time,param1,param2"},
      {"envZorder", "zorder,offset"},
      {"envPosition", "name,type,param"},
      {"envTime", "id,name,postfix"},
      {"envStage", "name,background,foreground,crossPointX,crossPointY,originX,originY,grp"},
      {"envAction", "name,actionType,type,time,param1,param2,param3"},
      {"envEmotion", "name,image,imageReverse,x,y,opacity,actionName"},
      {"envSoundBase", "prefix,mode,loopMode"},
      {"envSound", "name,intro,loop,mode,loopMode,desc,title,disp"},
      {"envCharacter", "name,voiceBase"},
      {"envCharacterBase", "charName,baseId,desc,filename,emoX,emoY,emoRev"},
      {"envCharacterPose", "charName,name,baseId,dressId"},
      {"envCharacterFace", "charName,baseId,name,faceId"},
      {"envCharacterPoseFace", "charName,name,poseName,faceName"},
      {"envCharacterYOffset", "charName,zorder,yoffset"},
      {"envLayerMode", "id,name,dispMode,clearMode,x,y,offsetMode,level,levelOffset,lock"},
      {"envLayer", "name,mode,grp,image,type,opacity,x,y,offsetMode,level,levelOffset,lock,desc,title,disp"},
      {"envScene", "name,grp,scene,scenes,desc,title,disp"},
      {"envMovie", "name,grp,movie,desc,title,disp"},
  };
  for (const auto& [table, columns] : tables) EXPECT_EQ(columnsOf(db, table), columns) << table;

  // Every table the stage reads has sample rows; the two lists for the game's menus may be empty.
  std::unique_ptr<SqlStatement> count(db.createStatement());
  for (const auto& [table, columns] : tables) {
    if (table == "envScene" || table == "envMovie") continue;
    int rows = 0;
    ASSERT_TRUE(count->open(("select count(*) from " + table + ";").c_str()));
    ASSERT_TRUE(count->queryInt(&rows));
    EXPECT_GT(rows, 0) << table;
  }
}

// The schema alone (no rows) is a stage the engine reads without a word: every table is there,
// and a name that is neither a layer nor a character is simply not found.
TEST_F(EnvironmentTablesTest, TheEnginesSchemaMakesEveryTableTheStageReads) {
  writeSystemDb(stageSchema());
  {
    Database db(game_.c_str(), "system.db", DbOpen::kReadOnly);
    std::unique_ptr<SqlStatement> st(
        db.createStatement("select group_concat(name, ',') from (select name from sqlite_master"
                           " where type = 'table' order by name);"));
    ASSERT_TRUE(st->next());
    EXPECT_STREQ(st->getText(0),
                 "VariableTable,envAction,envCharacter,envCharacterBase,envCharacterFace,envCharacterPose,"
                 "envCharacterPoseFace,envCharacterYOffset,envEmotion,envLayer,envLayerMode,envMovie,envPosition,"
                 "envScene,envSound,envSoundBase,envStage,envTime,envUpdate,envVariable,envZorder");
  }
  open();
  LogCapture log;
  auto* env = new VNEnvironment(engine_.get(), nullptr);
  EXPECT_EQ(env->getObject("nobody", nullptr), nullptr);
  env->release();
  EXPECT_EQ(log.text(), "");
}

// The level of a layer keeps the storage class the author wrote: a TEXT level names a variable.
TEST_F(EnvironmentTablesTest, UntypedLevelsKeepTheirStorageClass) {
  writeStageDb("insert into envLayer (name, mode, level) values ('deep', 1, 300);");
  Database db(game_.c_str(), "system.db", DbOpen::kReadOnly);
  std::unique_ptr<SqlStatement> st(db.createStatement("select name, typeof(level) from envLayer order by name;"));
  std::string seen;
  while (st->next()) seen += std::string(st->getText(0)) + ":" + st->getText(1) + " ";
  EXPECT_EQ(seen, "cloud:null deep:integer flash:null moon:text ");
}

}  // namespace
