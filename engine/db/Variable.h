// A name -> value store over the table VariableTable of one database (settings, user and system
// variables, save data). A value is stored as INTEGER or TEXT, as it was set; text is CP932 bytes
// in and out. Getters answer the caller's default on any failure; a failed set keeps the old value,
// is logged, and answers false to a caller that asks.
#pragma once
#include <string>

#include "engine/db/SqlStatement.h"

class Database;

class Variable {
 public:
  explicit Variable(Database* db);  // creates VariableTable when it is missing

  // True when db has no VariableTable (the constructor makes the engine's own) or has exactly
  // the one the engine makes, with no index of its own on it. A table of another shape would
  // answer reads but refuse every write; why (when given) receives the reason.
  static bool hasOwnTable(Database* db, std::string* why = nullptr);
  virtual ~Variable();
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  void getInt(const char* name, int* out, int def);
  void getBoolean(const char* name, bool* out, bool def);
  void getString(const char* name, std::string* out, const char* def);  // null def: empty text
  // An integer result for an INTEGER value, a string result for TEXT, no result otherwise.
  // Result is the script-call carrier (setResultInt, setResultString).
  template <class Result>
  void getScriptValue(const char* name, Result* result);

  // Each set answers whether the value was stored.
  bool setInt(const char* name, int value);
  bool setBoolean(const char* name, bool value);  // stored as 1 or 0
  bool setString(const char* name, const char* value);
  // Argument index of args: a string argument is stored as text, anything else as its integer.
  template <class Args>
  bool setScriptValue(const char* name, Args* args, int index);

  void prepareStatements();

 private:
  enum ValueKind { kInt, kText };
  bool select(const char* name);  // positions select_ on the row; the caller resets it
  int lookup(const char* name, int* intValue, std::string* textValue);  // SQLite class or 0
  bool store(const char* name, ValueKind kind, int intValue, const char* textValue);

  Database* db_;  // not owned
  SqlStatement select_;
  SqlStatement delete_;
  SqlStatement insert_;
  // A set is a delete and an insert; inside a savepoint a failed insert puts the old row back.
  // A savepoint also nests inside a transaction the engine has open.
  SqlStatement savepoint_;
  SqlStatement release_;
  SqlStatement rollback_;
  std::string insertProblem_;  // why the insert did not prepare, for the log of a failed set
};

template <class Result>
void Variable::getScriptValue(const char* name, Result* result) {
  int intValue = 0;
  std::string textValue;
  switch (lookup(name, &intValue, &textValue)) {
    case 1:  // INTEGER
      result->setResultInt(intValue);
      break;
    case 3:  // TEXT
      result->setResultString(textValue.c_str());
      break;
    default:
      break;
  }
}

template <class Args>
bool Variable::setScriptValue(const char* name, Args* args, int index) {
  if (args->argType(index) == 3) return setString(name, args->argString(index, ""));
  return setInt(name, args->argInt(index, 0));
}
