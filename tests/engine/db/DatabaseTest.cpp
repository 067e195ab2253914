/*
 * Checks Database on several fronts: which file a folder and name resolve to, the text dump and
 * its reload through execRestricted, and the bounds a restricted load puts on saved SQL. It also
 * covers the guards every connection keeps and how player files survive damage and a crash. SetUp
 * gives each test a fresh temporary folder and TearDown removes it. The helpers dumpOf and run
 * read a database back as text, so most checks compare strings. Tests that change files call
 * qelNativePathForgetCache before opening, so the path lookup sees the new files.
 */
#include "engine/db/Database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/db/CMemFile.h"
#include "engine/db/Variable.h"
#include "platform/files/files_internal.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/TestTempDir.h"

namespace fs = std::filesystem;

namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new folder with this prefix for each test; TearDown removes it with everything the test
    // put in it.
    dir_ = vnTestTempDir("vn_database_");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void touch(const std::string& relative) {
    // Parent folders come first, so names such as "update/system.db3" can be made.
    fs::create_directories((dir_ / relative).parent_path());
    // The stream makes an empty file, which is all the path rule looks at.
    std::ofstream(dir_ / relative).flush();
  }
  // The file the connection opened, relative to the test folder.
  std::string opened(const Database& db) {
    // SQLite's full path of the main database file; for an in-memory connection it is empty.
    const char* file = sqlite3_db_filename(db.handle(), "main");
    // The result reads like "update/system.db3", the form the cases compare against.
    return fs::relative(file, fs::canonical(dir_)).string();
  }
  fs::path dir_;
};

// The dump goes into a memory file and comes back as its exact bytes, so two dumps compare as
// strings.
std::string dumpOf(Database& db) {
  CMemFile file;
  db.dump(&file);
  return std::string(reinterpret_cast<const char*>(file.data()), static_cast<size_t>(file.getSize()));
}

// Gives the first column of the first row as text; out stays empty when there is no row or the
// value is NULL, as the empty group_concat check below relies on.
std::string run(Database& db, const char* sql) {
  SqlStatement s(db.handle(), sql);
  std::string out;
  s.queryString(&out);
  return out;
}

}  // namespace

TEST_F(DatabaseTest, NewestNumberedCopyWinsUpdateFolderFirst) {
  struct Case { std::vector<std::string> files; std::string expected; };
  // The rules the cases show: a copy in "update" beats the folder itself, and among numbered
  // copies the highest number wins, compared as a number (10 over 9, 0 over the plain name).
  // Folders, -wal, -shm and .damaged files are passed over, and letter case is ignored. When
  // nothing is found, the plain name is created in the folder.
  const Case cases[] = {
      {{"update/system.db3", "system.db"}, "update/system.db3"},
      {{"system.db1", "system.db"}, "system.db1"},
      {{"system.db9", "system.db10", "system.db"}, "system.db10"},
      {{"system.db0", "system.db"}, "system.db0"},
      {{"update/system.db", "system.db7"}, "update/system.db"},
      {{"update/other.db", "system.db2"}, "system.db2"},
      {{"system.db4/x", "system.db"}, "system.db"},  // a folder named like a copy is no file
      {{"UpDate/System.DB2", "system.db"}, "UpDate/System.DB2"},  // data names ignore letter case
      {{"SYSTEM.DB"}, "SYSTEM.DB"},
      // A write-ahead log, its shared memory and a copy kept aside as damaged are no candidates.
      {{"system.db1-wal", "system.db1-shm", "system.db"}, "system.db"},
      {{"update/system.db-wal", "system.db2"}, "system.db2"},
      {{"update", "system.db5"}, "system.db5"},  // a file named like the folder holds no copies
      {{"system.db.damaged", "system.db.damaged2"}, "system.db"},
      {{}, "system.db"},                             // missing: created in the folder
  };
  for (const Case& c : cases) {
    // Each case starts from an empty folder, so files from the last case cannot win.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const std::string& f : c.files) touch(f);
    // Drops cached lookups so the files just made are seen.
    qelNativePathForgetCache();
    Database db(dir_.c_str(), "system.db");
    EXPECT_EQ(opened(db), c.expected);
    const std::string slash = dir_.string() + "/";
    // The same folder written with a trailing slash must resolve to the very same file.
    Database again(slash.c_str(), "system.db");
    EXPECT_EQ(opened(again), c.expected) << "a trailing separator is not doubled";
  }
  // The last, empty case left this file behind, because opening created it.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "system.db"));
}

