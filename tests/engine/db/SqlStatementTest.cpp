/*
 * Drives SqlStatement against a bare in-memory SQLite connection with a five-column table. It
 * covers typed binds with their running parameter index, column reads, and the reset that lets a
 * finished query run again. It also covers the query helpers, the neutral answers of a statement
 * that failed to prepare, and lookup of columns by name. SetUp opens the connection and makes the
 * table, and TearDown closes it after each test body's statements are gone.
 */
#include "engine/db/SqlStatement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

namespace {

class SqlStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db_, "create table t(i, s, c, b, n);", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(db_); }
  sqlite3* db_ = nullptr;
};

}  // namespace

TEST_F(SqlStatementTest, TypedBindsAndColumnReads) {
  const std::string cp932 = "処理待ち\x95\x5C";  // trail byte 0x5C kept as is
  char copied[] = "copied";
  {
    SqlStatement insert(db_, "insert into t values (?,?,?,?,?);");
    ASSERT_TRUE(insert.isPrepared());
    EXPECT_EQ(insert.bindInt(-7), SQLITE_OK);
    // cp932 stays alive and unchanged until exec, unlike copied, which is changed after its bind.
    insert.bindText(cp932.c_str());
    insert.bindTextCopy(copied);
    copied[0] = 'X';  // SQLite holds its own copy
    insert.bindBoolean(true);
    EXPECT_EQ(insert.bindNull(), SQLITE_OK);
    EXPECT_EQ(insert.exec(), SQLITE_OK);
    // Explicit indexes move the running index; the next bind follows on.
    insert.bindNull(5);
    // After bindNull(5), this sets the index back to 1, and the next three binds fill parameters
    // 2, 3 and 4.
    insert.bindInt(1, 1);
    insert.bindText(nullptr);  // parameter 2: an empty text
    insert.bindNull();
    insert.bindBoolean(false);
    EXPECT_EQ(insert.exec(), SQLITE_OK);
  }
  SqlStatement select(db_, "select i, s, c, b, n, x'00ff' from t order by rowid;");
  ASSERT_TRUE(select.next());
  EXPECT_EQ(select.getType(0), SQLITE_INTEGER);
  EXPECT_EQ(select.getInt(0), -7);
  EXPECT_EQ(select.getType(1), SQLITE_TEXT);
  EXPECT_EQ(std::string(select.getText(1)), cp932);
  EXPECT_EQ(select.getBytes(1), static_cast<int>(cp932.size()));
  EXPECT_STREQ(select.getText(2), "copied");
  EXPECT_TRUE(select.getBoolean(3));
  EXPECT_TRUE(select.isNull(4));
  // A NULL column reads as a null pointer, while an unprepared statement answers "" below.
  EXPECT_EQ(select.getText(4), nullptr);
  EXPECT_EQ(select.getType(5), SQLITE_BLOB);
  ASSERT_EQ(select.getBytes(5), 2);
  EXPECT_EQ(std::memcmp(select.getBlob(5), "\x00\xff", 2), 0);
  ASSERT_TRUE(select.next());
  EXPECT_EQ(select.getInt(0), 1);
  EXPECT_EQ(select.getType(1), SQLITE_TEXT);
  EXPECT_STREQ(select.getText(1), "");
  EXPECT_TRUE(select.isNull(2));
  EXPECT_FALSE(select.getBoolean(3));
  // false is stored as the integer 0, not as NULL.
  EXPECT_EQ(select.getType(3), SQLITE_INTEGER);
  EXPECT_TRUE(select.isNull(4));
  EXPECT_FALSE(select.next());
  ASSERT_TRUE(select.next()) << "the end resets, so the statement runs again";
  EXPECT_EQ(select.getInt(0), -7);
}

