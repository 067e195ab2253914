// engine/db: the SQLite layer: connections and the patched-copy rule (Database), prepared
// statements (SqlStatement), name-value stores over VariableTable (Variable), and the in-memory
// file (IFile, CMemFile) that carries database dumps and save data.
//
// One SQLite connection, the rule that picks the newest patched copy of a database file, the dump
// of a whole database as SQL text, and the restricted exec that rebuilds a database from such
// text when it comes from outside (a save file).
#pragma once
#include <string>

#include "engine/db/SqlStatement.h"

class IFile;

// Looks in folder for name + "99" down to name + "0", then name itself, and stores the first
// candidate that exists as a file in path; when none does, path is folder + name. Engine text.
bool vnFindNumberedFile(std::string* path, const std::string& folder, const char* name);
// The file a Database (folder, name) opens, in path: the numbered copies and the plain name in
// folder + "update/", then in folder itself. False when none of them exists (path is then
// folder + name). folder ends with a separator; engine text.
bool vnFindDatabaseFile(std::string* path, const std::string& folder, const char* name);
// Whether path (engine text) is a regular file, its letter case matched as the file layer does.
bool vnIsRegularFile(const std::string& path);

// How a connection opens its file.
enum class DbOpen {
  kCreate,    // read and write; a missing file is made
  kReadOnly,  // only read: a missing file is not made (the open fails), nothing is ever written
  kExisting,  // read and write, but a missing file is not made (a mistyped name leaves no file)
  // The player's own file: made when missing, and checked as it opens; a damaged one is kept
  // aside under a new name and a fresh one takes its place. Its journal is a write-ahead log
  // synced only at checkpoints, so a commit costs no sync yet survives the program crashing.
  // A file that cannot be read as usual (a full disk, a read-only folder) is still read, in a
  // way that needs no new file beside it, and never kept aside (see openProblem).
  kPlayerFile,
};

class Database {
 public:
  // Null dir and name: a private in-memory database. Otherwise a null dir is the current folder
  // and a null name "database.db"; "update/" below dir is searched before dir itself.
  // Every connection refuses what SQL from outside could abuse: writing the schema tables
  // directly, pointer-passing functions, functions the schema names without being harmless,
  // and loading extensions.
  Database(const char* dir, const char* name, DbOpen mode = DbOpen::kCreate);
  virtual ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  // A player's file that could not be read as usual: SQLite's message of why (such as "disk I/O
  // error"). The file is then read all the same, but writes may not reach it. Empty otherwise.
  const std::string& openProblem() const { return openProblem_; }
  SqlStatement* createStatement(const char* sql = nullptr);  // the caller deletes it

  int exec(const char* sql);  // engine-owned SQL; several statements allowed
  // For SQL that came from outside (a save file): runs only what dump writes (CREATE TABLE,
  // CREATE INDEX and INSERT of literal rows) and refuses everything else. The whole text loads
  // or none of it: the first statement that fails or is refused rolls back all before it. Work
  // and size are bounded, so a hostile text fails quickly. why (when given) receives the reason
  // of a failure, which is also logged.
  int execRestricted(const char* sql, std::string* why = nullptr);
  int beginTransaction();
  int commit();

  // Every table with its rows, then the indexes: what execRestricted loads again. Views,
  // triggers and virtual tables are left out, as a load would refuse them.
  void dump(IFile* file);

 private:
  void open(const std::string& path, DbOpen mode);
  void openWith(const std::string& path, int flags);
  int readProbe();
  void reopenWithoutSharedMemory(const std::string& native);
  bool keepAsideWhenDamaged(const std::string& path, const std::string& native);
  void dumpQuery(IFile* file, const char* query);
  void dumpObject(IFile* file, const char* name, const char* type, const char* sql);

  sqlite3* db_ = nullptr;  // owned; closed by the destructor
  std::string openProblem_;
};