TEST_F(DatabaseTest, NullNamesPickMemoryOrDefaults) {
  // A null folder and name give an in-memory database, whose main file name is the empty string.
  Database memory(nullptr, nullptr);
  EXPECT_STREQ(sqlite3_db_filename(memory.handle(), "main"), "");
  EXPECT_EQ(memory.exec("create table t(a); insert into t values (1);"), SQLITE_OK);

  // A null name with a folder gives "database.db" in that folder.
  Database named(dir_.c_str(), nullptr);
  EXPECT_EQ(opened(named), "database.db");

  const fs::path cwd = fs::current_path();
  // With a null folder the name is taken from the current directory; the inner scope closes the
  // connection before the directory is set back.
  fs::current_path(dir_);
  {
    Database here(nullptr, "x.db");
    EXPECT_EQ(opened(here), "x.db");
  }
  fs::current_path(cwd);
}

TEST_F(DatabaseTest, StatementsAndTransactions) {
  Database db(nullptr, nullptr);
  db.exec("create table t(a);");
  ASSERT_EQ(db.beginTransaction(), SQLITE_OK);
  // createStatement hands the statement to the caller, who deletes it, here before the commit.
  SqlStatement* insert = db.createStatement("insert into t values (?);");
  insert->bindInt(5);
  EXPECT_EQ(insert->exec(), SQLITE_OK);
  delete insert;
  ASSERT_EQ(db.commit(), SQLITE_OK);
  EXPECT_EQ(run(db, "select a from t;"), "5");
  // SQL that does not parse comes back as a non-OK code rather than an exception.
  EXPECT_NE(db.exec("not sql;"), SQLITE_OK);
}

TEST_F(DatabaseTest, DumpTextIsExact) {
  Database db(nullptr, nullptr);
  db.exec("CREATE TABLE T(a, b); INSERT INTO T VALUES (1, 'x'); CREATE INDEX i ON T(b);"
          "CREATE TABLE U(c); INSERT INTO U VALUES (NULL);");
  // The order shown is each table's CREATE text as written, then its rows with the table name
  // double-quoted, tables in creation order, and indexes last.
  EXPECT_EQ(dumpOf(db),
            "CREATE TABLE T(a, b);\n"
            "INSERT INTO \"T\" VALUES(1, 'x');\n"
            "CREATE TABLE U(c);\n"
            "INSERT INTO \"U\" VALUES(NULL);\n"
            "CREATE INDEX i ON T(b);\n");
}