TEST_F(SqlStatementTest, QueriesResetSoBindsStartAgain) {
  sqlite3_exec(db_, "insert into t(i, s) values (1, 'one'), (2, NULL);", nullptr, nullptr, nullptr);
  SqlStatement byNumber(db_, "select s from t where i=?;");
  std::string text;
  byNumber.bindInt(1);
  EXPECT_TRUE(byNumber.queryString(&text));
  EXPECT_EQ(text, "one");
  // queryString reset the statement, so this bind goes to parameter 1.
  byNumber.bindInt(2);  // parameter 1 again
  // Row 2 exists, but its s is NULL.
  EXPECT_FALSE(byNumber.queryString(&text)) << "NULL is no value";
  byNumber.bindInt(3);
  EXPECT_FALSE(byNumber.queryString(&text));

  SqlStatement count(db_, "select count(*) from t;");
  int n = -1;
  EXPECT_TRUE(count.queryInt(&n));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(count.queryInt(&n));

  SqlStatement all(db_, "select i from t order by i;");
  int rows = 0;
  // A nonzero return stops the loop; the first call returns 1, so rows ends at 1 and exec still
  // reports SQLITE_OK.
  auto countRows = [](void* user, SqlStatement&) { return ++*static_cast<int*>(user) == 1 ? 1 : 0; };
  EXPECT_EQ(all.exec(countRows, &rows), SQLITE_OK) << "a stopped loop is success";
  EXPECT_EQ(rows, 1);
  EXPECT_TRUE(all.next()) << "exec resets";
  EXPECT_EQ(all.getInt(0), 1);

  // Rowid 1 was taken by the first insert above, so the key is broken.
  SqlStatement failing(db_, "insert into t(rowid) values (1);");
  EXPECT_EQ(failing.exec(), SQLITE_CONSTRAINT);
  EXPECT_EQ(failing.errorCode(), SQLITE_CONSTRAINT);
  EXPECT_NE(std::string(failing.errorMessage()).find("UNIQUE"), std::string::npos);
}

TEST_F(SqlStatementTest, NothingPreparedGivesNeutralAnswers) {
  SqlStatement bad(db_, "select nothing from nowhere;");
  EXPECT_FALSE(bad.isPrepared());
  EXPECT_EQ(bad.errorCode(), SQLITE_ERROR);
  EXPECT_EQ(bad.bindInt(1), 0);
  EXPECT_EQ(bad.bindNull(), 0);
  bad.bindText("x");
  EXPECT_EQ(bad.exec(), SQLITE_MISUSE);
  EXPECT_FALSE(bad.next());
  int n = 5;
  std::string s = "kept";
  EXPECT_FALSE(bad.queryInt(&n));
  EXPECT_FALSE(bad.queryString(&s));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(s, "kept");
  EXPECT_FALSE(bad.isNull(0));
  // 5 is SQLITE_NULL.
  EXPECT_EQ(bad.getType(0), 5);
  EXPECT_STREQ(bad.getText(0), "");
  EXPECT_EQ(bad.getInt(0), 0);
  EXPECT_EQ(bad.getBlob(0), nullptr);
  EXPECT_EQ(bad.getBytes(0), 0);

  SqlStatement good(db_, "select 1;");
  EXPECT_TRUE(good.isPrepared());
  // prepare replaces the prepared statement; when it fails, none is left.
  EXPECT_NE(good.prepare("select from;"), SQLITE_OK);
  EXPECT_FALSE(good.isPrepared()) << "a failed prepare leaves nothing prepared";
  EXPECT_TRUE(good.open("select 2;"));
  good.close();
  // After close, next gives no row.
  EXPECT_FALSE(good.next());
}

TEST_F(SqlStatementTest, ColumnIndexIsExactAndFallsBackToZero) {
  SqlStatement select(db_, "select i, s as Name, c from t;");
  EXPECT_EQ(select.columnIndex("Name"), 1);
  EXPECT_EQ(select.columnIndex("c"), 2);
  EXPECT_EQ(select.columnIndex("name"), 0) << "case-sensitive";
  // A missing name gives 0, the same as the first column, so 0 alone cannot tell the two apart.
  EXPECT_EQ(select.columnIndex("absent"), 0);
}
