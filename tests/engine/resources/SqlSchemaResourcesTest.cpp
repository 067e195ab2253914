// The schemas the executable carries for the system database's tables that game data fills: each
// runs on an empty database and gives the tables with the columns, in order, that the engine's
// readers name; their comments reach the program as CP932, like every text of the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "platform/app/QelResource.h"
#include "resources/VNResources.h"

namespace {

TEST(SqlSchemaResourcesTest, EachSchemaMakesItsTablesWithTheColumnsInOrder) {
  struct Table {
    const char* name;
    const char* columns;
  };
  struct Case {
    unsigned id;
    const char* comment;  // a comment of the text, as CP932
    std::vector<Table> tables;
  };
  const Case cases[] = {
      {VN_SQL_IMAGE_SCHEMA,
       "-- 画像名",
       {{"Image", "name,width,height,color,alpha"},
        {"Animation", "name,time,type,param,loopCount"},
        {"LayerInit", "name,image,type,opacity,x,y,offsetMode,level"}}},
      {VN_SQL_WEATHER_SCHEMA,
       "-- 識別名",
       {{"WeatherInit", "name,pattern,file,type,opacity,dx,dy,mwidth,mspeed,round,num"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QelDataResource* schema = qelResourceFindData(vnResources(), "SQL", c.id);
    ASSERT_NE(schema, nullptr);
    const std::string text(schema->bytes, schema->size);
    EXPECT_NE(text.find(c.comment), std::string::npos);
    Database db(nullptr, nullptr);
    ASSERT_EQ(db.exec(text.c_str()), 0);
    SqlStatement count(db.handle(), "SELECT count(*) FROM sqlite_master WHERE type = 'table';");
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.getInt(0), static_cast<int>(c.tables.size()));
    for (const Table& t : c.tables) {
      SqlStatement columns(db.handle(), "SELECT group_concat(name, ',') FROM pragma_table_info(?);");
      columns.bindText(t.name);
      ASSERT_TRUE(columns.next()) << t.name;
      EXPECT_STREQ(columns.getText(0), t.columns) << t.name;
    }
    // The key: a second row of the same name (and time) is refused.
    const char* duplicate = c.id == VN_SQL_IMAGE_SCHEMA
                                ? "INSERT INTO Animation (name, time) VALUES ('a', 0), ('a', 0);"
                                : "INSERT INTO WeatherInit (name) VALUES ('snow'), ('snow');";
    EXPECT_NE(db.exec(duplicate), 0);
  }
}

}  // namespace
