// Variable get and set on a file database, as the engine does for settings and user variables.
// A set outside a transaction commits (and syncs) once; inside the engine's exit transaction it
// does not, so both are measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/db/Database.h"
#include "engine/db/Variable.h"

namespace fs = std::filesystem;

namespace {

struct FileStore {
  FileStore() {
    dir = fs::temp_directory_path() / ("vn_variable_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    db = std::make_unique<Database>(dir.c_str(), "user.db");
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

void BM_VariableSetIntCommitted(benchmark::State& state) {
  FileStore store;
  int i = 0;
  for (auto _ : state) store.vars->setInt("var500", ++i);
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
