// The cost of one script method call: obj.method(arguments) runs the handle's __index (a name
// lookup in the type's method map and a new closure), the closure, invoke and pushing the result.
// A loop of 1000 calls runs per iteration, synchronously as an input handler would.
#include <benchmark/benchmark.h>

#include "engine/script/VNLua.h"

namespace {

class Adder : public VNObject {
 public:
  enum { ADD = 1 };
  Adder(VNEngine* engine, IScriptThread*) : VNObject(engine) {}
  const char* typeName() const override { return "BenchAdder"; }
  static void mergeMethodTables(VNMethodMap& map) {
    static const MethodEntry table[] = {{"add", ADD}, {nullptr, 0}};
    VNObject::mergeMethodTables(map);
    vnMergeMethodTable(map, table);
  }
  void invoke(IScriptThread* args, int id) override {
    if (id == ADD) {
      args->setResultInt(args->argInt(0, 0) + args->argInt(1, 0));
    } else {
      VNObject::invoke(args, id);
    }
  }
};

void runCalls(benchmark::State& state, const char* body) {
  vnRegisterTypeOnce<RegistTypeFactory<Adder>>("BenchAdder");
  VNScriptHost host(nullptr);
  host.initScripting();
  auto* adder = new Adder(nullptr, nullptr);
  host.setGlobalObject("adder", adder);
  adder->release();
  for (auto _ : state) {
    auto* thread = new VNLua(&host, nullptr);
    thread->loadString(body);
    thread->callSync();
    benchmark::DoNotOptimize(thread->resultInt());
    thread->release();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// The method looked up by name on every call, as scripts usually write it.
void BM_MethodCallByName(benchmark::State& state) {
  runCalls(state, "local s = 0; for i = 1, 1000 do s = adder.add(s, 1) end; return s");
}
BENCHMARK(BM_MethodCallByName);

// The closure kept in a local: the call alone, without the name lookup.
void BM_MethodCallKeptClosure(benchmark::State& state) {
  runCalls(state, "local add = adder.add; local s = 0; for i = 1, 1000 do s = add(s, 1) end; return s");
}
BENCHMARK(BM_MethodCallKeptClosure);

// A plain Lua function call for comparison.
void BM_LuaFunctionCall(benchmark::State& state) {
  runCalls(state, "local function add(a, b) return a + b end; local s = 0; for i = 1, 1000 do s = add(s, 1) end; return s");
}
BENCHMARK(BM_LuaFunctionCall);

}  // namespace
