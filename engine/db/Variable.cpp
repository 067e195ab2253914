#include "engine/db/Variable.h"

#include <sqlite3.h>

#include "engine/db/Database.h"
#include "platform/log/QelLog.h"

namespace {

const char kCreateTable[] =
    "create table VariableTable (\n  name TEXT, -- 名称\n  value, -- 値\n  PRIMARY KEY (name)\n);\n";

}  // namespace

Variable::Variable(Database* db)
    : db_(db),
      select_(db->handle()),
      delete_(db->handle()),
      insert_(db->handle()),
      savepoint_(db->handle()),
      release_(db->handle()),
      rollback_(db->handle()) {
  // A database opened only for reading is never written: without the table every get answers
  // its default.
  if (db_->exec("select count(*) from VariableTable;") != SQLITE_OK && sqlite3_db_readonly(db->handle(), "main") == 0)
    db_->exec(kCreateTable);
  prepareStatements();
}

Variable::~Variable() = default;

void Variable::prepareStatements() {
  select_.prepare("select value from VariableTable where name=?;");
  delete_.prepare("delete from VariableTable where name=?;");
  insert_.prepare("insert into VariableTable values (?,?);");
  savepoint_.prepare("SAVEPOINT VariableSet;");
  release_.prepare("RELEASE VariableSet;");
  rollback_.prepare("ROLLBACK TO VariableSet;");
}

// A schema change (17) seen on the first try re-prepares the statements and tries once more.
bool Variable::select(const char* name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    select_.bindText(name);
    if (select_.next()) return true;
    if (attempt > 0 || select_.errorCode() != SQLITE_SCHEMA) break;
    prepareStatements();
  }
  return false;
}

int Variable::lookup(const char* name, int* intValue, std::string* textValue) {
  if (!select(name)) return 0;
  const int type = select_.getType(0);
  if (type == SQLITE_INTEGER) {
    *intValue = select_.getInt(0);
  } else if (type == SQLITE_TEXT) {
    textValue->assign(select_.getText(0), static_cast<size_t>(select_.getBytes(0)));
  }
  select_.reset();
  return type;
}

void Variable::getInt(const char* name, int* out, int def) {
  *out = def;
  if (!select(name)) return;
  if (!select_.isNull(0)) *out = select_.getInt(0);
  select_.reset();
}

void Variable::getBoolean(const char* name, bool* out, bool def) {
  *out = def;
  if (!select(name)) return;
  if (!select_.isNull(0)) *out = select_.getBoolean(0);
  select_.reset();
}

void Variable::getString(const char* name, std::string* out, const char* def) {
  if (select(name)) {
    if (!select_.isNull(0)) {
      out->assign(select_.getText(0), static_cast<size_t>(select_.getBytes(0)));
      select_.reset();
      return;
    }
    select_.reset();
  }
  out->assign(def ? def : "");
}

void Variable::setInt(const char* name, int value) { store(name, kInt, value, nullptr); }

void Variable::setBoolean(const char* name, bool value) { store(name, kInt, value ? 1 : 0, nullptr); }

void Variable::setString(const char* name, const char* value) { store(name, kText, 0, value); }

void Variable::store(const char* name, ValueKind kind, int intValue, const char* textValue) {
  if (savepoint_.exec() != SQLITE_OK) {
    qelLogPrintf(2, "%s\r\n", savepoint_.errorMessage());
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    delete_.bindText(name);
    if (delete_.exec() == SQLITE_OK || attempt > 0 || delete_.errorCode() != SQLITE_SCHEMA) break;
    prepareStatements();
  }
  insert_.bindText(name);
  if (kind == kText) {
    insert_.bindText(textValue);
  } else {
    insert_.bindInt(intValue);
  }
  if (insert_.exec() != SQLITE_OK) {
    qelLogPrintf(2, "%s\r\n", insert_.errorMessage());
    rollback_.exec();
  }
  release_.exec();
}
