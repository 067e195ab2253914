/*
 * Keeps name-value pairs in VariableTable of one connection through six statements that are
 * prepared once and reused on every call. The constructor makes the table only on a writable
 * connection. A read binds the name, steps to the row, reads column 0 and resets. A set runs
 * inside a savepoint: it deletes the old row, inserts the new one, rolls back to the savepoint if
 * the insert fails, and then releases. hasOwnTable decides whether an existing table has the
 * engine's shape by comparing its stored CREATE text with the one this code makes in a private
 * in-memory database.
 */
#include "engine/db/Variable.h"

#include <sqlite3.h>

#include "engine/db/Database.h"
#include "platform/log/QelLog.h"

namespace {

// The value column has no declared type, so each value keeps the class it was bound with. Because
// name is the primary key, a second insert of the same name fails, which is why store deletes
// before it inserts.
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

// Each prepare finalizes the statement it replaces. A statement that fails to prepare does nothing
// when bound or run, so reads answer their defaults. Only the reason for a failed insert is kept.
void Variable::prepareStatements() {
  select_.prepare("select value from VariableTable where name=?;");
  delete_.prepare("delete from VariableTable where name=?;");
  if (insert_.prepare("insert into VariableTable values (?,?);") != SQLITE_OK)
    insertProblem_ = std::string("VariableTable cannot be written: ") + sqlite3_errmsg(db_->handle());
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
  // The result is the SQLite class of the stored value, or 0 when there is no row. For a REAL or
  // BLOB value the class is returned, but neither output is filled.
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
  // A NULL value keeps def. A TEXT value passes through SQLite's conversion, so "12" reads as 12
  // and "abc" reads as 0.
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
  // This runs when there is no row, a NULL value or a failed lookup. A null def gives empty text.
  out->assign(def ? def : "");
}

bool Variable::setInt(const char* name, int value) { return store(name, kInt, value, nullptr); }

bool Variable::setBoolean(const char* name, bool value) { return store(name, kInt, value ? 1 : 0, nullptr); }

bool Variable::setString(const char* name, const char* value) { return store(name, kText, 0, value); }

bool Variable::store(const char* name, ValueKind kind, int intValue, const char* textValue) {
  // When the savepoint cannot start, nothing is deleted or inserted and the old value stays.
  if (savepoint_.exec() != SQLITE_OK) {
    qelLogPrintf(2, "%s\r\n", savepoint_.errorMessage());
    return false;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    delete_.bindText(name);
    // Deleting a name that has no row still succeeds. After a second failure the insert is
    // attempted anyway.
    if (delete_.exec() == SQLITE_OK || attempt > 0 || delete_.errorCode() != SQLITE_SCHEMA) break;
    prepareStatements();
  }
  insert_.bindText(name);
  if (kind == kText) {
    insert_.bindText(textValue);
  } else {
    insert_.bindInt(intValue);
  }
  const bool stored = insert_.exec() == SQLITE_OK;
  if (!stored) {
    // An insert that did not prepare has no error of its own on the connection: the message
    // there would be some earlier statement's, or "not an error".
    qelLogPrintf(2, "%s\r\n", insert_.isPrepared() ? insert_.errorMessage() : insertProblem_.c_str());
    // ROLLBACK TO puts back the row the delete removed.
    rollback_.exec();
  }
  // ROLLBACK TO leaves the savepoint open, so RELEASE is needed after both success and failure to
  // close it.
  release_.exec();
  return stored;
}

bool Variable::hasOwnTable(Database* db, std::string* why) {
  // SQLite table names ignore case, so a table named variabletable also counts as this table.
  const char kTableSql[] = "select sql from sqlite_master where type='table' and name='VariableTable' collate nocase;";
  std::string sql;
  // When there is no such table, the constructor will create the engine's own, so the answer is
  // true.
  if (!SqlStatement(db->handle(), kTableSql).queryString(&sql)) return true;
  // SQLite keeps the statement's text in its own form; the engine's table is read back the same way.
  Database reference(nullptr, nullptr);
  Variable made(&reference);
  std::string own;
  SqlStatement(reference.handle(), kTableSql).queryString(&own);
  const char* problem = nullptr;
  int indexes = 0;
  // This counts every index, trigger or view tied to the table that has SQL text. The automatic
  // index of the primary key has no SQL and is not counted.
  SqlStatement(db->handle(),
               "select count(*) from sqlite_master where type!='table' and sql not null and "
               "tbl_name='VariableTable' collate nocase;")
      .queryInt(&indexes);
  // The comparison is exact, so an extra column or different spacing in the stored CREATE text is
  // enough to fail.
  if (sql != own) {
    problem = "VariableTable is not the engine's own table";
  } else if (indexes != 0) {
    problem = "VariableTable has an index the engine does not make";
  }
  if (problem && why) *why = problem;
  return !problem;
}
