// The database layer. Divisions in order: finding the file, the connection, the restricted exec,
// the dump.
//
// Identifiers in the dump come from the database being dumped, which for a save was rebuilt from
// a save file: they are outside input, so every name is quoted with %w and every literal with %q,
// never pasted in. Plain names give the same text as pasting would.
#include "engine/db/Database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/db/IFile.h"
#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"

namespace {

// Engine text to the path SQLite opens: the data's letter case need not match the disk's.
std::string nativePath(const std::string& path) {
  std::string native;
  qelFileNativePath(path.c_str(), true, native);
  return native;
}

// A folder is not a file here, although opening a folder for reading succeeds on Linux.
bool regularFileExists(const std::string& path) {
  std::string native;
  struct stat st {};
  return qelFileNativePath(path.c_str(), false, native) && stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the last character of an engine text is a path separator; a trail byte 0x5C is not.
bool endsWithSeparator(const std::string& text) {
  bool last = false;
  for (size_t i = 0; i < text.size(); i += qelCp932CharLen(text, i)) {
    last = qelCp932CharLen(text, i) == 1 && (text[i] == '/' || text[i] == '\\');
  }
  return last;
}

bool fileExists(const std::string& native) {
  struct stat st {};
  return stat(native.c_str(), &st) == 0;
}

int connectionAuthorizer(void*, int action, const char* file, const char*, const char*, const char*);

// Stands in for the full-text module's tokenizer function (see Database::open).
void refuseTokenizer(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_error(context, "fts3_tokenizer is not available", -1);
}

// sqlite3_mprintf result as a std::string (the SQLite allocation is freed here).
std::string sqlFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = sqlite3_vmprintf(format, args);
  va_end(args);
  std::string result = text ? text : "";
  sqlite3_free(text);
  return result;
}

}  // namespace

bool vnFindNumberedFile(std::string* path, const std::string& folder, const char* name) {
  // The hundred names share one folder, which is then looked at once, not once per name.
  QelFileLookupBatch batch;
  // No file is found in a folder that is not there (most games have no "update" folder): the
  // hundred numbered names are not looked up one by one.
  const bool noFolder = !folder.empty() && !qelFilesIsFolder(folder.c_str());
  for (int n = 99; n >= 0 && !noFolder; --n) {
    *path = folder + name + std::to_string(n);
    if (regularFileExists(*path)) return true;
  }
  *path = folder + name;
  return regularFileExists(*path);
}

bool vnFindDatabaseFile(std::string* path, const std::string& folder, const char* name) {
  return vnFindNumberedFile(path, folder + "update/", name) || vnFindNumberedFile(path, folder, name);
}

bool vnIsRegularFile(const std::string& path) { return regularFileExists(path); }

Database::Database(const char* dir, const char* name, DbOpen mode) {
  std::string path;
  if (!dir && !name) {
    path = ":memory:";
  } else {
    // An empty folder is the current one too, not the root the added separator would make.
    std::string folder = (dir && *dir) ? dir : "./";
    if (!endsWithSeparator(folder)) folder += '/';
    const char* file = name ? name : "database.db";
    vnFindDatabaseFile(&path, folder, file);
  }
  const std::string native = path == ":memory:" ? path : nativePath(path);
  open(native, mode);
  if (mode != DbOpen::kPlayerFile || path == ":memory:") return;
  // Not damage: the stored file is fine and only this run cannot write beside it.
  if (const int probe = readProbe(); probe != SQLITE_OK && probe != SQLITE_CORRUPT && probe != SQLITE_NOTADB) {
    reopenWithoutSharedMemory(native);
    return;
  }
  if (keepAsideWhenDamaged(path, native)) open(native, mode);
  // Without a working log (a file system that cannot share memory) the journal stays as it was,
  // and so does the full sync that journal needs to survive a power cut.
  SqlStatement journal(db_, "PRAGMA journal_mode=WAL;");
  std::string journalMode;
  if (journal.queryString(&journalMode) && sqlite3_stricmp(journalMode.c_str(), "wal") == 0)
    exec("PRAGMA synchronous=NORMAL;");
}

