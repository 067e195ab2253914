/*
 * Wraps one prepared sqlite3_stmt on a connection it does not own, together with a running
 * parameter number for the binds. A caller prepares, binds in order, then runs the statement with
 * exec, next, queryInt or queryString. Each of these steps the statement and resets it when it
 * finishes, which also sets the bind index back to 1, so the same object can be bound and run
 * again. The column getters read the row the last step stopped on, and errors are read from the
 * connection.
 */
#include "engine/db/SqlStatement.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/log/QelLog.h"

SqlStatement::SqlStatement(sqlite3* connection, const char* sql) : connection_(connection) {
  if (sql) prepare(sql);
}

SqlStatement::~SqlStatement() { close(); }

// Closing first finalizes any earlier statement and sets the bind index back to 1. When preparing
// fails, statement_ stays null, so isPrepared answers false and later binds and steps do nothing.
// Only the first statement of sql is compiled; any text after it is ignored.
int SqlStatement::prepare(const char* sql) {
  close();
  int rc = sqlite3_prepare_v2(connection_, sql, -1, &statement_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return rc;
  }
  if (!statement_) return SQLITE_OK;  // only whitespace or comments: nothing to run
  return reset();
}

bool SqlStatement::open(const char* sql) { return prepare(sql) == SQLITE_OK; }

void SqlStatement::close() {
  if (statement_) sqlite3_finalize(statement_);
  statement_ = nullptr;
  bindIndex_ = 1;
}

int SqlStatement::reset() {
  bindIndex_ = 1;
  // sqlite3_reset keeps the values already bound. A statement that is reused therefore keeps its
  // old value for any parameter that is not bound again.
  return statement_ ? sqlite3_reset(statement_) : SQLITE_OK;
}

// Returns the index to bind now and moves to the next one. For example, bindInt(5, 3) binds
// parameter 3, and the next bind with index 0 goes to parameter 4.
int SqlStatement::takeIndex(int index) {
  if (index != 0) bindIndex_ = index;
  return bindIndex_++;
}

int SqlStatement::bindNull(int index) {
  if (!statement_) return 0;
  return sqlite3_bind_null(statement_, takeIndex(index));
}

int SqlStatement::bindInt(int value, int index) {
  if (!statement_) return 0;
  return sqlite3_bind_int(statement_, takeIndex(index), value);
}

void SqlStatement::bindBoolean(bool value, int index) { bindInt(value ? 1 : 0, index); }

void SqlStatement::bindText(const char* text, int index) {
  if (!statement_) return;
  // A null text is bound as empty text, not as SQL NULL. SQLITE_STATIC makes SQLite read the
  // caller's buffer when the statement steps, not when it is bound.
  sqlite3_bind_text(statement_, takeIndex(index), text ? text : "", -1, SQLITE_STATIC);
}

void SqlStatement::bindTextCopy(const char* text, int index) {
  if (!statement_) return;
  sqlite3_bind_text(statement_, takeIndex(index), text ? text : "", -1, SQLITE_TRANSIENT);
}

// A callback that answers nonzero ends the loop early, and this counts as success. Otherwise only
// reaching SQLITE_DONE is success, and any other step code is returned. The statement is reset in
// every case.
int SqlStatement::exec(RowCallback callback, void* user) {
  if (!statement_) return SQLITE_MISUSE;
  int rc;
  bool stopped = false;
  while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
    if (callback && callback(user, *this) != 0) {
      stopped = true;
      break;
    }
  }
  reset();
  return (stopped || rc == SQLITE_DONE) ? SQLITE_OK : rc;
}

bool SqlStatement::next() {
  if (!statement_) return false;
  // The end of the rows and a step error both answer false, and both reset the statement. A caller
  // tells them apart only through errorCode.
  if (sqlite3_step(statement_) == SQLITE_ROW) return true;
  reset();
  return false;
}

bool SqlStatement::queryInt(int* out) {
  if (!statement_) return false;
  bool found = false;
  // When there is no row or the value is NULL, *out is left untouched and the result is false.
  if (sqlite3_step(statement_) == SQLITE_ROW && sqlite3_column_type(statement_, 0) != SQLITE_NULL) {
    *out = sqlite3_column_int(statement_, 0);
    found = true;
  }
  reset();
  return found;
}

bool SqlStatement::queryString(std::string* out) {
  if (!statement_) return false;
  bool found = false;
  if (sqlite3_step(statement_) == SQLITE_ROW && sqlite3_column_type(statement_, 0) != SQLITE_NULL) {
    const unsigned char* text = sqlite3_column_text(statement_, 0);
    // The text is fetched before its length, so the byte count matches the converted text.
    // Assigning by length keeps any embedded zero bytes.
    out->assign(reinterpret_cast<const char*>(text),
                static_cast<size_t>(sqlite3_column_bytes(statement_, 0)));
    found = true;
  }
  reset();
  return found;
}

bool SqlStatement::isNull(int column) {
  return statement_ && sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int SqlStatement::getType(int column) {
  return statement_ ? sqlite3_column_type(statement_, column) : SQLITE_NULL;
}

const char* SqlStatement::getText(int column) {
  if (!statement_) return "";
  return reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
}

int SqlStatement::getInt(int column) {
  return statement_ ? sqlite3_column_int(statement_, column) : 0;
}

bool SqlStatement::getBoolean(int column) { return getInt(column) != 0; }

const void* SqlStatement::getBlob(int column) {
  return statement_ ? sqlite3_column_blob(statement_, column) : nullptr;
}

int SqlStatement::getBytes(int column) {
  return statement_ ? sqlite3_column_bytes(statement_, column) : 0;
}

// An unknown name answers column 0, which scripts may rely on; the warning makes the wrong
// column visible instead of silent.
int SqlStatement::columnIndex(const char* name) {
  if (!statement_ || !name) return 0;
  const int count = sqlite3_column_count(statement_);
  for (int i = 0; i < count; ++i) {
    const char* column = sqlite3_column_name(statement_, i);
    if (column && std::strcmp(column, name) == 0) return i;
  }
  qelLogPrintf(2, "warn no result column named %s, using column 0\r\n", name);
  return 0;
}

// Both error methods ask the connection, so they describe its latest failed call, which may belong
// to another statement on it.
int SqlStatement::errorCode() { return connection_ ? sqlite3_errcode(connection_) : SQLITE_MISUSE; }

const char* SqlStatement::errorMessage() {
  return connection_ ? sqlite3_errmsg(connection_) : "no database connection";
}
