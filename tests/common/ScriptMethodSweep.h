// Calls every method of every registered script type, and every creatable type's constructor,
// with each kind of argument a buggy or hostile script can pass where the method expects something
// else: none at all, booleans, tables, functions, NaN, huge numbers, an over-long text, and a mix
// after a plausible name. Each call runs as a script thread of a real engine; after it the engine
// must still run a new script. A crash or a sanitizer report ends the test binary, so reaching the
// end is most of the check.
//
// Every binary that registers script types of its own (presentation, scenario) runs the same sweep
// from its own tests: construct a VNSweepEngine, give the sweep a Lua expression for each type that
// scripts cannot create by name, and list the methods it must not call with the reason. A type
// registered later joins by itself; one that cannot be created and has no expression fails the
// sweep until it gets one.
#pragma once
#include <gtest/gtest.h>
#include <lua.hpp>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/object/VNObject.h"
#include "engine/object/VNTypeRegistry.h"
#include "engine/script/VNLua.h"
#include "tests/common/LogCapture.h"
#include "tests/common/ProcessScopes.h"
#include "tests/engine/ScriptGlobal.h"

// An engine whose quit and restart requests can be taken back, so one engine serves every call.
class VNSweepEngine : public VNEngine {
 public:
  using VNEngine::VNEngine;
  void forgetQuit() {
    quit_ = false;
    restart_ = false;
  }
};

// Empties the type registry for the life of the scope and puts the old entries back after it, so
// the sweep sees the types the binary registers for real and not those of other tests.
class VNSweepRegistryScope {
 public:
  VNSweepRegistryScope() : saved_(vnTypeRegistry()) { vnTypeRegistry().clear(); }
  ~VNSweepRegistryScope() { vnTypeRegistry() = saved_; }
  VNSweepRegistryScope(const VNSweepRegistryScope&) = delete;
  VNSweepRegistryScope& operator=(const VNSweepRegistryScope&) = delete;

 private:
  VNTypeMap saved_;
};

struct VNSweepInstance {
  const char* typeName;
  const char* expression;  // Lua expression whose value is an object of the type
};

struct VNSweepSkip {
  const char* typeName;
  const char* method;  // "(create)" for the constructor
  const char* reason;
};

class VNScriptSweep {
 public:
  // tick runs one engine tick (the caller's clock and display).
  VNScriptSweep(VNSweepEngine& engine, std::function<void()> tick) : engine_(engine), tick_(std::move(tick)) {
    // "Object" has no creatable class: a plain object serves.
    plain_ = new VNObject(&engine_);
    engine_.scripting()->setGlobalObject("sweepObject", plain_);
    instances_ = {{"Object", "sweepObject"},
                  {"Engine", "engine"},
                  {"Thread", "delay(100000000, function() end)"}};
  }
  ~VNScriptSweep() { plain_->release(); }
  VNScriptSweep(const VNScriptSweep&) = delete;
  VNScriptSweep& operator=(const VNScriptSweep&) = delete;

  void addInstance(VNSweepInstance instance) { instances_.push_back(instance); }
  void skip(VNSweepSkip skip) { skips_.push_back(skip); }

  // The argument lists every method is called with, as Lua text; f is a function and long a text
  // of 70,000 bytes.
  static const std::vector<std::string>& argumentLists() {
    static const std::vector<std::string> lists = {
        "",
        repeated("true"),
        repeated("false"),
        repeated("{}"),
        repeated("f"),
        repeated("0/0"),
        repeated("1e300"),
        repeated("-1e300"),
        repeated("long"),
        "'x', true, {}, f, 0/0, 1e300, long, nil, -1",
    };
    return lists;
  }

  // One line per failure; empty when every call left the engine running.
  std::vector<std::string> run() {
    std::vector<std::string> failures;
    LogCapture log;
    std::vector<std::string> types;
    for (const auto& [name, type] : vnTypeRegistry()) types.push_back(name);
    std::sort(types.begin(), types.end());
    for (const std::string& typeName : types) {
      RegistType* type = vnFindType(typeName);
      const char* instance = instanceOf(typeName);
      const bool creatable = probeCreatable(typeName);
      if (!instance && !creatable) {
        failures.push_back(typeName + ": not creatable and no instance expression given to the sweep");
        continue;
      }
      const std::string expression = instance ? instance : "engine.createObject(sweepType)";
      std::vector<std::string> methods;
      for (const auto& [name, id] : type->methods()) methods.push_back(name);
      std::sort(methods.begin(), methods.end());
      if (creatable) methods.push_back("(create)");
      for (const std::string& method : methods) {
        if (skipped(typeName, method)) continue;
        for (const std::string& args : argumentLists()) {
          const std::string call = typeName + "." + method + "(" + args + ")";
          std::string failure = callOnce(typeName, method, expression, args);
          ++calls_;
          if (!failure.empty()) failures.push_back(call + ": " + failure);
        }
      }
      // Objects made with bad arguments are finalised and released here, not at exit.
      lua_gc(engine_.scripting()->lua(), LUA_GCCOLLECT, 0);
      tick_();
    }
    const std::string text = log.text();
    if (text.find("warn invalid release") != std::string::npos) failures.push_back("a reference count went below zero");
    return failures;
  }