TEST_F(DatabaseTest, DumpRebuildsAnEqualDatabase) {
  Database db(nullptr, nullptr);
  const std::string longText(20000, 'L');
  // Names with doubled quotes, a single quote, SQL keywords and non-ASCII letters, an
  // AUTOINCREMENT table that fills sqlite_sequence, a quoted index name, a view and a trigger.
  ASSERT_EQ(db.exec("CREATE TABLE \"odd \"\"name\"\" 'q'\" (\"it's\", \"select\", \"表\");"
                    "CREATE TABLE seq(id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
                    "INSERT INTO seq(v) VALUES ('a'), ('b');"
                    "CREATE INDEX \"idx \"\"q\"\"\" ON \"odd \"\"name\"\" 'q'\"(\"select\");"
                    "CREATE VIEW v AS SELECT * FROM seq;"
                    "CREATE TRIGGER tr AFTER INSERT ON seq BEGIN INSERT INTO seq(v) VALUES ('fired'); END;"),
            SQLITE_OK);
  // One statement runs twice; after exec the binds start again at parameter 1, so the second row's
  // three binds fill the same three columns.
  SqlStatement insert(db.handle(), "INSERT INTO \"odd \"\"name\"\" 'q'\" VALUES (?, ?, ?);");
  insert.bindText("it's \"quoted\"\nsecond line");
  // The smallest int is written this way because 2147483648 does not fit an int literal.
  insert.bindInt(-2147483647 - 1);
  insert.bindText("処理待ち\x95\x5C");
  ASSERT_EQ(insert.exec(), SQLITE_OK);
  insert.bindText(longText.c_str());
  insert.bindNull();
  insert.bindNull();
  ASSERT_EQ(insert.exec(), SQLITE_OK);
  // A blob, a real and an empty text cover the remaining storage classes.
  ASSERT_EQ(db.exec("INSERT INTO \"odd \"\"name\"\" 'q'\" VALUES (x'00ff10', 2.5, '');"), SQLITE_OK);

  const std::string text = dumpOf(db);
  // The dump writes nothing of sqlite_sequence.
  EXPECT_EQ(text.find("sqlite_sequence"), std::string::npos);
  Database copy(nullptr, nullptr);
  std::string why;
  // The dump must load through the restricted path that saved data takes, and dumping the copy
  // must give the identical text.
  ASSERT_EQ(copy.execRestricted(text.c_str(), &why), SQLITE_OK) << why;
  EXPECT_EQ(dumpOf(copy), text);
  // Views and triggers run SQL of their own, which a load refuses; so the dump leaves them out.
  EXPECT_EQ(text.find("CREATE VIEW"), std::string::npos);
  EXPECT_EQ(text.find("CREATE TRIGGER"), std::string::npos);
  // Still two rows: the trigger was created after the inserts and is not in the copy at all.
  EXPECT_EQ(run(copy, "select count(*) from seq;"), "2");
  EXPECT_EQ(run(copy, "select group_concat(type) from sqlite_master where type not in ('table', 'index');"), "");
  // A NULL "select" picks the long-text row, a negative one the CP932 text, and 2.5 the blob row.
  EXPECT_EQ(run(copy, "select length(\"it's\") from \"odd \"\"name\"\" 'q'\" where \"select\" is null;"),
            "20000");
  EXPECT_EQ(run(copy, "select \"表\" from \"odd \"\"name\"\" 'q'\" where \"select\" < 0;"), "処理待ち\x95\x5C");
  EXPECT_EQ(run(copy, "select hex(\"it's\") from \"odd \"\"name\"\" 'q'\" where \"select\" = 2.5;"), "00FF10");
}

