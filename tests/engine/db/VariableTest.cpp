/*
 * Tests Variable, the name and value store kept in VariableTable. It covers typed setters and
 * getters, values surviving a reopened player file, defaults for missing and NULL values, and
 * script values passed through a call carrier. It also covers writes that fail and how the
 * engine's own table shape is told apart. The fixture opens a player file and a Variable on it as
 * the engine does, and can close and reopen both; close drops the Variable before its Database.
 */
#include "engine/db/Variable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/db/Database.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/TestTempDir.h"

namespace fs = std::filesystem;

namespace {

// Stand-in for the script-call carrier: one argument in, one result out.
struct FakeCall {
  // argKind is returned for any index; here 3 passes argText and 1, a bool, passes argValue.
  int argKind = 0;
  std::string argText;
  int argValue = 0;
  int argType(int) const { return argKind; }
  const char* argString(int, const char*) const { return argText.c_str(); }
  int argInt(int, int) const { return argValue; }

  // resultKind stays 0 while no result is set; setResultInt makes it 2 and setResultString 3.
  int resultKind = 0;
  int resultValue = 0;
  std::string resultText;
  void setResultInt(int v) { resultKind = 2, resultValue = v; }
  void setResultString(const char* s) { resultKind = 3, resultText = s; }
};

class VariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vnTestTempDir("vn_variable_");
    open();
  }
  void TearDown() override {
    close();
    fs::remove_all(dir_);
  }
  void open() {
    db_ = std::make_unique<Database>(dir_.c_str(), "user.db", DbOpen::kPlayerFile);  // as the engine opens it
    vars_ = std::make_unique<Variable>(db_.get());
  }
  void close() {
    vars_.reset();  // statements before their connection
    db_.reset();
  }
  int storageClass(const char* name) {
    // The two booleans say whether the stored value is text or an integer.
    SqlStatement s(db_->handle(), "select typeof(value) = 'text', typeof(value) = 'integer' from VariableTable where name=?;");
    s.bindText(name);
    if (!s.next()) return 0;
    // 0 when there is no row, 3 for text, 1 for an integer, -1 for any other type.
    return s.getBoolean(0) ? 3 : s.getBoolean(1) ? 1 : -1;
  }

  fs::path dir_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<Variable> vars_;
};

}  // namespace

TEST_F(VariableTest, ValuesSurviveAReopen) {
  const char* font = "ＭＳ 明朝";
  vars_->setInt("textSpeed", 2);
  vars_->setInt("textSpeed", 3);  // replaces the row
  vars_->setBoolean("voice_ky", false);
  vars_->setString("fontFace", font);
  vars_->setString("表", "値");  // CP932 names and values, 0x5C trail byte included
  close();
  // The reopen makes every read below come from the file.
  open();

  int speed = 0;
  bool voice = true;
  std::string face, other;
  vars_->getInt("textSpeed", &speed, -1);
  vars_->getBoolean("voice_ky", &voice, true);
  vars_->getString("fontFace", &face, nullptr);
  vars_->getString("表", &other, nullptr);
  EXPECT_EQ(speed, 3);
  EXPECT_FALSE(voice);
  EXPECT_EQ(face, font);
  EXPECT_EQ(other, "値");
  // An int is stored as an integer and a string as text.
  EXPECT_EQ(storageClass("textSpeed"), 1);
  EXPECT_EQ(storageClass("fontFace"), 3);
  SqlStatement rows(db_->handle(), "select count(*) from VariableTable where name='textSpeed';");
  int count = 0;
  ASSERT_TRUE(rows.queryInt(&count));
  EXPECT_EQ(count, 1);
}

TEST_F(VariableTest, MissingAndNullGiveTheDefault) {
  // A row whose value is NULL, which must read like a missing one.
  db_->exec("insert into VariableTable values ('nothing', NULL);");
  int n = 0;
  bool b = false;
  std::string s = "old";
  for (const char* name : {"missing", "nothing"}) {
    vars_->getInt(name, &n, 42);
    vars_->getBoolean(name, &b, true);
    vars_->getString(name, &s, "dflt");
    EXPECT_EQ(n, 42) << name;
    EXPECT_TRUE(b) << name;
    EXPECT_EQ(s, "dflt") << name;
    // With a null default, getString gives an empty string.
    vars_->getString(name, &s, nullptr);
    EXPECT_EQ(s, "") << name;
  }
  vars_->setString("mixed", "12abc");
  vars_->getInt("mixed", &n, 0);
  EXPECT_EQ(n, 12) << "SQLite's integer conversion of the text";
  vars_->setInt("number", -5);
  vars_->getString("number", &s, nullptr);
  EXPECT_EQ(s, "-5");
}