  int calls() const { return calls_; }  // method calls made by run

  // The skips given, one line each, for the test's own record.
  std::vector<std::string> skippedList() const {
    std::vector<std::string> lines;
    for (const VNSweepSkip& s : skips_) lines.push_back(std::string(s.typeName) + "." + s.method + ": " + s.reason);
    return lines;
  }

 private:
  static std::string repeated(const char* value) {
    std::string text = value;
    for (int i = 1; i < 8; ++i) text += std::string(", ") + value;
    return text;
  }

  const char* instanceOf(const std::string& typeName) const {
    for (const VNSweepInstance& i : instances_) {
      if (typeName == i.typeName) return i.expression;
    }
    return nullptr;
  }

  bool skipped(const std::string& typeName, const std::string& method) const {
    for (const VNSweepSkip& s : skips_) {
      if (typeName == s.typeName && method == s.method) return true;
    }
    return false;
  }

  bool probeCreatable(const std::string& typeName) {
    setGlobalText("sweepType", typeName);
    runScript("sweepCreated = engine.createObject(sweepType) ~= nil;");
    return global("sweepCreated") == "true";
  }

  std::string callOnce(const std::string& typeName, const std::string& method, const std::string& expression,
                       const std::string& args) {
    setGlobalText("sweepType", typeName);
    setGlobalText("sweepMethod", method);
    runScript("sweepReached = false;");
    const std::string target = method == "(create)" ? "engine.createObject(sweepType, " + (args.empty() ? "nil" : args) + ")"
                                                    : "o[sweepMethod](" + args + ")";
    runScript("local f = function() end\n"
              "local long = string.rep('x', 70000)\n"
              "local o = " + expression + "\n"
              "sweepReached = o ~= nil\n"
              "if o ~= nil then " + target + " end\n");
    for (int i = 0; i < 3; ++i) tick_();
    const bool reached = global("sweepReached") == "true";
    // Whatever the call left waiting or paused is stopped, and a quit it asked for taken back.
    engine_.stopAllThreads(nullptr);
    tick_();
    engine_.forgetQuit();
    engine_.setDialogMode(false);
    lua_State* L = engine_.scripting()->lua();
    lua_pushnumber(L, 0);
    lua_setglobal(L, "sweepAlive");
    runScript("sweepAlive = sweepAlive + 1;");
    tick_();
    if (global("sweepAlive") != "1") return "the engine no longer runs scripts";
    if (!reached) return "no object to call (the instance expression gave nil)";
    return {};
  }

  void runScript(const std::string& text) {
    engine_.runScript(text.c_str(), nullptr, false);
    tick_();
  }

  void setGlobalText(const char* name, const std::string& value) {
    lua_State* L = engine_.scripting()->lua();
    lua_pushlstring(L, value.data(), value.size());
    lua_setglobal(L, name);
  }

  std::string global(const char* name) {
    lua_State* L = engine_.scripting()->lua();
    lua_getglobal(L, name);
    std::string value = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                             : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil");
    lua_pop(L, 1);
    return value;
  }

  VNSweepEngine& engine_;
  std::function<void()> tick_;
  VNObject* plain_;
  std::vector<VNSweepInstance> instances_;
  std::vector<VNSweepSkip> skips_;
  int calls_ = 0;
};

// Runs the sweep in the engine's game folder (names a call turns into files or folders, such as
// existOrCreateDir(1e300), land there) and expects no failure and no skipped method, and an
// engine that still runs a script afterwards.
inline void vnExpectSweepClean(VNScriptSweep& sweep, VNEngine& engine, const std::function<void()>& tick) {
  std::vector<std::string> failures;
  {
    WorkingFolderScope folder(engine.basePath());
    failures = sweep.run();
  }
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
  EXPECT_TRUE(sweep.skippedList().empty()) << testing::PrintToString(sweep.skippedList());
  ASSERT_TRUE(engine.runScript("sweepAfter = 'ok';", nullptr, false));
  tick();
  EXPECT_EQ(scriptGlobal(engine, "sweepAfter"), "ok");
}