TEST_F(DatabaseTest, RestrictedExecRefusesFilesAndSaysWhy) {
  const std::string target = (dir_ / "escaped.db").string();
  struct Case { std::string sql; const char* reason; };
  // Each reason is a piece of the message that must appear in why; the target file is named
  // plainly, as a URI, and built by concatenation.
  const Case cases[] = {
      {"ATTACH DATABASE '" + target + "' AS x; CREATE TABLE x.t(a);", "ATTACH"},
      {"ATTACH 'file:" + target + "?mode=rwc' AS x;", "ATTACH"},
      {"ATTACH '" + (dir_ / "esc").string() + "' || 'aped.db' AS x;", "ATTACH"},
      {"ATTACH ':memory:' AS m;", "ATTACH"},
      {"VACUUM INTO '" + target + "';", "VACUUM"},
      {"VACUUM;", "VACUUM"},
      {"DETACH DATABASE temp;", "DETACH"},
      {"PRAGMA temp_store_directory = '" + dir_.string() + "';", "PRAGMA temp_store_directory"},
      {"PRAGMA journal_mode = WAL;", "PRAGMA journal_mode"},
      {"PRAGMA writable_schema = 1;", "PRAGMA writable_schema"},
      {"INSERT INTO before VALUES (load_extension('" + target + "'));", "load_extension"},
  };
  for (const Case& c : cases) {
    Database db(nullptr, nullptr);
    // The text around each case shows that a refusal in the middle undoes the CREATE before it and
    // stops the one after, so sqlite_master stays empty.
    const std::string sql = "CREATE TABLE before(a); " + c.sql + " CREATE TABLE after(a);";
    std::string why;
    EXPECT_NE(db.execRestricted(sql.c_str(), &why), SQLITE_OK) << c.sql;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_NE(why.find("not allowed"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(target)) << c.sql;
    EXPECT_EQ(run(db, "select count(*) from sqlite_master;"), "0") << "a refused statement undoes the whole text";
    // The restriction ends with the call: engine-owned SQL may use pragmas again.
    EXPECT_EQ(db.exec("PRAGMA user_version = 3;"), SQLITE_OK);
    EXPECT_EQ(run(db, "PRAGMA user_version;"), "3");
  }

  Database db(nullptr, nullptr);
  std::string why;
  // A syntax error returns SQLITE_ERROR with SQLite's own message in why.
  EXPECT_EQ(db.execRestricted("CREATE TABLE t(a;", &why), SQLITE_ERROR);
  EXPECT_NE(why.find("syntax error"), std::string::npos) << why;
  // A text that holds only a comment runs nothing, succeeds, and resets why to empty after the
  // earlier error.
  EXPECT_EQ(db.execRestricted("  -- only a comment\n", &why), SQLITE_OK);
  EXPECT_EQ(why, "");
}

namespace {

// A save database as the scene player keeps it, with one stored value.
struct SaveDatabase {
  SaveDatabase() {
    db.exec("create table VariableTable (name TEXT, value, PRIMARY KEY (name));"
            "insert into VariableTable values ('sceneId', 12);");
  }
  // Members are set up before the constructor body runs, so the in-memory database is open when
  // the table is made.
  Database db{nullptr, nullptr};
};

// n rows of one table, each value `width` bytes long, as a dump would write them.
std::string rowsText(const char* table, int n, size_t width) {
  std::string text = std::string("CREATE TABLE ") + table + "(a, b);\n";
  for (int i = 0; i < n; ++i) {
    std::string value = std::to_string(i);
    // The number's digits are padded with 'v' up to width, so every value has the same length; i =
    // 7 with width 8 gives "7vvvvvvv".
    value.resize(width, 'v');
    text += std::string("INSERT INTO \"") + table + "\" VALUES(" + std::to_string(i) + ", '" + value + "');\n";
  }
  return text;
}

// n copies of text, one after another.
std::string repeated(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

}  // namespace

TEST_F(DatabaseTest, HostileSavedDataFailsWholeQuicklyAndIsLogged) {
  std::string indexes;  // every index reads every row again: quadratic work from linear text
  // 400 indexes, each over the 1000 rows of w.
  for (int i = 0; i < 400; ++i) indexes += "CREATE INDEX i" + std::to_string(i) + " ON w(b, a);\n";
  std::string growth;  // each index copies every value: the database grows far past the text
  for (int i = 0; i < 20; ++i) growth += "CREATE INDEX g" + std::to_string(i) + " ON g(b);\n";
  // A text one byte over 1 MiB, which the load must refuse as too big.
  const std::string tooLong = "INSERT INTO VariableTable VALUES('long', '" + std::string((1 << 20) + 1, 'x') + "');";

  struct Case { std::string sql; const char* reason; };
  // The cases cover tokenizer calls and virtual tables, transaction and savepoint control, and
  // statements that remove or change rows. They also cover recursive queries, functions that build
  // huge values, triggers, views and temp objects, and schema changes. Last come texts that are
  // linear in length but heavy in work or size. A multi-row VALUES is refused with a reason naming
  // SELECT, and DROP TABLE with one naming DELETE.
  const Case cases[] = {
      {"SELECT fts3_tokenizer('evil', X'4141414141414141');"
       "CREATE VIRTUAL TABLE t USING fts3(a, tokenize=evil);", "SELECT"},
      {"CREATE VIRTUAL TABLE t USING fts3(a, tokenize=simple);", "CREATE VIRTUAL TABLE"},
      {"SELECT hex(fts3_tokenizer('simple'));", "SELECT"},
      {"INSERT INTO VariableTable VALUES('leak', fts3_tokenizer('simple'));", "fts3_tokenizer"},
      {"BEGIN; INSERT INTO VariableTable VALUES('x', 1);", "transaction"},
      {"INSERT INTO VariableTable VALUES('x', 1); COMMIT; INSERT INTO nosuch VALUES(1);", "transaction"},
      {"INSERT INTO VariableTable VALUES('x', 1); RELEASE SavedDataLoad;", "savepoint"},
      {"DELETE FROM VariableTable; SELECT 1 FROM nosuch", "DELETE"},
      {"INSERT INTO VariableTable VALUES('x', 1); INSERT INTO nosuch VALUES(1);", "no such table"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
       "INSERT INTO VariableTable SELECT x, x FROM c;", "not allowed"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION SELECT x + 1 FROM c) SELECT count(*) FROM c;", "not allowed"},
      {"INSERT INTO VariableTable VALUES('big', randomblob(500000000));", "randomblob"},
      {"CREATE TABLE big(a DEFAULT (zeroblob(500000000))); INSERT INTO big DEFAULT VALUES;", "too big"},
      {"CREATE TABLE gen(a, b AS (randomblob(500000000))); INSERT INTO gen(a) VALUES (1);", "randomblob"},
      {"CREATE TRIGGER t AFTER INSERT ON VariableTable BEGIN DELETE FROM VariableTable; END;", "CREATE TRIGGER"},
      {"CREATE VIEW v AS SELECT 1;", "CREATE VIEW"},
      {"CREATE TEMP TABLE t(a);", "temp"},
      {"INSERT INTO temp.sqlite_master VALUES('table', 'x', 'x', 0, 'CREATE TABLE x(a)');", "temp"},
      {"UPDATE VariableTable SET value = 0;", "UPDATE"},
      {"INSERT INTO VariableTable VALUES('sceneId', 1) ON CONFLICT(name) DO UPDATE SET value = 0;", "UPDATE"},
      {"DROP TABLE VariableTable;", "DELETE"},
      {"ALTER TABLE VariableTable RENAME TO x;", "ALTER TABLE"},
      {"REINDEX;", "REINDEX"},
      {"ANALYZE;", "ANALYZE"},
      {"INSERT INTO VariableTable VALUES('x', 1), ('y', 2);", "SELECT"},
      {"INSERT INTO VariableTable VALUES('x', printf('%.*c', 500000000, 'x'));", "printf"},
      {tooLong, "too big"},
      {rowsText("w", 1000, 8) + indexes, "too much work"},
      {"CREATE TABLE n(a);" + repeated("INSERT INTO n VALUES(1);", 30000), "too much work"},
      {rowsText("g", 1000, 1000) + growth, "full"},
  };
  for (const Case& c : cases) {
    SaveDatabase save;
    const std::string before = dumpOf(save.db);
    LogCapture log;
    std::string why;
    // substr keeps failure output short, since some texts are megabytes long.
    EXPECT_NE(save.db.execRestricted(c.sql.c_str(), &why), SQLITE_OK) << c.sql.substr(0, 200);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why << "\n" << c.sql.substr(0, 200);
    // Each refusal is logged with the same reason after "saved data not loaded: ".
    EXPECT_NE(log.text().find("saved data not loaded: " + why), std::string::npos) << log.text();
    // Equal dumps before and after prove that statements which ran before the refused one left
    // nothing behind.
    EXPECT_TRUE(dumpOf(save.db) == before) << "nothing of the text stays: " << c.sql.substr(0, 200);
    // A nonzero autocommit state means no transaction is open.
    EXPECT_NE(sqlite3_get_autocommit(save.db.handle()), 0) << "no transaction is left open";
    // The bounds end with the load: the engine's own statements may grow and work again.
    SqlStatement large(save.db.handle(), "select length(zeroblob(5000000));");
    std::string length;
    EXPECT_TRUE(large.queryString(&length));
    EXPECT_EQ(length, "5000000");
  }
}

TEST_F(DatabaseTest, EveryConnectionRefusesWhatOutsideSqlCouldAbuse) {
  {
    // The scope closes the seed, so game.db exists with table t before the other connections open
    // it.
    Database seed(dir_.c_str(), "game.db");
    ASSERT_EQ(seed.exec("create table t(a);"), SQLITE_OK);
  }
  Database memory(nullptr, nullptr);
  Database file(dir_.c_str(), "game.db");
  Database readOnly(dir_.c_str(), "game.db", DbOpen::kReadOnly);
  Database player(dir_.c_str(), "user.db", DbOpen::kPlayerFile);
  // Scripts run SQL of their own on every connection: none of it may write a file outside the
  // database, also after a restricted load has come and gone.
  ASSERT_EQ(memory.execRestricted("CREATE TABLE s(a);"), SQLITE_OK);
  const std::string target = (dir_ / "elsewhere.db").string();
  const std::string writers[] = {
      "ATTACH DATABASE '" + target + "' AS y; CREATE TABLE y.t(a);",
      "VACUUM INTO '" + target + "';",
      "ATTACH DATABASE 'file:" + target + "?mode=rwc' AS y;",
  };
  for (Database* db : {&memory, &file, &readOnly, &player}) {
    for (const std::string& sql : writers) {
      LogCapture log;
      // Each writer is refused with SQLITE_AUTH, logged with this message, and leaves no file
      // behind.
      EXPECT_EQ(db->exec(sql.c_str()), SQLITE_AUTH) << sql;
      EXPECT_NE(log.text().find("SQL refused: ATTACH and VACUUM INTO are not allowed"), std::string::npos) << log.text();
      EXPECT_FALSE(fs::exists(target)) << sql;
    }
    // A name bound later is refused as it is prepared: the authorizer cannot see it.
    EXPECT_FALSE(SqlStatement(db->handle(), "ATTACH ? AS y;").isPrepared());
    int on = -1;
    // A value of -1 reads the current setting into on without changing it; defensive must be on,
    // while trusted schema and extension loading must be off.
    sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &on);
    EXPECT_EQ(on, 1);
    sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &on);
    EXPECT_EQ(on, 0);
    sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &on);
    EXPECT_EQ(on, 0);
    // The tokenizer function hands out a library address and, with two arguments, would take a
    // pointer the SQL chose; extensions load code.
    for (const char* sql : {"SELECT hex(fts3_tokenizer('simple'));", "SELECT fts3_tokenizer('evil', X'4141414141414141');",
                            "SELECT load_extension('/nonexistent/x');"}) {
      SqlStatement s(db->handle(), sql);
      // Each call fails when run: next gives no row and the error code is set.
      EXPECT_FALSE(s.next()) << sql;
      EXPECT_NE(s.errorCode(), SQLITE_OK) << sql;
    }
  }
  // Full-text tables themselves still work with the built-in tokenizers.
  ASSERT_EQ(memory.exec("CREATE VIRTUAL TABLE ft USING fts3(a, tokenize=simple); INSERT INTO ft VALUES ('hello world');"),
            SQLITE_OK);
  EXPECT_EQ(run(memory, "SELECT a FROM ft WHERE ft MATCH 'hello';"), "hello world");
  // A tokenizer name that is not built in is refused.
  EXPECT_NE(memory.exec("CREATE VIRTUAL TABLE bad USING fts3(a, tokenize=evil);"), SQLITE_OK);
  // Defensive: the schema cannot be written as a table, even after asking for it.
  memory.exec("PRAGMA writable_schema = 1;");
  EXPECT_NE(memory.exec("UPDATE sqlite_master SET sql = 'CREATE TABLE x(a)' WHERE name = 'ft_content';"), SQLITE_OK);
  // Read only: nothing is written, not even a table that is missing.
  EXPECT_NE(readOnly.exec("create table u(a);"), SQLITE_OK);
  // A plain VACUUM attaches only a private temporary database, and still runs.
  EXPECT_EQ(file.exec("VACUUM;"), SQLITE_OK);
  // Table t survives the VACUUM, still empty.
  EXPECT_EQ(run(file, "select count(*) from t;"), "0");
}

