#include "scenario/scene/SceneReadState.h"

#include <sqlite3.h>

#include <string>

#include "engine/db/Database.h"
#include "platform/log/QelLog.h"

namespace {

const char kCreateReaded[] =
    "create table SceneReaded (\n  sceneId INTEGER, -- シーンID\n  lineNo INTEGER, -- 参照済み最大行番号\n"
    "  PRIMARY KEY (sceneId)\n);\n";
const char kCreateShown[] =
    "create table SceneShown (\n  type INTEGER, -- 種別\n  name TEXT, -- 名前\n  PRIMARY KEY (type,name)\n);\n";

// The history held for each open user database. A Database outlives every player over it (the
// engine releases them first), so an entry never stands for a database that is gone while a
// player still holds it; an entry nobody holds is dropped when the next history is made.
std::map<const Database*, std::weak_ptr<SceneReadState::Marks>>& sharedMarks() {
  static std::map<const Database*, std::weak_ptr<SceneReadState::Marks>> marks;
  return marks;
}

std::shared_ptr<SceneReadState::Marks> marksOf(const Database* db) {
  if (!db) return std::make_shared<SceneReadState::Marks>();
  auto& all = sharedMarks();
  for (auto it = all.begin(); it != all.end();) it = it->second.expired() ? all.erase(it) : std::next(it);
  std::weak_ptr<SceneReadState::Marks>& entry = all[db];
  std::shared_ptr<SceneReadState::Marks> marks = entry.lock();
  if (!marks) {
    marks = std::make_shared<SceneReadState::Marks>();
    entry = marks;
  }
  return marks;
}

void raise(std::map<int, int>& read, int sceneId, int lineNo) {
  auto [it, added] = read.emplace(sceneId, lineNo);
  if (!added && it->second < lineNo) it->second = lineNo;
}

}  // namespace

SceneReadState::SceneReadState(Database* userDb) : db_(userDb), marks_(marksOf(userDb)) {}

void SceneReadState::createIfMissing(const char* table, const char* create) {
  SqlStatement count(db_->handle());
  if (count.prepare((std::string("select count(*) from ") + table + ";").c_str()) != SQLITE_OK) db_->exec(create);
}

bool SceneReadState::readTables(std::string* why) {
  auto readRow = [](void* marks, SqlStatement& row) {
    raise(static_cast<Marks*>(marks)->read, row.getInt(0), row.getInt(1));
    return 0;
  };
  auto shownRow = [](void* marks, SqlStatement& row) {
    if (!row.isNull(1)) static_cast<Marks*>(marks)->shown[row.getInt(0)].insert(row.getText(1));
    return 0;
  };
  const struct {
    const char* sql;
    SqlStatement::RowCallback row;
  } tables[] = {{"select * from SceneReaded;", readRow}, {"select * from SceneShown;", shownRow}};
  bool ok = true;
  for (const auto& table : tables) {
    SqlStatement query(db_->handle());
    int rc = query.prepare(table.sql);
    if (rc == SQLITE_OK) rc = query.exec(table.row, marks_.get());
    if (rc != SQLITE_OK && ok && why) *why = query.errorMessage();
    ok = ok && rc == SQLITE_OK;
  }
  return ok;
}

void SceneReadState::load() {
  if (!db_) return;
  createIfMissing("SceneReaded", kCreateReaded);
  createIfMissing("SceneShown", kCreateShown);
  readTables(nullptr);
}

bool SceneReadState::save() {
  if (!db_) return false;
  // A savepoint, not BEGIN: the engine writes its shutdown inside a transaction of its own, and a
  // half-written history (rows deleted, some inserts failed) must never be committed.
  if (db_->exec("SAVEPOINT sceneReadState;") != SQLITE_OK) {
    qelLogPrintf(2, "can't save the read history: %s\r\n", sqlite3_errmsg(db_->handle()));
    return false;
  }
  // The message of the statement that failed: preparing the next one clears the connection's.
  std::string why;
  auto check = [&](int rc) {
    if (rc != SQLITE_OK && why.empty()) why = sqlite3_errmsg(db_->handle());
    return rc == SQLITE_OK;
  };
  // What the tables hold stays: marks written by a player that has gone since this one read them.
  bool ok = readTables(&why);
  ok = ok && check(db_->exec("delete from SceneReaded;"));
  SqlStatement insertReaded(db_->handle(), "insert into SceneReaded values (?,?);");
  for (auto it = marks_->read.begin(); ok && it != marks_->read.end(); ++it) {
    insertReaded.reset();
    insertReaded.bindInt(it->first);
    insertReaded.bindInt(it->second);
    ok = check(insertReaded.exec());
  }
  ok = ok && check(db_->exec("delete from SceneShown;"));
  SqlStatement insertShown(db_->handle(), "insert into SceneShown values (?,?);");
  for (auto type = marks_->shown.begin(); ok && type != marks_->shown.end(); ++type) {
    for (auto name = type->second.begin(); ok && name != type->second.end(); ++name) {
      insertShown.reset();
      insertShown.bindInt(type->first);
      insertShown.bindText(name->c_str());
      ok = check(insertShown.exec());
    }
  }
  if (!ok) {
    qelLogPrintf(2, "can't save the read history: %s\r\n", why.c_str());
    db_->exec("ROLLBACK TO sceneReadState;");
  }
  db_->exec("RELEASE sceneReadState;");
  return ok;
}

bool SceneReadState::reachLine(int sceneId, int lineNo) {
  auto it = marks_->read.find(sceneId);
  if (it != marks_->read.end() && it->second >= lineNo) return true;
  marks_->read[sceneId] = lineNo;
  return false;
}

bool SceneReadState::isReaded(int sceneId) const {
  auto it = marks_->read.find(sceneId);
  return it != marks_->read.end() && it->second > 0;
}

void SceneReadState::markShown(int type, const char* name) {
  if (name) marks_->shown[type].insert(name);
}

bool SceneReadState::isShown(int type, const char* name) const {
  if (!name) return false;
  auto it = marks_->shown.find(type);
  return it != marks_->shown.end() && it->second.count(name) != 0;
}