void Database::open(const std::string& path, DbOpen mode) {
  openWith(path, mode == DbOpen::kReadOnly   ? SQLITE_OPEN_READONLY
                 : mode == DbOpen::kExisting ? SQLITE_OPEN_READWRITE
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Database::openWith(const std::string& path, int flags) {
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) std::fprintf(stderr, "%s: can't open db\n", path.c_str());
  if (!db_) return;
  // SQLite's own advice for connections that may see SQL or schemas from outside.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // Turning the option off still leaves the one-argument form, which hands out a pointer into
  // the library; nothing in the engine or its games asks for either form.
  for (int arguments = 1; arguments <= 2; ++arguments)
    sqlite3_create_function(db_, "fts3_tokenizer", arguments, SQLITE_UTF8, nullptr, refuseTokenizer, nullptr, nullptr);
  // Scripts reach every connection with SQL of their own; a downloaded game must not write files
  // outside its folders through it.
  sqlite3_set_authorizer(db_, connectionAuthorizer, nullptr);
}

// The first read of the file, which also sets up its log: SQLITE_OK when the schema reads.
int Database::readProbe() {
  sqlite3_stmt* probe = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master;", -1, &probe, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(probe) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db_);
  sqlite3_finalize(probe);
  return rc & 0xff;
}

// Reading the write-ahead log takes a shared-memory file beside the database, which a full disk
// cannot grow and a read-only folder cannot hold. An exclusive connection keeps that index in
// its own memory instead; when even that fails, the file is read as it lies, without its log (a
// clean exit leaves none). Nothing here writes, renames or empties the file.
void Database::reopenWithoutSharedMemory(const std::string& native) {
  openProblem_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
  sqlite3_close(db_);
  db_ = nullptr;
  openWith(native, SQLITE_OPEN_READWRITE);
  if (exec("PRAGMA locking_mode=EXCLUSIVE;") == SQLITE_OK && readProbe() == SQLITE_OK) return;
  sqlite3_close(db_);
  db_ = nullptr;
  // A URI names the file, every byte that could be read as part of the URI written as %XX.
  std::string uri = "file:";
  for (unsigned char c : native) {
    static const char kHex[] = "0123456789ABCDEF";
    if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c && std::strchr("/-._~", c))) {
      uri += static_cast<char>(c);
    } else {
      uri += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  openWith(uri + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

// A damaged file reads back wrong (a broken index finds no row, so every setting is its default)
// and grows with each write. It is closed and renamed, with its log and journal, so the player
// can still send it in; a fresh file then opens at the same path. True when that happened.
bool Database::keepAsideWhenDamaged(const std::string& path, const std::string& native) {
  sqlite3_stmt* check = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check;", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  std::string problem;
  if (rc == SQLITE_ROW) {
    const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    if (!result || std::strcmp(result, "ok") != 0) problem = result ? result : "integrity check failed";
  } else if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
    problem = sqlite3_errmsg(db_);
  }
  sqlite3_finalize(check);
  if (problem.empty()) return false;

  sqlite3_close(db_);
  db_ = nullptr;
  std::string suffix = ".damaged";
  for (int n = 2; n < 100 && (fileExists(native + suffix) || fileExists(native + suffix + "-wal")); ++n)
    suffix = ".damaged" + std::to_string(n);
  if (std::rename(native.c_str(), (native + suffix).c_str()) != 0) {
    qelLogPrintf(2, "%s is damaged (%s) and cannot be renamed; it is used as it is\r\n", path.c_str(), problem.c_str());
    return true;
  }
  for (const char* companion : {"-wal", "-journal"})
    std::rename((native + companion).c_str(), (native + suffix + companion).c_str());
  std::remove((native + "-shm").c_str());
  qelLogPrintf(2, "%s is damaged (%s): kept as %s%s, a new one is made\r\n", path.c_str(), problem.c_str(), path.c_str(),
               suffix.c_str());
  return true;
}

Database::~Database() {
  sqlite3_close(db_);
  db_ = nullptr;
}

SqlStatement* Database::createStatement(const char* sql) { return new SqlStatement(db_, sql); }

int Database::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

int Database::beginTransaction() { return exec("BEGIN TRANSACTION;"); }

int Database::commit() { return exec("COMMIT;"); }

// ---- restricted exec -------------------------------------------------------------------------

namespace {

// Bounds of one load. A saved game holds a few kilobytes of rows, so each bound is far above a
// real save (the step bound lets about 20000 rows in) and far below what hurts: a value, the
// database's growth, and the virtual machine's steps over the whole text (each of the last two
// is reached in about a tenth of a second). Preparing a statement costs about as much as
// kLoadStepsPerStatement steps, so a text of many small statements is bounded too.
constexpr int kLoadValueBytes = 1 << 20;
constexpr long long kLoadGrowthBytes = 16LL << 20;
constexpr long long kLoadSteps = 2500000;
constexpr int kLoadStepsPerStatement = 100;
constexpr int kLoadStepsPerCall = 1000;  // steps between two calls of the progress handler

struct LoadLimit {
  int id;
  int value;
};
// The SQL limit leaves room for a value written as a hexadecimal blob or with doubled quotes.
constexpr LoadLimit kLoadLimits[] = {
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LENGTH, kLoadValueBytes},
    {SQLITE_LIMIT_SQL_LENGTH, 2 * kLoadValueBytes + 65536},
};

// Functions a saved row may call: each gives a value no longer than its arguments, and none
// reaches outside the row. The dump itself writes none.
constexpr const char* kLoadFunctions[] = {"abs",   "coalesce", "ifnull", "length", "lower",
                                          "ltrim", "nullif",   "round",  "rtrim",  "substr",
                                          "trim",  "typeof",   "unicode", "upper"};

// What a refused action is called in the log.
const char* actionName(int action) {
  switch (action) {
    case SQLITE_CREATE_TEMP_INDEX: case SQLITE_CREATE_TEMP_TABLE: case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW: return "CREATE TEMP";
    case SQLITE_CREATE_TRIGGER: return "CREATE TRIGGER";
    case SQLITE_CREATE_VIEW: return "CREATE VIEW";
    case SQLITE_CREATE_VTABLE: return "CREATE VIRTUAL TABLE";
    case SQLITE_DELETE: return "DELETE";
    case SQLITE_DROP_INDEX: case SQLITE_DROP_TABLE: case SQLITE_DROP_TEMP_INDEX: case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER: case SQLITE_DROP_TEMP_VIEW: case SQLITE_DROP_TRIGGER: case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE: return "DROP";
    case SQLITE_SELECT: return "SELECT";
    case SQLITE_RECURSIVE: return "a recursive query";
    case SQLITE_TRANSACTION: return "a transaction statement";
    case SQLITE_SAVEPOINT: return "a savepoint statement";
    case SQLITE_UPDATE: return "UPDATE";
    case SQLITE_ALTER_TABLE: return "ALTER TABLE";
    case SQLITE_ANALYZE: return "ANALYZE";
    case SQLITE_REINDEX: return "REINDEX";
    default: return "this statement";
  }
}

struct Restriction {
  const char* statement = nullptr;  // text of the statement being prepared or run
  bool known = false;               // the statement is one of the kinds the dump writes
  // SQLite counts the steps of each statement afresh, so the load adds them up itself.
  long long stepsDone = 0;          // steps of the statements that ended, and their preparing
  long long stepsRunning = 0;       // steps of the running statement, as the progress handler saw them
  std::string why;                  // reason of the first refusal
};

bool startsWithKeyword(const char* text, const char* keyword) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  return sqlite3_strnicmp(text, keyword, static_cast<int>(std::strlen(keyword))) == 0;
}

bool isMain(const char* database) { return database && std::strcmp(database, "main") == 0; }

// ATTACH opens, and may create, any file the process can write, and VACUUM INTO attaches its
// target the same way: the reason either is refused with.
std::string attachRefusal(const char* statement, const char* where) {
  return (statement && startsWithKeyword(statement, "VACUUM"))
             ? std::string("VACUUM is not allowed") + where + " (it writes files)"
             : std::string("ATTACH is not allowed") + where + " (it opens files)";
}

// Allows what the dump writes (CREATE TABLE, CREATE INDEX, INSERT of literal rows into the main
// database) and the steps SQLite takes for them (the schema row, filling a new index, reading
// the indexed columns). Everything else is refused: ATTACH can create or overwrite any file the
// process may write, VACUUM attaches its target (VACUUM INTO names any file), pragmas can move
// temporary files or change the journal, triggers and views run SQL later on the engine's own
// statements, virtual tables reach module code, and transaction statements would break the
// all-or-nothing load.
int restrictedAuthorizer(void* user, int action, const char* arg1, const char* arg2, const char* database, const char*) {
  auto* r = static_cast<Restriction*>(user);
  std::string why;
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_INSERT:
      r->known = r->known || isMain(database);
      [[fallthrough]];
    case SQLITE_READ:
      if (isMain(database)) return SQLITE_OK;
      why = std::string("the database \"") + (database ? database : "") + "\" is not allowed in saved data";
      break;
    case SQLITE_UPDATE:
      if (isMain(database) && arg1 && sqlite3_stricmp(arg1, "sqlite_master") == 0) return SQLITE_OK;
      why = "UPDATE is not allowed in saved data";
      break;
    case SQLITE_REINDEX:
      if (r->statement && startsWithKeyword(r->statement, "CREATE")) return SQLITE_OK;
      why = "REINDEX is not allowed in saved data";
      break;
    case SQLITE_FUNCTION:
      for (const char* allowed : kLoadFunctions)
        if (arg2 && sqlite3_stricmp(arg2, allowed) == 0) return SQLITE_OK;
      why = std::string("the function ") + (arg2 ? arg2 : "") + "() is not allowed in saved data";
      break;
    case SQLITE_ATTACH:
      why = attachRefusal(r->statement, " in saved data");
      break;
    case SQLITE_DETACH:
      why = "DETACH is not allowed in saved data";
      break;
    case SQLITE_PRAGMA:
      why = std::string("PRAGMA ") + (arg1 ? arg1 : "") + " is not allowed in saved data";
      break;
    default:
      why = std::string(actionName(action)) + " is not allowed in saved data";
      break;
  }
  if (r->why.empty()) r->why = why;
  return SQLITE_DENY;
}