TEST_F(VariableTest, ScriptValuesKeepTheirKind) {
  db_->exec("insert into VariableTable values ('real', 1.5);");
  FakeCall call;
  call.argKind = 3;
  call.argText = "123";
  vars_->setScriptValue("text", &call, 1);
  call.argKind = 1;  // a bool argument is stored as its integer value
  call.argValue = 1;
  vars_->setScriptValue("flag", &call, 1);
  EXPECT_EQ(storageClass("text"), 3) << "a string stays text even when it looks like a number";
  EXPECT_EQ(storageClass("flag"), 1);

  struct Case { const char* name; int kind; int value; const char* text; };
  // getScriptValue answers text as a string and an integer as an int; a real and a missing name
  // set no result, so the kind stays 0.
  const Case cases[] = {{"text", 3, 0, "123"}, {"flag", 2, 1, ""}, {"real", 0, 0, ""}, {"missing", 0, 0, ""}};
  for (const Case& c : cases) {
    FakeCall result;
    vars_->getScriptValue(c.name, &result);
    EXPECT_EQ(result.resultKind, c.kind) << c.name;
    EXPECT_EQ(result.resultValue, c.value) << c.name;
    EXPECT_EQ(result.resultText, c.text) << c.name;
  }
}

TEST_F(VariableTest, AFailedSaveKeepsTheOldValue) {
  EXPECT_TRUE(vars_->setInt("locked", 1));
  // The trigger aborts any insert of the value 2, so the write of 2 returns false and the row
  // keeps 1.
  db_->exec("create trigger refuse before insert on VariableTable when new.value = 2 "
            "begin select raise(abort, 'refused'); end;");
  EXPECT_FALSE(vars_->setInt("locked", 2));
  int n = 0;
  vars_->getInt("locked", &n, -1);
  EXPECT_EQ(n, 1);

  // Also inside a transaction the engine holds open; the transaction itself goes on.
  ASSERT_EQ(db_->beginTransaction(), SQLITE_OK);
  // The refused write does not end the transaction: "other" is still committed.
  vars_->setInt("locked", 2);
  vars_->setInt("other", 7);
  ASSERT_EQ(db_->commit(), SQLITE_OK);
  vars_->getInt("locked", &n, -1);
  EXPECT_EQ(n, 1);
  vars_->getInt("other", &n, -1);
  EXPECT_EQ(n, 7);
}

TEST_F(VariableTest, AnExistingTableIsKeptAndSchemaChangesAreSurvived) {
  vars_->setInt("kept", 9);
  Variable second(db_.get());  // finds the table, creates nothing
  int n = 0;
  second.getInt("kept", &n, 0);
  EXPECT_EQ(n, 9);
  db_->exec("create table unrelated(x);");  // changes the schema under the prepared statements
  // Statements prepared before the schema change still write and read.
  vars_->setInt("kept", 10);
  second.getInt("kept", &n, 0);
  EXPECT_EQ(n, 10);
}

// A table of another shape answers reads but refuses writes: it is told apart from the engine's own.
TEST(VariableOnMemory, OnlyTheEnginesOwnTableHasItsShape) {
  // The table text exactly as the engine writes it, comments and line breaks included; the cases
  // show that the same columns spelled otherwise do not count as the engine's.
  const std::string own =
      "create table VariableTable (\n  name TEXT, -- 名称\n  value, -- 値\n  PRIMARY KEY (name)\n);\n";
  struct Case {
    const char* what;
    std::string sql;
    bool own;
  };
  const Case cases[] = {
      {"no table", "", true},
      {"the engine's", own, true},
      {"the engine's, and tables of the game's scripts", own + "create table notes(a, b, c);", true},
      {"a third column", "create table VariableTable (name TEXT, value, extra, PRIMARY KEY (name));", false},
      {"the same columns written otherwise", "create table VariableTable (name TEXT, value, PRIMARY KEY (name));", false},
      {"no key", "create table VariableTable (\n  name TEXT, -- 名称\n  value -- 値\n);\n", false},
      {"a typed value", "create table VariableTable (\n  name TEXT, -- 名称\n  value INTEGER, -- 値\n  PRIMARY KEY (name)\n);\n", false},
      {"an index of its own", own + "create unique index v on VariableTable(value);", false},
      {"another name's case", "create table variabletable (name TEXT, value, PRIMARY KEY (name));", false},
  };
  for (const Case& c : cases) {
    Database db(nullptr, nullptr);
    ASSERT_EQ(db.exec(c.sql.c_str()), SQLITE_OK) << c.what;
    std::string why;
    EXPECT_EQ(Variable::hasOwnTable(&db, &why), c.own) << c.what;
    // why stays empty exactly when the table counts as the engine's.
    EXPECT_EQ(why.empty(), c.own) << c.what << ": " << why;
  }

  // Writes to a table with a third column fail, say why, and tell the caller.
  Database db(nullptr, nullptr);
  db.exec("create table VariableTable (name TEXT, value, extra, PRIMARY KEY (name));");
  Variable vars(&db);
  LogCapture log;
  EXPECT_FALSE(vars.setInt("sceneId", 3));
  EXPECT_FALSE(vars.setString("title", "x"));
  // The log carries SQLite's column-count message.
  EXPECT_NE(log.text().find("3 columns but 2 values"), std::string::npos) << log.text();
  // The log must not hold the text of a success code in place of the real error.
  EXPECT_EQ(log.text().find("not an error"), std::string::npos) << log.text();
}

TEST(VariableOnMemory, WorksOnAPrivateDatabase) {
  Database db(nullptr, nullptr);
  Variable vars(&db);
  vars.setString("title", "セーブ");
  std::string title;
  vars.getString("title", &title, nullptr);
  EXPECT_EQ(title, "セーブ");
}