TEST_F(DatabaseTest, ASaveDatabaseDumpLoadsBackExactly) {
  // The save database as the engine fills it: settings-like integers, CP932 texts with quotes
  // and line ends, a long message, flags, a blob and a NULL, and enough rows that the whole
  // text is larger than one statement may be.
  Database save(nullptr, nullptr);
  // Variable creates VariableTable in the empty database.
  Variable vars(&save);
  save.beginTransaction();
  vars.setInt("sceneId", 12);
  vars.setInt("lineNo", -2147483647 - 1);
  vars.setString("title", "第一章 「はじまり」 it's \"here\"\r\n\x95\x5C");
  const std::string longMessage(900000, 'M');
  vars.setString("message", longMessage.c_str());
  // 3000 flags of 1000 bytes and the 900000-byte message give about 3.9 MB, past the 3 MiB
  // (3145728 bytes) checked below.
  for (int i = 0; i < 3000; ++i) vars.setString(("flag" + std::to_string(i)).c_str(), std::string(1000, 'f').c_str());
  save.commit();
  // Rows of storage classes Variable does not write, plus a second table with a spaced column
  // name, an empty blob and an index.
  ASSERT_EQ(save.exec("insert into VariableTable values ('thumb', x'0001ff00'), ('none', NULL), ('real', 0.5);"
                      "create table extra(\"a b\", c); insert into extra values (NULL, x'');"
                      "create index extraIndex on extra(c);"),
            SQLITE_OK);

  const std::string text = dumpOf(save);
  ASSERT_GT(text.size(), size_t{3} << 20);
  Database copy(nullptr, nullptr);
  LogCapture log;
  std::string why;
  ASSERT_EQ(copy.execRestricted(text.c_str(), &why), SQLITE_OK) << why;
  // A load that succeeds logs nothing.
  EXPECT_EQ(log.text(), "");
  // EXPECT_TRUE with == keeps a failure from printing both multi-megabyte texts.
  EXPECT_TRUE(dumpOf(copy) == text);
  Variable back(&copy);
  int n = 0;
  std::string s;
  back.getInt("lineNo", &n, 0);
  EXPECT_EQ(n, -2147483647 - 1);
  back.getString("title", &s, nullptr);
  EXPECT_EQ(s, "第一章 「はじまり」 it's \"here\"\r\n\x95\x5C");
  back.getString("message", &s, nullptr);
  EXPECT_TRUE(s == longMessage);
  EXPECT_EQ(run(copy, "select hex(value) from VariableTable where name = 'thumb';"), "0001FF00");
  EXPECT_EQ(run(copy, "select typeof(value) from VariableTable where name = 'none';"), "null");
  EXPECT_EQ(run(copy, "select count(*) from extra where \"a b\" is null and c = x'';"), "1");
}