// Every connection's own rule: the empty name is a private temporary database that reaches no
// file (a plain VACUUM attaches one); any other ATTACH, VACUUM INTO among them, is refused. The
// authorizer is not told which statement asks, so the message names both.
int connectionAuthorizer(void*, int action, const char* file, const char*, const char*, const char*) {
  if (action != SQLITE_ATTACH || (file && !*file)) return SQLITE_OK;
  qelLogPrintf(2, "SQL refused: ATTACH and VACUUM INTO are not allowed (they write files): %s\r\n",
               file ? file : "(a computed name)");
  return SQLITE_DENY;
}

const char kTooMuchWork[] = "saved data takes too much work to load";

int loadProgress(void* user) {
  auto* r = static_cast<Restriction*>(user);
  r->stepsRunning += kLoadStepsPerCall;
  if (r->stepsDone + r->stepsRunning <= kLoadSteps) return 0;
  if (r->why.empty()) r->why = kTooMuchWork;
  return 1;
}

}  // namespace

int Database::execRestricted(const char* sql, std::string* why) {
  Restriction restriction;
  std::string failure;
  // The load runs in a savepoint of its own, which nests inside a transaction the caller has
  // open; a failure rolls back every statement of the text.
  int rc = exec("SAVEPOINT SavedDataLoad;");
  if (rc != SQLITE_OK) failure = sqlite3_errmsg(db_);

  // The database may grow by a bounded size; an in-memory one would otherwise take all memory.
  int maxPages = 0, pages = 0, pageSize = 0;
  SqlStatement(db_, "PRAGMA main.max_page_count;").queryInt(&maxPages);
  SqlStatement(db_, "PRAGMA main.page_count;").queryInt(&pages);
  SqlStatement(db_, "PRAGMA main.page_size;").queryInt(&pageSize);
  if (pageSize > 0) {
    const long long bounded = pages + kLoadGrowthBytes / pageSize;
    if (bounded < maxPages) exec(sqlFormat("PRAGMA main.max_page_count=%lld;", bounded).c_str());
  }
  int oldLimits[std::size(kLoadLimits)];
  for (size_t i = 0; i < std::size(kLoadLimits); ++i)
    oldLimits[i] = sqlite3_limit(db_, kLoadLimits[i].id, kLoadLimits[i].value);
  sqlite3_progress_handler(db_, kLoadStepsPerCall, loadProgress, &restriction);
  sqlite3_set_authorizer(db_, restrictedAuthorizer, &restriction);

  const char* rest = sql ? sql : "";
  while (rc == SQLITE_OK && *rest) {
    sqlite3_stmt* statement = nullptr;
    restriction.statement = rest;
    restriction.known = false;
    restriction.stepsDone += kLoadStepsPerStatement;
    rc = sqlite3_prepare_v2(db_, rest, -1, &statement, &rest);
    // Some statements ask the authorizer nothing as they are prepared (VACUUM among them): only
    // a statement it has seen create or insert runs.
    if (rc == SQLITE_OK && statement && !restriction.known) {
      rc = SQLITE_AUTH;
      restriction.why = startsWithKeyword(restriction.statement, "VACUUM")
                            ? attachRefusal(restriction.statement, " in saved data")
                            : "this statement is not allowed in saved data";
    }
    if (rc == SQLITE_OK && statement) {
      restriction.stepsRunning = 0;
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
      restriction.stepsDone += sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
    }
    if (rc == SQLITE_OK && restriction.stepsDone > kLoadSteps) {
      rc = SQLITE_INTERRUPT;
      restriction.why = kTooMuchWork;
    }
    if (rc != SQLITE_OK) failure = restriction.why.empty() ? sqlite3_errmsg(db_) : restriction.why;
    sqlite3_finalize(statement);
  }

  sqlite3_set_authorizer(db_, connectionAuthorizer, nullptr);
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  for (size_t i = 0; i < std::size(kLoadLimits); ++i) sqlite3_limit(db_, kLoadLimits[i].id, oldLimits[i]);
  if (rc != SQLITE_OK) exec("ROLLBACK TO SavedDataLoad;");
  exec("RELEASE SavedDataLoad;");
  if (maxPages > 0) exec(sqlFormat("PRAGMA main.max_page_count=%d;", maxPages).c_str());
  if (rc != SQLITE_OK) qelLogPrintf(2, "saved data not loaded: %s\r\n", failure.c_str());
  if (why) *why = failure;
  return rc;
}

