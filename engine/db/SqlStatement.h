// One prepared SQLite statement with a running bind index and typed column access.
// Every operation is safe on a statement with nothing prepared: binds do nothing, steps report
// no row, getters give neutral values. Values from outside always go in through the binds.
#pragma once
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SqlStatement {
 public:
  using RowCallback = int (*)(void* user, SqlStatement& statement);  // nonzero stops the loop

  explicit SqlStatement(sqlite3* connection, const char* sql = nullptr);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  int prepare(const char* sql);  // first statement of sql; SQLite code
  bool open(const char* sql);
  void close();
  int reset();
  bool isPrepared() const { return statement_ != nullptr; }

  // index 0 binds at the running index; a nonzero index moves it first. Each bind advances it.
  int bindNull(int index = 0);
  int bindInt(int value, int index = 0);
  void bindBoolean(bool value, int index = 0);
  void bindText(const char* text, int index = 0);      // no copy: text must outlive the step
  void bindTextCopy(const char* text, int index = 0);  // SQLite keeps its own copy

  int exec(RowCallback callback = nullptr, void* user = nullptr);
  bool next();  // true on a row; at the end the statement is reset for reuse
  bool queryInt(int* out);
  bool queryString(std::string* out);

  bool isNull(int column);
  int getType(int column);  // 1 INTEGER, 2 FLOAT, 3 TEXT, 4 BLOB, 5 NULL
  const char* getText(int column);
  int getInt(int column);
  bool getBoolean(int column);
  const void* getBlob(int column);
  int getBytes(int column);
  int columnIndex(const char* name);

  int errorCode();
  const char* errorMessage();

 private:
  int takeIndex(int index);

  sqlite3* connection_;                  // not owned
  sqlite3_stmt* statement_ = nullptr;    // owned; null = nothing prepared
  int bindIndex_ = 1;                    // parameter number of the next bind
};
