/*
 * Exercises the bridge's result-set wrapper over a SqlStatement on an in-memory SQLite table with
 * two rows, one filled and one all null. Scripts reach the statement through fixed method ids.
 * open prepares SQL, next steps through rows, the getters read a column by index or by name, and
 * bind, exec, reset and close drive writes.
 */
#include "engine/bridge/IDispatchResultSet.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/db/SqlStatement.h"

namespace {

class IDispatchResultSetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db_,
                           "create table t (name TEXT, n INTEGER, f REAL, b BLOB);"
                           "insert into t values ('one', 1, 1.5, x'00');"
                           "insert into t values (null, null, null, null);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The statement starts without SQL; open gives it some.
    set_ = new IDispatchResultSet(new SqlStatement(db_));
  }
  void TearDown() override {
    // The set is released before the database it reads from is closed.
    if (set_) set_->release();
    sqlite3_close(db_);
  }
  Variant call(const char16_t* name, std::vector<Variant> args = {}, BridgeStatus want = BRIDGE_OK) {
    std::u16string n(name);
    int32_t id = 0;
    set_->getIDsOfNames(&n, 1, &id);
    std::vector<Variant> stored(args.rbegin(), args.rend());
    Variant result;
    // want lets a test expect a status other than OK, and the id is printed when the status
    // differs.
    EXPECT_EQ(set_->invoke(id, 0, {stored.data(), static_cast<unsigned>(stored.size())}, &result), want) << id;
    return result;
  }
  static std::string text(const Variant& v) {
    // Each UTF-16 unit is narrowed to one char, which is enough for the ASCII text these tests
    // use.
    return v.type() == VAR_BSTR ? std::string(v.bstr().begin(), v.bstr().end()) : "type " + std::to_string(v.type());
  }
  sqlite3* db_ = nullptr;
  IDispatchResultSet* set_ = nullptr;
};

TEST_F(IDispatchResultSetTest, NamesAreFixedAndCaseSensitive) {
  const std::u16string names[] = {u"next", u"get",  u"getInt", u"getBoolean", u"getType", u"bind",
                                  u"exec", u"open", u"close",  u"reset",      u"Next",    u"getint"};
  int32_t ids[12];
  EXPECT_EQ(set_->getIDsOfNames(names, 12, ids), BRIDGE_UNKNOWN_NAME);
  // Ids follow the order of the names: next is 1, get is 2, and so on up to reset at 10.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ids[i], i + 1) << i;
  EXPECT_EQ(ids[10], kUnknownDispatchId);
  EXPECT_EQ(ids[11], kUnknownDispatchId);
  Variant result;
  // 11 and 0 lie outside the range 1 to 10 and are answered as not implemented.
  EXPECT_EQ(set_->invoke(11, 0, {nullptr, 0}, &result), BRIDGE_NOT_IMPLEMENTED);
  EXPECT_EQ(set_->invoke(0, 0, {nullptr, 0}, &result), BRIDGE_NOT_IMPLEMENTED);
}

TEST_F(IDispatchResultSetTest, RowsReadByIndexOrNameWithNullsAsNull) {
  EXPECT_EQ(call(u"open", {Variant::text(u"select name, n, f, b from t order by rowid")}).integer(), VAR_TRUE);
  EXPECT_EQ(call(u"next").integer(), VAR_TRUE);
  EXPECT_EQ(text(call(u"get", {Variant::i4(0)})), "one");
  EXPECT_EQ(text(call(u"get", {Variant::text(u"name")})), "one");
  // An integer column read with get comes back as its text, "1".
  EXPECT_EQ(text(call(u"get", {Variant::i2(1)})), "1");
  EXPECT_EQ(call(u"getInt", {Variant::text(u"n")}).integer(), 1);
  EXPECT_EQ(call(u"getBoolean", {Variant::i4(1)}).integer(), VAR_TRUE);
  // These are SQLite's column type codes: 1 integer, 2 float, 3 text, 4 blob. On the second row, 5
  // is null.
  const int types[] = {3, 1, 2, 4};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(call(u"getType", {Variant::i4(c)}).integer(), types[c]) << c;
  EXPECT_EQ(call(u"next").integer(), VAR_TRUE);
  for (const char16_t* getter : {u"get", u"getInt", u"getBoolean"}) {
    EXPECT_EQ(call(getter, {Variant::i4(1)}).type(), VAR_NULL);
  }
  EXPECT_EQ(call(u"getType", {Variant::i4(1)}).integer(), 5);
  // get without an index gives an empty Variant, unlike the null that a null column gives.
  EXPECT_EQ(call(u"get").type(), VAR_EMPTY);  // no column: nothing
  EXPECT_EQ(call(u"next").integer(), VAR_FALSE);
}

TEST_F(IDispatchResultSetTest, BindFollowsTheValueTypeAtTheIndexGiven) {
  EXPECT_EQ(call(u"open", {Variant::text(u"insert into t (name, n) values (?, ?)")}).integer(), VAR_TRUE);
  // With one argument, bind fills parameter 1, the name.
  call(u"bind", {Variant::text(u"two")});
  // The second argument is the index. true binds as 1, as the "two=1" row shows.
  call(u"bind", {Variant::boolean(true), Variant::i4(2)});
  EXPECT_EQ(call(u"exec").integer(), VAR_TRUE);
  call(u"reset");
  // The index "1" is text read as a number. The real value binds null, which ifnull later shows as
  // "-".
  call(u"bind", {Variant::r8(2.5), Variant::text(u"1")});  // anything else binds null
  call(u"bind", {Variant::i2(7), Variant::i4(2)});
  EXPECT_EQ(call(u"exec").integer(), VAR_TRUE);
  call(u"bind");  // no arguments: nothing
  call(u"close");
  // rowid > 2 skips the fixture's two rows and keeps only the two inserted here.
  EXPECT_EQ(call(u"open", {Variant::text(u"select ifnull(name, '-'), n from t where rowid > 2 order by rowid")}).integer(),
            VAR_TRUE);
  std::string rows;
  while (call(u"next").integer() == VAR_TRUE) rows += text(call(u"get", {Variant::i4(0)})) + "=" + text(call(u"get", {Variant::i4(1)})) + ";";
  EXPECT_EQ(rows, "two=1;-=7;");
  EXPECT_EQ(call(u"open", {Variant::text(u"not sql")}).integer(), VAR_FALSE);
  // After the failed open, exec also answers false.
  EXPECT_EQ(call(u"exec").integer(), VAR_FALSE);
}

}  // namespace
