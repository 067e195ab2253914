// Variable get and set on a file database opened as the engine opens user.db, which holds the
// settings and user variables. A set outside a transaction commits once; inside the engine's
// exit transaction it does not, so both are measured. The committed set is compared with the
// plainest committed write SQLite offers on the same kind of file (one prepared INSERT OR
// REPLACE on a write-ahead-log database with the same sync setting), measured first in the same
// run: its "ratio" counter is our time over that reference's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/db/Database.h"
#include "engine/db/Variable.h"

namespace fs = std::filesystem;

namespace {

fs::path freshDir() {
  fs::path dir = fs::temp_directory_path() / ("vn_variable_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct FileStore {
  FileStore() {
    dir = freshDir();
    db = std::make_unique<Database>(dir.c_str(), "user.db", DbOpen::kPlayerFile);
    vars = std::make_unique<Variable>(db.get());
    db->beginTransaction();
    for (int i = 0; i < 1000; ++i) vars->setInt(("var" + std::to_string(i)).c_str(), i);
    vars->setString("fontFace", "ＭＳ 明朝");
    db->commit();
  }
  ~FileStore() {
    vars.reset();
    db.reset();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::unique_ptr<Database> db;
  std::unique_ptr<Variable> vars;
};

void BM_VariableGetInt(benchmark::State& state) {
  FileStore store;
  int value = 0;
  for (auto _ : state) {
    store.vars->getInt("var500", &value, -1);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariableGetInt);

void BM_VariableGetString(benchmark::State& state) {
  FileStore store;
  std::string value;
  for (auto _ : state) {
    store.vars->getString("fontFace", &value, nullptr);
    benchmark::DoNotOptimize(value.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariableGetString);

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double gReferenceSeconds = 0;  // one committed write of the reference

// Seconds per iteration of the loop between start and the end of the run.
double perIteration(const benchmark::State& state, double start) {
  return state.iterations() ? (now() - start) / double(state.iterations()) : 0;
}

void BM_ReferenceInsertOrReplaceCommitted(benchmark::State& state) {
  const fs::path dir = freshDir();
  sqlite3* db = nullptr;
  sqlite3_open((dir / "plain.db").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "create table t (name TEXT, value, PRIMARY KEY (name));",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert or replace into t values (?,?);", -1, &insert, nullptr);
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "var" + std::to_string(i);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  int i = 0;
  const double start = now();
  for (auto _ : state) {
    sqlite3_bind_text(insert, 1, "var500", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, ++i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  gReferenceSeconds = perIteration(state, start);
  state.counters["ms/set"] = gReferenceSeconds * 1e3;
  sqlite3_finalize(insert);
  sqlite3_close(db);
  fs::remove_all(dir);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceInsertOrReplaceCommitted);

void BM_VariableSetIntCommitted(benchmark::State& state) {
  FileStore store;
  int i = 0;
  const double start = now();
  for (auto _ : state) store.vars->setInt("var500", ++i);
  const double ours = perIteration(state, start);
  state.counters["ms/set"] = ours * 1e3;
  if (gReferenceSeconds > 0) state.counters["ratio"] = ours / gReferenceSeconds;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariableSetIntCommitted);

void BM_VariableSetIntInTransaction(benchmark::State& state) {
  FileStore store;
  store.db->beginTransaction();
  int i = 0;
  for (auto _ : state) store.vars->setInt("var500", ++i);
  store.db->commit();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariableSetIntInTransaction);

}  // namespace
