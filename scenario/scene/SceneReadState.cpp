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

}  // namespace

SceneReadState::SceneReadState(Database* userDb) : db_(userDb) {}

void SceneReadState::createIfMissing(const char* table, const char* create) {
  SqlStatement count(db_->handle());
  if (count.prepare((std::string("select count(*) from ") + table + ";").c_str()) != SQLITE_OK) db_->exec(create);
}

void SceneReadState::load() {
  if (!db_) return;
  createIfMissing("SceneReaded", kCreateReaded);
  SqlStatement readed(db_->handle(), "select * from SceneReaded;");
  while (readed.next()) read_[readed.getInt(0)] = readed.getInt(1);
  createIfMissing("SceneShown", kCreateShown);
  SqlStatement shown(db_->handle(), "select * from SceneShown;");
  while (shown.next()) markShown(shown.getInt(0), shown.isNull(1) ? nullptr : shown.getText(1));
}

bool SceneReadState::save() {
  if (!db_) return false;
  // A savepoint, not BEGIN: the engine writes its shutdown inside a transaction of its own, and a
  // half-written history (rows deleted, some inserts failed) must never be committed.
  if (db_->exec("SAVEPOINT sceneReadState;") != SQLITE_OK) return false;
  bool ok = db_->exec("delete from SceneReaded;") == SQLITE_OK;
  SqlStatement insertReaded(db_->handle(), "insert into SceneReaded values (?,?);");
  for (auto it = read_.begin(); ok && it != read_.end(); ++it) {
    insertReaded.reset();
    insertReaded.bindInt(it->first);
    insertReaded.bindInt(it->second);
    ok = insertReaded.exec() == SQLITE_OK;
  }
  ok = ok && db_->exec("delete from SceneShown;") == SQLITE_OK;
  SqlStatement insertShown(db_->handle(), "insert into SceneShown values (?,?);");
  for (auto type = shown_.begin(); ok && type != shown_.end(); ++type) {
    for (auto name = type->second.begin(); ok && name != type->second.end(); ++name) {
      insertShown.reset();
      insertShown.bindInt(type->first);
      insertShown.bindText(name->c_str());
      ok = insertShown.exec() == SQLITE_OK;
    }
  }
  if (!ok) {
    qelLogPrintf(2, "can't save the read history: %s\r\n", sqlite3_errmsg(db_->handle()));
    db_->exec("ROLLBACK TO sceneReadState;");
  }
  db_->exec("RELEASE sceneReadState;");
  return ok;
}

bool SceneReadState::reachLine(int sceneId, int lineNo) {
  auto it = read_.find(sceneId);
  if (it != read_.end() && it->second >= lineNo) return true;
  read_[sceneId] = lineNo;
  return false;
}

bool SceneReadState::isReaded(int sceneId) const {
  auto it = read_.find(sceneId);
  return it != read_.end() && it->second > 0;
}

void SceneReadState::markShown(int type, const char* name) {
  if (name) shown_[type].insert(name);
}

bool SceneReadState::isShown(int type, const char* name) const {
  if (!name) return false;
  auto it = shown_.find(type);
  return it != shown_.end() && it->second.count(name) != 0;
}