namespace {

std::string fileBytes(const fs::path& path) {
  // Binary mode so the bytes come back exactly, for comparison with the kept copy.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player file with 20 settings and enough other rows that its index spans several pages.
void writeSettings(const fs::path& dir, const char* name) {
  Database db(dir.c_str(), name, DbOpen::kPlayerFile);
  Variable vars(&db);
  db.beginTransaction();
  for (int i = 0; i < 20; ++i) vars.setInt(("setting" + std::to_string(i)).c_str(), 100 + i);
  for (int i = 0; i < 400; ++i) vars.setString(("read" + std::to_string(i)).c_str(), "scene line state");
  db.commit();
}

// Returns -1 when the setting is missing.
int settingOf(Database& db, int i) {
  Variable vars(&db);
  int value = -1;
  vars.getInt(("setting" + std::to_string(i)).c_str(), &value, -1);
  return value;
}

}  // namespace

TEST_F(DatabaseTest, ADamagedPlayerFileIsKeptAsideAndAFreshOneMade) {
  struct Case { const char* name; const char* expectAside; void (*damage)(const fs::path&); };
  // Each damage either cuts the file to 9000 bytes or overwrites it with 9000 'x' bytes.
  const Case cases[] = {
      {"user.db", "user.db.damaged", [](const fs::path& f) { fs::resize_file(f, 9000); }},
      {"user.db", "user.db.damaged", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << std::string(9000, 'x'); }},
      // The numbered copy the path rule picks is the one kept aside and made again.
      {"user.db3", "user.db3.damaged", [](const fs::path& f) { fs::resize_file(f, 9000); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writeSettings(dir_, c.name);
    // A plain user.db also exists, yet user.db3 still wins by its number.
    if (std::string(c.name) != "user.db") touch("user.db");  // an older plain copy
    c.damage(dir_ / c.name);
    // Kept to compare with the copy set aside.
    const std::string damaged = fileBytes(dir_ / c.name);
    {
      // A -shm file of 0x01 bytes lies next to the damaged file; the scope closes the stream so
      // the bytes are on disk before the open.
      std::ofstream(dir_ / (std::string(c.name) + "-shm"), std::ios::binary) << std::string(32768, '\1');
    }
    qelNativePathForgetCache();
    LogCapture log;
    {
      // Opening finds the damage, keeps the file under the .damaged name, logs it, and makes a
      // fresh file under the same name; integrity_check and the write show that the new file
      // works.
      Database db(dir_.c_str(), "user.db", DbOpen::kPlayerFile);
      EXPECT_EQ(opened(db), c.name);
      EXPECT_EQ(run(db, "PRAGMA integrity_check;"), "ok");
      Variable vars(&db);
      vars.setInt("setting0", 7);
    }
    // taken returns the log text and clears it, so the later check sees only what comes after.
    const std::string said = log.taken();
    EXPECT_NE(said.find(std::string(c.name) + " is damaged"), std::string::npos) << said;
    EXPECT_NE(said.find(std::string("kept as ") + (dir_ / c.expectAside).string()), std::string::npos) << said;
    EXPECT_TRUE(fileBytes(dir_ / c.expectAside) == damaged) << "the damaged file is kept as it was";

    // The fresh file keeps what is set in it, without duplicates, and the kept copy is no
    // candidate of the path rule.
    for (int start = 0; start < 2; ++start) {
      qelNativePathForgetCache();
      Database db(dir_.c_str(), "user.db", DbOpen::kPlayerFile);
      EXPECT_EQ(opened(db), c.name);
      EXPECT_EQ(settingOf(db, 0), 7);
      // Setting the same value again replaces the row, so the count stays 1.
      Variable(&db).setInt("setting0", 7);
      // Only setting0 is in the fresh file; the 420 earlier rows went with the damaged copy.
      EXPECT_EQ(run(db, "select count(*) from VariableTable;"), "1");
    }
    EXPECT_EQ(log.taken(), "") << "only the first start finds damage";
  }

  // A second damage keeps both copies.
  fs::resize_file(dir_ / "user.db3", 0);
  // The second damage is 5000 'y' bytes; since user.db3.damaged is taken, this copy goes to
  // user.db3.damaged2.
  std::ofstream(dir_ / "user.db3", std::ios::binary) << std::string(5000, 'y');
  qelNativePathForgetCache();
  { Database db(dir_.c_str(), "user.db", DbOpen::kPlayerFile); }
  EXPECT_TRUE(fs::exists(dir_ / "user.db3.damaged"));
  EXPECT_EQ(fileBytes(dir_ / "user.db3.damaged2"), std::string(5000, 'y'));
}

TEST_F(DatabaseTest, APlayerFileKeepsACommittedValueWhenTheProgramDies) {
  {
    Database db(dir_.c_str(), "user.db", DbOpen::kPlayerFile);
    // Player files use a write-ahead log with synchronous NORMAL.
    EXPECT_EQ(run(db, "PRAGMA journal_mode;"), "wal");
    EXPECT_EQ(run(db, "PRAGMA synchronous;"), "1");  // NORMAL: synced at checkpoints only
    Variable(&db).setInt("flag", 1);
  }
  EXPECT_FALSE(fs::exists(dir_ / "user.db-wal")) << "a clean close folds the log into the file";

  // A child process can end without running any destructor, unlike a test body.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No destructor runs: the connection is never closed, as when the program crashes.
    auto* db = new Database(dir_.c_str(), "user.db", DbOpen::kPlayerFile);
    auto* vars = new Variable(db);
    vars->setInt("flag", 2);
    vars->setString("name", "値");
    // _exit skips every destructor and exit handler, so the values survive only if each set was
    // committed to the log.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(fs::exists(dir_ / "user.db-wal")) << "the child left without a checkpoint";

  // Opening again reads the log the child left behind.
  Database db(dir_.c_str(), "user.db", DbOpen::kPlayerFile);
  Variable vars(&db);
  int flag = 0;
  std::string name;
  vars.getInt("flag", &flag, -1);
  vars.getString("name", &name, nullptr);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(name, "値");
}