// ---- dump ------------------------------------------------------------------------------------

void Database::dump(IFile* file) {
  // sqlite_ names are SQLite's own tables (sequences, statistics); they cannot be created by
  // CREATE TABLE, so a dump holding them would not rebuild.
  // Views, triggers and virtual tables would be refused by the load that reads this text back.
  dumpQuery(file,
            "SELECT name, type, sql FROM sqlite_master WHERE sql NOT NULL AND type=='table'"
            " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND sql NOT LIKE 'CREATE VIRTUAL TABLE%'");
  dumpQuery(file,
            "SELECT name, type, sql FROM sqlite_master WHERE sql NOT NULL AND type=='index'"
            " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
}

void Database::dumpQuery(IFile* file, const char* query) {
  SqlStatement objects(db_);
  if (objects.prepare(query) == SQLITE_CORRUPT)
    objects.prepare((std::string(query) + " ORDER BY rowid DESC").c_str());
  while (objects.next()) {
    // Copies: the texts belong to the row and dumpObject runs further statements.
    const std::string name = objects.getText(0) ? objects.getText(0) : "";
    const std::string type = objects.getText(1) ? objects.getText(1) : "";
    const std::string sql = objects.getText(2) ? objects.getText(2) : "";
    dumpObject(file, name.c_str(), type.c_str(), sql.c_str());
  }
}

void Database::dumpObject(IFile* file, const char* name, const char* type, const char* sql) {
  vnFilePrintf(file, "%s;\n", sql);
  if (std::strcmp(type, "table") != 0) return;

  SqlStatement columns(db_, sqlFormat("PRAGMA table_info(\"%w\");", name).c_str());
  std::string values;
  while (columns.next()) {
    if (!values.empty()) values += " || ', ' || ";
    values += sqlFormat("quote(\"%w\") ", columns.getText(1) ? columns.getText(1) : "");
  }
  if (values.empty()) return;

  // SELECT 'INSERT INTO "T" VALUES(' || quote("a") || ', ' || quote("b") || ')' FROM "T"
  const std::string head = sqlFormat("INSERT INTO \"%w\" VALUES(", name);
  std::string rowQuery = sqlFormat("SELECT %Q || ", head.c_str()) + values +
                         sqlFormat("|| ')' FROM \"%w\"", name);
  SqlStatement rows(db_);
  if (rows.prepare(rowQuery.c_str()) == SQLITE_CORRUPT) {
    rowQuery += " ORDER BY rowid DESC";
    rows.prepare(rowQuery.c_str());
  }
  while (rows.next()) vnFilePrintf(file, "%s;\n", rows.getText(0) ? rows.getText(0) : "NULL");
}
