#include "engine/script/VNLua.h"

#include <gtest/gtest.h>

#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <lua.hpp>
#include <string>
#include <vector>

#include "engine/app/VNMain.h"
#include "engine/db/SqlStatement.h"
#include "engine/event/VNEventSystem.h"
#include "platform/files/QelArchive.h"
#include "platform/app/QelClock.h"
#include "platform/util/QelRandom.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/TestTempDir.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"
#include "tests/engine/VNTestObjects.h"
#include "tests/platform/FileTestTree.h"

namespace {

// A scriptable object whose methods exercise every path of the call protocol.
class Probe : public VNObject {
 public:
  enum {
    ADD = 1,       // argInt(0) + argInt(1)
    NOTHING,       // sets no result
    HOLD,          // the caller waits on this probe; result 7
    FIRE,          // wakes the waiters
    DESCRIBE,      // "type:text|..." of every argument
    INT_ARG,       // argInt(0, -5)
    BOOL_ARG,      // argBool(0, true)
    SELF,          // this probe as an object result
    QUERY,         // a statement on the test database, opened with argument 0
    STOP_CALLER,   // stops the calling thread
    NOW,           // the real monotonic clock, ms
    SLOW,          // a call into C that takes argInt(0) ms of real time
  };

  Probe(VNEngine* engine, IScriptThread*) : VNObject(engine) {}
  ~Probe() override { ++destroyed; }
  const char* typeName() const override { return "Probe"; }

  static void mergeMethodTables(VNMethodMap& map) {
    static const MethodEntry table[] = {
        {"add", ADD},          {"nothing", NOTHING}, {"hold", HOLD},   {"fire", FIRE},
        {"describe", DESCRIBE}, {"intArg", INT_ARG}, {"boolArg", BOOL_ARG}, {"self", SELF},
        {"query", QUERY},      {"stopCaller", STOP_CALLER}, {"now", NOW}, {"slow", SLOW}, {nullptr, 0},
    };
    VNObject::mergeMethodTables(map);
    vnMergeMethodTable(map, table);
  }

  void invoke(IScriptThread* args, int id) override {
    ++calls;
    switch (id) {
      case ADD:
        args->setResultInt(args->argInt(0, 0) + args->argInt(1, 0));
        break;
      case NOTHING:
        break;
      case HOLD:
        addWaiter(args->callerThread(), -1, INTERRUPT_NONE);
        args->setResultInt(7);
        break;
      case FIRE:
        wakeWaiters();
        break;
      case DESCRIBE: {
        // kind:own text/text with a default, for every argument
        std::string text;
        for (int i = 0; i < args->argCount(); ++i) {
          const char* s = args->argText(i);
          text += std::to_string(args->argType(i)) + ":" + (s ? s : "null") + "/" + args->argString(i, "default") + "|";
        }
        text += std::to_string(args->argType(0));  // a number read as text stays a number
        args->setResultString(text.c_str());
        break;
      }
      case INT_ARG:
        args->setResultInt(args->argInt(0, -5));
        break;
      case BOOL_ARG:
        args->setResultBool(args->argBool(0, true));
        break;
      case SELF:
        args->setResultObject(this);
        break;
      case QUERY:
        args->setResultStatement(new SqlStatement(db, args->argText(0)));
        break;
      case NOW:
        args->setResultInt(static_cast<int>(qelMonotonicClockEnv.now() & 0x3fffffff));
        break;
      case SLOW:
        qelMonotonicClockEnv.sleep(static_cast<uint32_t>(args->argInt(0, 0)));
        break;
      case STOP_CALLER:
        static_cast<VNThread*>(static_cast<VNLua*>(args->callerThread()))->stop();
        break;
      default:
        VNObject::invoke(args, id);
        break;
    }
  }
  void getProperty(IScriptThread* args) override {
    const char* name = args->argString(1, "?");
    if (std::string(name) != "missing") args->setResultString((std::string("prop:") + name).c_str());
  }
  void setProperty(IScriptThread* args) override {
    const char* value = args->argString(2, "nil");
    lastSet = std::string(args->argString(1, "?")) + "=" + (value ? value : "null");
  }
  void reconfig() override { ++reconfigs; }

  static inline int destroyed = 0;
  static inline sqlite3* db = nullptr;
  int calls = 0;
  int reconfigs = 0;
  std::string lastSet;
};

// The root of the test threads: collects their messages.
class Capture : public IScriptThread {
 public:
  void printMessageV(const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    messages.emplace_back(text);
  }
  VNObject* callerThread() override { return nullptr; }
  std::string all() const {
    std::string text;
    for (const std::string& m : messages) text += m + "\n";
    return text;
  }
  std::vector<std::string> messages;
};

class VNLuaTest : public testing::Test {
 protected:
  void SetUp() override {
    vnRegisterTypeOnce<RegistTypeFactory<Probe>>("Probe");
    vnRegisterAllTypes();
    gRunning = &running;
    vnSetAddRunningThreadHook(addRunning);
    ASSERT_TRUE(host.initScripting());
    host.registerScriptConstants();
    host.setExclusiveSlot(&exclusive);
    ASSERT_EQ(sqlite3_open(":memory:", &Probe::db), SQLITE_OK);
    sqlite3_exec(Probe::db,
                 "create table t (name TEXT, value); insert into t values ('a', 1); insert into t values ('b', NULL);",
                 nullptr, nullptr, nullptr);
    Probe::destroyed = 0;
    probe = new Probe(nullptr, nullptr);
    host.setGlobalObject("probe", probe);
    L = host.lua();
  }
  void TearDown() override {
    for (VNThread* thread : running) thread->release();
    running.clear();
    probe->release();
    host.closeScripting();
    host.collectScriptGarbage();
    vnSetAddRunningThreadHook(nullptr);
    gRunning = nullptr;
    sqlite3_close(Probe::db);
    Probe::db = nullptr;
  }

  // One engine pass: tick every thread, step what can run (threads started meanwhile included),
  // then drop what ended.
  void pass(int elapsed = 0) {
    for (size_t i = 0; i < running.size(); ++i) running[i]->tick(false, false, elapsed);
    for (size_t i = 0; i < running.size(); ++i) {
      VNThread* thread = running[i];
      while (thread->isRunnable()) thread->step();
    }
    for (size_t i = 0; i < running.size();) {
      if (running[i]->isEnded()) {
        VNThread* thread = running[i];
        running.erase(running.begin() + static_cast<long>(i));
        if (exclusive == thread) exclusive = nullptr;
        thread->release();
      } else {
        ++i;
      }
    }
    host.collectScriptGarbage();
  }

  // Starts source as a script thread; the returned thread is held by the test until released.
  VNLua* start(const char* source) {
    VNLua* thread = host.loadScript(source, &root);
    if (thread) thread->start();
    return thread;
  }

  // Runs an inline script until it ends (a few passes at most) and returns the global "out" as text.
  std::string run(const char* source) { return runNamed((std::string(source) + "\n").c_str()); }
  // The same for a source taken as it is: a script name or inline text.
  std::string runNamed(const char* source) {
    lua_pushnil(L);
    lua_setglobal(L, "out");
    VNLua* thread = start(source);
    if (!thread) return "<no load>";
    for (int i = 0; i < 4 && !thread->isEnded(); ++i) pass();
    thread->release();
    return global("out");
  }

  std::string global(const char* name) {
    lua_getglobal(L, name);
    const char* text = lua_tostring(L, -1);
    std::string value = text ? text : "nil";
    lua_pop(L, 1);
    return value;
  }

  VNScriptHost host{nullptr};
  Capture root;
  std::vector<VNThread*> running;
  VNObject* exclusive = nullptr;
  Probe* probe = nullptr;
  lua_State* L = nullptr;
};

TEST_F(VNLuaTest, OpensOnlyTheSafeLibrariesWithTheOldIdioms) {
  EXPECT_EQ(run("out = tostring(io) .. tostring(os) .. tostring(debug) .. tostring(package) .. "
                "type(coroutine.create) .. type(string.format) .. type(table.insert) .. type(math.floor)"),
            "nilnilnilnilfunctionfunctionfunctionfunction");
  EXPECT_EQ(run("collectgarbage(0); local t = {1}; table.setn(t, 5); out = table.getn(t) .. ':' .. "
                "type(collectgarbage('count'))"),
            "1:number");
  EXPECT_EQ(run("out = KEY_F12 .. ',' .. EVENT_SOME_KEY .. ',' .. INTERRUPT_CLICK .. ',' .. SKIP_NONE .. ',' .. "
                "FILEDIALOG_MULTISEL .. ',' .. SYSTEM_MENU .. ',' .. EVENT_WORK_ANYINPUT"),
            "21,16,2,2,16,2050,4");
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, MathRandomDrawsFromTheEngineRand) {
  qelSRand(99);
  std::vector<int> expected;
  for (int i = 0; i < 3; ++i) {
    const double r = static_cast<double>(qelRand() % kQelRandMax) / kQelRandMax;
    expected.push_back(i == 0 ? static_cast<int>(r * 10) + 1 : static_cast<int>(r * 6) + 5);
  }
  EXPECT_EQ(run("math.randomseed(99); out = math.random(10) .. ',' .. math.random(5, 10) .. ',' .. "
                "math.random(5, 10)"),
            std::to_string(expected[0]) + "," + std::to_string(expected[1]) + "," + std::to_string(expected[2]));
}

TEST_F(VNLuaTest, RequireAndScriptsByNameLoadFromTheScriptFolder) {
  const auto dir = vnTestTempDir("vn_lua_");
  std::filesystem::create_directories(dir / "script");
  std::ofstream(dir / "script" / "lib.lua") << "count = (count or 0) + 1\nreturn 'lib'\n";
  std::ofstream(dir / "script" / "title.lua") << "out = 'file'\n";
  // The menu's commands run scripts by these names; no library function may stand in for them.
  for (const char* name : {"save", "load", "logmode", "replayVoice"}) {
    std::ofstream(dir / "script" / (std::string(name) + ".lua")) << "out = '" << name << "'\n";
  }
  std::ofstream(dir / "script" / "broken.lua") << "x = 1\nthen\n";
  FileModuleScope folder(dir.string());  // scripts come through the file layer: native files, no search roots

  EXPECT_EQ(run("out = require('lib') .. require('lib') .. count"), "liblib1");
  EXPECT_EQ(runNamed("title"), "file");
  for (const char* name : {"save", "load", "logmode", "replayVoice"}) EXPECT_EQ(runNamed(name), name);
  run("function title() out = 'global' end");
  EXPECT_EQ(runNamed("title"), "global");  // a global function wins over the file
  EXPECT_EQ(host.loadScript("nosuchscript", &root), nullptr);
  EXPECT_EQ(root.all(), "");  // a missing file fails silently
  EXPECT_EQ(host.loadScript("broken", &root), nullptr);
  EXPECT_NE(root.all().find("[string \"script/broken.lua\"]:2:"), std::string::npos) << root.all();
  root.messages.clear();
  EXPECT_EQ(run("ok, err = pcall(require, 'nosuch'); out = tostring(ok) .. ' ' .. err"),
            "false could not load package `nosuch'");


}

// CP932 characters whose second byte is 0x5C, Lua's backslash.
const struct {
  const char* name;
  const char* bytes;
} kTrailBackslashCharacters[] = {
    {"so", "\x83\x5C"},   {"hyo", "\x95\x5C"},  {"no", "\x94\x5C"},  {"ju", "\x8F\x5C"}, {"yo", "\x97\x5C"},
    {"shin", "\x90\x5C"}, {"ko", "\x8D\x5C"},   {"ten", "\x93\x5C"}, {"bo", "\x96\x5C"}, {"uwasa", "\x89\x5C"},
};

// A chunk that writes the character x in every form of literal (and in comments between them) into
// the globals v1 to v9; expectedLiterals says what each must hold. Its last line sets "line" to
// 6 only when the chunk ran to its end (the line numbers are checked by the error cases).
std::string literalsOf(const std::string& x) {
  return "v1 = \"" + x + "/a.txt\"; v2 = '" + x + "'; v3 = \"" + x + "\\\"\"; v4 = '" + x + "\\n'\n"
         "v5 = [[" + x + "]]; v6 = [==[" + x + "]==] -- " + x + " \" '\n"
         "--[[" + x + "\"]] v7 = \"" + x + x + "\\65\"\n"
         "--[==[ " + x + " ]] ' ]==] v8 = 'a\\\\b" + x + "'\n"
         "v9 = \"\\" + x + "\" -- an escaped lead byte keeps its trail\n"
         "line = debug == nil and 6\n";
}

std::vector<std::string> expectedLiterals(const std::string& x) {
  return {x + "/a.txt", x, x + "\"", x + "\n", x, x, x + x + "A", "a\\b" + x, x};
}

// The bytes of a global, length included; "nil" when it holds no string.
std::string globalBytes(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  size_t size = 0;
  const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &size) : nullptr;
  std::string value = text ? std::string(text, size) : "nil";
  lua_pop(L, 1);
  return value;
}

TEST_F(VNLuaTest, DoubleByteCharactersArriveWholeFromEveryLiteralAndEveryRoute) {
  const auto dir = vnTestTempDir("vn_lua_");
  std::filesystem::create_directories(dir / "script");
  FileModuleScope folder(dir.string());
  int serial = 0;
  for (const auto& c : kTrailBackslashCharacters) {
    const std::string source = literalsOf(c.bytes);
    std::ofstream(dir / "script" / "chars.lua", std::ios::binary) << source;
    const std::string module = "chars" + std::to_string(++serial);  // require runs a name once
    std::ofstream(dir / "script" / (module + ".lua"), std::ios::binary) << source;
    std::string crlf;  // as a Windows editor saves it
    for (char ch : source) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    std::ofstream(dir / "script" / "crlf.lua", std::ios::binary) << crlf;
    lua_pushlstring(L, source.data(), source.size());
    lua_setglobal(L, "source");
    const std::pair<const char*, std::function<void()>> routes[] = {
        {"script file", [&] { runNamed("chars"); }},
        {"script file with CR LF line ends", [&] { runNamed("crlf"); }},
        {"inline text", [&] { runNamed(source.c_str()); }},
        {"dofile", [&] { run("dofile('script/chars.lua')"); }},
        {"loadfile", [&] { run("assert(loadfile('script/chars.lua'))()"); }},
        {"require", [&] { run(("require('" + module + "')").c_str()); }},
        {"loadstring", [&] { run("assert(loadstring(source))()"); }},
        {"synchronous call", [&] {
           auto* sync = new VNLua(&host, &root);
           EXPECT_TRUE(sync->loadString(source.c_str()));
           sync->callSync();
           sync->release();
         }},
    };
    for (const auto& [route, runRoute] : routes) {
      for (int i = 1; i <= 9; ++i) {
        lua_pushnil(L);
        lua_setglobal(L, ("v" + std::to_string(i)).c_str());
      }
      runRoute();
      const std::vector<std::string> expected = expectedLiterals(c.bytes);
      for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(globalBytes(L, ("v" + std::to_string(i)).c_str()), expected[i - 1])
            << c.name << " " << route << " v" << i;
      }
      EXPECT_EQ(global("line"), "6") << c.name << " " << route;
    }
  }
  EXPECT_EQ(root.all(), "");

  // Errors keep their lines: at run time, at compile time, in a file and in inline text.
  const std::string x = kTrailBackslashCharacters[1].bytes;
  std::ofstream(dir / "script" / "late.lua", std::ios::binary) << literalsOf(x) << "\nerror('late')\n";
  std::ofstream(dir / "script" / "bad.lua", std::ios::binary) << literalsOf(x) << "x = = '" << x << "'\n";
  EXPECT_EQ(runNamed("late"), "nil");
  EXPECT_EQ(host.loadScript("bad", &root), nullptr);
  EXPECT_EQ(runNamed((literalsOf(x) + "error('late')").c_str()), "nil");
  EXPECT_EQ(run("local f, err = loadstring(source .. 'x = = 1', 'chunk'); out = err"),
            "[string \"chunk\"]:7: unexpected symbol near '='");
  ASSERT_EQ(root.messages.size(), 3u) << root.all();
  EXPECT_EQ(root.messages[0], "[string \"script/late.lua\"]:8: late");
  EXPECT_EQ(root.messages[1].rfind("[string \"script/bad.lua\"]:7:", 0), 0u) << root.messages[1];
  EXPECT_EQ(root.messages[2], "[string \"script\"]:7: late");
  std::filesystem::remove_all(dir);
}

// lua_dump's writer: the chunk's bytes into a string.
int appendChunk(lua_State*, const void* bytes, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return 0;
}

TEST_F(VNLuaTest, ScriptNamesStayInTheScriptFolderAndLoadAsTextOnly) {
  const auto dir = vnTestTempDir("vn_lua_");
  std::filesystem::create_directories(dir / "script" / "\xE8\xA1\xA8..");  // "表..", UTF-8 on disk
  std::ofstream(dir / "x.lua") << "escaped = (escaped or 0) + 1\n";
  std::ofstream(dir / "script" / "\xE8\xA1\xA8.." / "in.lua") << "out = 'inside'\n";
  std::string chunk;
  luaL_loadstring(L, "out = 'precompiled'");
  lua_dump(L, appendChunk, &chunk);
  lua_pop(L, 1);
  std::ofstream(dir / "script" / "bin.lua", std::ios::binary) << chunk;
  // A damaged chunk whose header asks the undumper for a huge string.
  std::ofstream(dir / "script" / "damaged.lua", std::ios::binary) << chunk.substr(0, 12) << std::string(8, '\xff');
  FileModuleScope folder(dir.string());

  // Outside the script folder by either separator, or absolute: not run, and said so.
  for (const char* name : {"../x", "..\\x", "sub/../../x", "/x", "\\x"}) {
    root.messages.clear();
    EXPECT_EQ(host.loadScript(name, &root), nullptr) << name;
    EXPECT_NE(root.all().find("script name leaves the script folder"), std::string::npos) << name << root.all();
  }
  root.messages.clear();
  EXPECT_EQ(run("fork('../x'); ok, err = pcall(require, '..\\\\x'); out = tostring(ok) .. ' ' .. err"),
            "false script name leaves the script folder: ..\\x");
  EXPECT_EQ(run("ok, err = pcall(dofile, '../x.lua'); out = tostring(ok) .. tostring(loadfile('/etc/passwd'))"),
            "falsenil");
  EXPECT_EQ(global("escaped"), "nil");
  // The CP932 trail byte 0x5C of "表" is no separator: "表..\\in" is a folder name and a file.
  EXPECT_EQ(runNamed("\x95\x5C..\\in"), "inside");

  // Precompiled chunks, whole or damaged, are refused wherever scripts load.
  root.messages.clear();
  EXPECT_EQ(host.loadScript("bin", &root), nullptr);
  EXPECT_EQ(host.loadScript("damaged", &root), nullptr);
  EXPECT_EQ(root.all(),
            "script/bin.lua: precompiled chunk refused; scripts are loaded as text only\n"
            "script/damaged.lua: precompiled chunk refused; scripts are loaded as text only\n");
  root.messages.clear();
  EXPECT_EQ(run("local f, err = loadstring(string.dump(function() end), 'dumped')\n"
                "local g = load\n"
                "local ok = pcall(require, 'bin')\n"
                "local _, unnamed = loadstring(string.dump(function() end))\n"
                "assert(unnamed == 'loadstring: precompiled chunk refused; scripts are loaded as text only')\n"
                "out = tostring(f) .. ' ' .. err .. ' ' .. tostring(g) .. ' ' .. tostring(ok) .. ' ' .. "
                "loadstring('return 5')()"),
            "nil dumped: precompiled chunk refused; scripts are loaded as text only nil false 5");
  EXPECT_EQ(root.all(), "");


  std::filesystem::remove_all(dir);
}

TEST_F(VNLuaTest, MethodCallsConvertArgumentsAndResults) {
  EXPECT_EQ(run("out = probe.add(2, 3.9)"), "5");
  EXPECT_EQ(run("local a = probe.add(1, 1); out = tostring(probe.nothing())"), "nil");
  // Only strings and numbers have a text; every other value gives the default, never null.
  EXPECT_EQ(run("out = probe.describe(12, 'x', true, nil, {}, probe, print)"),
            "2:12/12|3:x/x|1:null/default|0:null/default|0:null/default|4:null/default|0:null/default|2");
  EXPECT_EQ(run("out = probe.describe(1.5)"), "2:1.5/1.5|2");
  // Integers: truncated toward zero, saturated, booleans 0/1, nil the default, non-numbers 0.
  const struct {
    const char* arg;
    const char* expected;
  } ints[] = {{"3.9", "3"}, {"-3.9", "-3"}, {"1e20", "2147483647"}, {"-1e20", "-2147483648"}, {"true", "1"},
              {"false", "0"}, {"nil", "-5"}, {"'42'", "42"}, {"'abc'", "0"}, {"{}", "0"}, {"0/0", "0"}};
  for (const auto& row : ints) {
    EXPECT_EQ(run(("out = probe.intArg(" + std::string(row.arg) + ");").c_str()), row.expected) << row.arg;
  }
  // Lua truth: 0 is true, nil gives the default.
  EXPECT_EQ(run("out = tostring(probe.boolArg(0)) .. tostring(probe.boolArg(false)) .. tostring(probe.boolArg())"),
            "truefalsetrue");
  EXPECT_EQ(run("local p = probe.self(); out = p.add(4, 4)"), "8");
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, PropertiesAndUnknownNamesAreReportedWithoutACrash) {
  EXPECT_EQ(run("out = probe.color"), "prop:color");
  EXPECT_EQ(run("probe.size = 12; out = 1"), "1");
  EXPECT_EQ(probe->lastSet, "size=12");
  EXPECT_EQ(run("out = tostring(probe.missing)"), "nil");
  // An unknown method is a property read that gives nil; calling it is a script error.
  VNLua* thread = start("local a = 1\nprobe.missing(1, 2)\nout = 'not reached'");
  pass();
  EXPECT_TRUE(thread->isEnded());
  thread->release();
  EXPECT_NE(root.all().find("[string \"script\"]:2: attempt to call field 'missing' (a nil value)"),
            std::string::npos)
      << root.all();
  EXPECT_EQ(global("out"), "nil");
  // A method closure called from a coroutine of the script's own does nothing.
  EXPECT_EQ(run("local f = probe.add; local co = coroutine.create(function() return f(1, 2) end); "
                "local ok, v = coroutine.resume(co); out = tostring(ok) .. tostring(v) .. tostring(probe.color)"),
            "truenilprop:color");
}

TEST_F(VNLuaTest, ErrorsCarryTheScriptLineAndGoUpTheParentChain) {
  VNLua* thread = start("x = 1\n\nerror('boom')");
  pass();
  EXPECT_TRUE(thread->isEnded());
  EXPECT_EQ(thread->resultKind(), IScriptThread::RESULT_NONE);
  thread->release();
  ASSERT_EQ(root.messages.size(), 1u);
  EXPECT_EQ(root.messages[0], "[string \"script\"]:3: boom");

  root.messages.clear();
  EXPECT_EQ(host.loadScript("x = = 1;", &root), nullptr);
  ASSERT_EQ(root.messages.size(), 1u);
  EXPECT_NE(root.messages[0].find("[string \"script\"]:1:"), std::string::npos);

  // A child of para reports through its parent thread to the root.
  root.messages.clear();
  EXPECT_EQ(run("para(function() local y = nil; y.z = 1 end); out = 'after'"), "after");
  ASSERT_EQ(root.messages.size(), 1u);
  EXPECT_NE(root.messages[0].find("[string \"script\"]:1: attempt to index local 'y'"), std::string::npos);

  // Synchronous calls mark their errors.
  root.messages.clear();
  auto* sync = new VNLua(&host, &root);
  ASSERT_TRUE(sync->loadString("error('sync', 0)"));
  sync->callSync();
  EXPECT_EQ(root.all(), "error:sync\n");
  sync->release();
}

TEST_F(VNLuaTest, AWaitingCallYieldsAndResumesWithItsResult) {
  VNLua* thread = start("stage = 1\nlocal v = probe.hold()\nstage = v\nlocal w = probe.wait(100)\nstage = 'done'");
  pass();
  EXPECT_EQ(global("stage"), "1");
  EXPECT_TRUE(thread->isWaiting());
  pass(500);
  EXPECT_EQ(global("stage"), "1");  // no timeout on hold
  probe->wakeWaiters();
  pass();
  EXPECT_EQ(global("stage"), "7");  // the call's result came back after the wake-up
  pass(60);
  EXPECT_EQ(global("stage"), "7");
  pass(40);
  EXPECT_EQ(global("stage"), "done");
  EXPECT_TRUE(thread->isEnded());
  thread->release();
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, AThreadEndedWhileWaitingNeverResumes) {
  VNLua* thread = start("probe.hold()\nout = 'resumed'");
  pass();
  ASSERT_TRUE(thread->isWaiting());
  thread->stop();
  EXPECT_FALSE(probe->hasWaiters());
  pass();
  EXPECT_TRUE(running.empty());
  probe->wakeWaiters();
  pass();
  EXPECT_EQ(global("out"), "nil");
  thread->release();  // the suspended coroutine goes with the thread

  // A thread that stops itself from a method call ends there.
  EXPECT_EQ(run("out = 'a'; probe.stopCaller(); out = 'b'"), "a");
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, ForkAndDelayStartThreadsWithArguments) {
  EXPECT_EQ(run("local t = fork(function(a, b) probe.hold(); out2 = a + b end, 1, 2)\n"
                "out = tostring(t.isEnd())"),
            "false");
  EXPECT_EQ(global("out2"), "nil");
  probe->wakeWaiters();
  pass();
  EXPECT_EQ(global("out2"), "3");

  VNLua* thread = start("function later(x) out3 = x end\nt = delay(500, 'later', 'hi')\nprobe.hold()\nout = tostring(t.isEnd())");
  pass();
  pass(300);
  EXPECT_EQ(global("out3"), "nil");
  pass(200);
  pass();
  EXPECT_EQ(global("out3"), "hi");
  probe->wakeWaiters();
  pass();
  EXPECT_EQ(global("out"), "true");
  thread->release();
  // A name that does not load gives nothing.
  EXPECT_EQ(run("out = select('#', fork('nosuchscript'))"), "0");
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, ParaContinuesAfterTheFirstChildAndStopsTheOthers) {
  VNLua* thread = start("para(function() probe.wait(100); log = (log or '') .. 'f' end,\n"
                        "     function() probe.hold(); log = (log or '') .. 'g' end, 5)\n"
                        "log = log .. 'caller'");
  pass();
  EXPECT_TRUE(thread->isWaiting());
  pass(100);
  pass();
  EXPECT_EQ(global("log"), "fcaller");
  EXPECT_FALSE(probe->hasWaiters());  // g was stopped
  probe->wakeWaiters();
  pass();
  EXPECT_EQ(global("log"), "fcaller");
  EXPECT_TRUE(thread->isEnded());
  thread->release();
  EXPECT_TRUE(running.empty());

  // Stopping the caller stops its children: they report through it and cannot outlive it.
  thread = start("para(function() probe.hold() end, function() probe.hold() end)\nout = 'not reached'");
  pass();
  ASSERT_EQ(running.size(), 3u);
  thread->stop();
  thread->release();
  pass();
  EXPECT_TRUE(running.empty());
  EXPECT_FALSE(probe->hasWaiters());

  // A thread with nothing loaded just ends.
  auto* empty = new VNLua(&host, &root);
  empty->start();
  empty->release();
  pass();
  EXPECT_TRUE(running.empty());
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, ExecReplacesTheCallerAndKeepsTheExclusivePlace) {
  VNLua* thread = start("function nextScene(v) probe.hold(); out = v end\nexec('nextScene', 'x')\nout = 'not reached'");
  exclusive = thread;
  pass();
  EXPECT_TRUE(thread->isEnded());
  ASSERT_NE(exclusive, nullptr);
  EXPECT_NE(exclusive, thread);
  probe->wakeWaiters();
  pass();
  EXPECT_EQ(global("out"), "x");
  EXPECT_EQ(exclusive, nullptr);
  thread->release();
  // Neither a function nor a name: the caller just stops. A synchronous call cannot yield, so it
  // ends there, without a result.
  EXPECT_EQ(run("out = 'a'; exec(5); out = 'b'"), "a");
  auto* sync = new VNLua(&host, &root);
  ASSERT_TRUE(sync->loadString("out = 'a'; exec(5); out = 'b'; return 3"));
  sync->callSync();
  EXPECT_TRUE(sync->isEnded());
  EXPECT_EQ(sync->resultKind(), IScriptThread::RESULT_NONE);
  EXPECT_EQ(global("out"), "a");
  sync->release();
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, AThreadThatNeverWaitsIsStoppedAndTheOthersGoOn) {
  host.setRunLimit(60);
  const char* loops[] = {
      "while true do end",
      // A pcall cannot keep the loop alive: past the limit the error comes back outside it.
      "while true do pcall(function() while true do end end) end",
      "local co = coroutine.wrap(function() while true do end end)\nwhile true do pcall(co) end",
      // Quick calls into the engine do not reset the count.
      "local n = 0\nwhile true do n = probe.add(n, 1) end",
  };
  for (const char* loop : loops) {
    root.messages.clear();
    VNLua* thread = start((std::string(loop) + "\n").c_str());
    ASSERT_NE(thread, nullptr) << loop;
    pass();
    EXPECT_TRUE(thread->isEnded()) << loop;
    thread->release();
    ASSERT_FALSE(root.messages.empty()) << loop;
    EXPECT_NE(root.messages.back().find("script ran for 60 ms without waiting and was stopped"), std::string::npos)
        << loop << ": " << root.all();
    EXPECT_EQ(run("out = 'next'"), "next") << loop;
  }
  // A synchronous call (an input handler) is stopped the same way and reports as its errors do.
  root.messages.clear();
  auto* sync = new VNLua(&host, &root);
  ASSERT_TRUE(sync->loadString("while true do end"));
  sync->callSync();
  sync->release();
  ASSERT_EQ(root.messages.size(), 1u);
  EXPECT_EQ(root.messages[0].rfind("error:", 0), 0u) << root.all();
  EXPECT_NE(root.messages[0].find("without waiting"), std::string::npos) << root.all();
}

TEST_F(VNLuaTest, ThreadsThatWaitOrCallSlowMethodsAreNotStopped) {
  host.setRunLimit(60);
  // Five steps of 30 ms each: 150 ms in all, but never 60 ms without waiting.
  VNLua* thread = start("for i = 1, 5 do\n"
                        "  local t = probe.now()\n"
                        "  while probe.now() - t < 30 do end\n"
                        "  probe.wait(1)\n"
                        "end\n"
                        "out = 'waited'");
  for (int i = 0; i < 20 && !thread->isEnded(); ++i) pass(1);
  EXPECT_TRUE(thread->isEnded());
  thread->release();
  EXPECT_EQ(global("out"), "waited");
  // One call into C that takes longer than the limit and returns.
  EXPECT_EQ(run("probe.slow(200); local n = 0; for i = 1, 100000 do n = n + 1 end; out = n"), "100000");
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, ReturnValuesBecomeTheThreadResult) {
  const struct {
    const char* script;
    int kind;
    int value;
  } rows[] = {{"return true;", IScriptThread::RESULT_INT, 1}, {"return false;", IScriptThread::RESULT_INT, 0},
              {"return 3.7;", IScriptThread::RESULT_INT, 3},  {"return nil;", IScriptThread::RESULT_NONE, 0},
              {"x = 1;", IScriptThread::RESULT_NONE, 0},     {"return '12';", IScriptThread::RESULT_STRING, 12},
              {"return {};", IScriptThread::RESULT_NONE, 0},  {"return probe;", IScriptThread::RESULT_OBJECT, 0}};
  for (const auto& row : rows) {
    VNLua* thread = start(row.script);
    pass();
    EXPECT_EQ(thread->resultKind(), row.kind) << row.script;
    EXPECT_EQ(thread->resultInt(), row.value) << row.script;
    thread->release();
  }
}

TEST_F(VNLuaTest, QueryHandlesReadAndBindThroughTheStatement) {
  EXPECT_EQ(run("local q = probe.query('select name, value from t order by name')\n"
                "out = ''\n"
                "while q.next() do out = out .. q.get(0) .. '=' .. tostring(q.getInt('value')) .. "
                "tostring(q.getBoolean(1)) .. tostring(q.get(1)) .. ';' end\n"
                "q.nosuch(1)"),
            "a=1true1;b=nilnilnil;");
  EXPECT_EQ(run("local q = probe.query()\n"
                "local opened = q.open('insert into t values (?, ?)')\n"
                "q.bind('c'); q.bind(3.5); local e1 = q.exec()\n"
                "q.reset(); q.bind(true, 2); q.bind('d', 1); local e2 = q.exec()\n"
                "q.close()\n"
                "local r = probe.query('select sum(value), count(*) from t')\n"
                "r.next(); out = tostring(opened) .. tostring(e1) .. tostring(e2) .. r.getInt(0) .. r.getInt(1) .. "
                "tostring(q.open())"),
            "truetruetrue54false");
  EXPECT_EQ(root.all(), "");
}

TEST_F(VNLuaTest, DroppedHandlesReleaseTheirObjectsAtHousekeeping) {
  lua_gc(L, LUA_GCSTOP, 0);  // only the forced collection may finalise here
  auto* object = new Probe(nullptr, nullptr);
  host.setGlobalObject("temp", object);
  object->release();
  EXPECT_EQ(host.getGlobalObject("temp"), object);
  EXPECT_EQ(run("local keep = temp; temp = nil; out = 1"), "1");
  EXPECT_EQ(host.getGlobalObject("temp"), nullptr);
  EXPECT_EQ(Probe::destroyed, 0);
  // A dropped handler reference forces the collection; the release follows in the same housekeeping.
  host.releaseScriptHandler(1);
  host.collectScriptGarbage();
  EXPECT_EQ(Probe::destroyed, 1);
  host.reconfigAll();
  EXPECT_EQ(probe->reconfigs, 1);
}

TEST_F(VNLuaTest, EventHandlersAreStoredAndLoadedByReference) {
  // The handler comes in as argument 1 of a call, as an addScript method receives it.
  auto* carrier = new VNLua(&host, &root);
  ASSERT_TRUE(carrier->loadString("return 0"));
  lua_State* co = carrier->co();
  lua_settop(co, 0);
  lua_pushnumber(co, 1);
  lua_pushstring(co, "not a handler");
  EXPECT_EQ(host.storeScriptHandler(carrier), 0);
  lua_settop(co, 0);
  luaL_dostring(co, "return 1, function(a) out = 'plain' .. a end");
  EXPECT_EQ(host.storeScriptHandler(carrier), 1);
  lua_settop(co, 0);
  luaL_dostring(co, "return 1, { [5] = function(a) out = 'keyed' .. a end }");
  EXPECT_EQ(host.storeScriptHandler(carrier), 2);
  lua_settop(co, 0);
  carrier->release();

  auto* handler = new VNLua(&host, &root);
  ASSERT_TRUE(handler->loadEventHandler(1, 0));
  handler->pushInt(3);
  handler->callSync();
  EXPECT_EQ(global("out"), "plain3");
  handler->release();
  handler = new VNLua(&host, &root);
  EXPECT_FALSE(handler->loadEventHandler(2, 6));
  EXPECT_EQ(lua_gettop(handler->co()), 0);
  ASSERT_TRUE(handler->loadEventHandler(2, 5));
  handler->pushString("x");
  handler->callSync();
  EXPECT_EQ(global("out"), "keyedx");
  handler->release();
  host.releaseScriptHandler(1);
  host.collectScriptGarbage();
  handler = new VNLua(&host, &root);
  EXPECT_FALSE(handler->loadEventHandler(1, 0));
  handler->release();
  EXPECT_EQ(root.all(), "");
}

}  // namespace

namespace {

class VNLuaEngineTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    vnRegisterAllTypes();
  }
  std::string global(VNEngine& engine, const char* name) { return scriptGlobal(engine, name); }
  // Runs inline script text to its end and answers the global "r".
  std::string answer(VNEngine& engine, const std::string& code) {
    lua_State* L = engine.scripting()->lua();
    lua_pushnil(L);
    lua_setglobal(L, "r");
    EXPECT_TRUE(engine.runScript((code + "\n").c_str(), nullptr, false)) << code;
    tick(engine, 0);
    return global(engine, "r");
  }
};

// An object with script handlers, as every layer and widget has; type "HandlerTarget".
class HandlerTarget : public VNEventSystem {
 public:
  HandlerTarget(VNEngine* engine, IScriptThread*) : VNEventSystem(engine) {}
  const char* typeName() const override { return "HandlerTarget"; }
};

// Choice conditions and the like are evalScript texts: their strings arrive whole too.
TEST_F(VNLuaEngineTest, EvalScriptTextKeepsDoubleByteCharactersWhole) {
  VNEngine engine(game_);
  for (const auto& c : kTrailBackslashCharacters) {
    const std::string x = c.bytes;
    EXPECT_EQ(engine.evalScript(("local v = \"" + x + "/a.txt\"; return #v == 8 and v == '" + x + "' .. '/a.txt'").c_str()), 1)
        << c.name;
  }
}

InputEvent inputOf(int type, int param) {
  InputEvent event;
  event.type = type;
  event.param = param;
  return event;
}

// Handlers and evalScript run synchronously: a para there cannot wait, and its children outlive
// the call; exec there ends the call at once.
TEST_F(VNLuaEngineTest, ParaAndExecInHandlersAndEvalScriptEndCleanly) {
  vnRegisterTypeOnce<RegistTypeFactory<HandlerTarget>>("HandlerTarget");
  VNEngine engine(game_);
  LogCapture messages;
  answer(engine,
         "log = ''; target = engine.createObject('HandlerTarget')\n"
         "function one() para(function() log = log .. 'child;' end); log = log .. 'caller;' end\n"
         "function several() para(function() log = log .. 'first;' end, function() log = log .. 'second;' end) end\n"
         "function replace() exec(function() log = log .. 'new;' end); log = log .. 'rest;' end\n"
         "target.addScript(KEY_RETURN, one); target.addScript(KEY_ESCAPE, several); target.addScript(KEY_SPACE, replace)\n"
         "target.addEventScript(MOUSE_PRESS, function(b) if b == MOUSE_LEFT then one() else several() end end)");
  VNObject* target = engine.scripting()->getGlobalObject("target");
  ASSERT_NE(target, nullptr);
  static_cast<VNTestDisplay*>(engine.display())->setRoot(target);
  struct Case {
    const char* name;
    InputEvent event;     // routed to the target's handlers, unless eval is given
    const char* eval;     // else evalScript of this
    int result;           // evalScript's answer
    const char* log;
  };
  const Case cases[] = {
      {"key handler, one function", inputOf(KEY_RELEASE, KEY_RETURN), nullptr, 0, "caller;child;"},
      {"key handler, several", inputOf(KEY_RELEASE, KEY_ESCAPE), nullptr, 0, "first;"},
      {"event handler, one function", inputOf(MOUSE_PRESS, MOUSE_LEFT), nullptr, 0, "caller;child;"},
      {"event handler, several", inputOf(MOUSE_PRESS, MOUSE_RIGHT), nullptr, 0, "first;"},
      {"evalScript, one function", {}, "one(); return 2", 2, "caller;child;"},
      {"evalScript, several", {}, "several(); return 3", 3, "first;"},
      {"key handler, exec", inputOf(KEY_RELEASE, KEY_SPACE), nullptr, 0, "new;"},
      {"evalScript, exec", {}, "exec(function() log = log .. 'new;' end); return 5", 0, "new;"},
      {"evalScript, exec of nothing", {}, "exec(5); log = log .. 'rest;'; return 5", 0, ""},
      {"evalScript, exec in a pcall", {},
       "pcall(exec, function() log = log .. 'new;' end); log = log .. 'rest;'; return 5", 0, "new;"},
      {"evalScript, exec in a nested call", {},
       "pcall(function() pcall(replace) end); log = log .. 'rest;'; return 5", 0, "new;"},
  };
  for (const Case& c : cases) {
    if (c.eval) {
      EXPECT_EQ(engine.evalScript(c.eval), c.result) << c.name;
    } else {
      engine.handleInput(c.event);
    }
    for (int i = 0; i < 3; ++i) tick(engine, 0);
    EXPECT_EQ(global(engine, "log"), c.log) << c.name;
    EXPECT_TRUE(engine.running().empty()) << c.name;
    answer(engine, "log = ''");
  }
  EXPECT_EQ(messages.text(), "");
  EXPECT_EQ(engine.evalScript("local n = 0; for i = 1, 5000 do n = n + 1 end; return n"), 5000);
  static_cast<VNTestDisplay*>(engine.display())->setRoot(nullptr);
}

// A game is not trusted with the player's files: its scripts load only from the game folder and
// its archives, whatever link, search root or spelling leads elsewhere.
TEST_F(VNLuaEngineTest, ScriptFilesLoadOnlyFromTheGame) {
  const std::string outside = (dir_ / "outside").string() + "/";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(dir_ / "script");
  std::ofstream(outside + "id_rsa") << "SECRETKEY material\n";
  std::ofstream(outside + "x.lua") << "leaked = 'outside'\n";
  std::ofstream((dir_ / "script" / "above.lua").string()) << "leaked = 'above'\n";
  std::filesystem::create_directories(game_ + "script");
  std::ofstream(game_ + "script/packed.lua") << "return 'packed'\n";
  const std::string pack = "timeout 60 python3 '" + std::string(VN_SOURCE_DIR) + "/scripts/axrpack' '" + game_ + "script'";
  ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
  std::filesystem::remove(game_ + "script/packed.lua");
  std::ofstream(game_ + "script/plain.lua") << "return 'plain'\n";
  std::filesystem::create_symlink(outside + "id_rsa", game_ + "script/key.lua");
  std::filesystem::create_symlink(outside, game_ + "script/linked");
  useGameFolder();
  ASSERT_EQ(qelFileSystemRegister(&qelArchiveFileSystem, nullptr), 0);
  // The search roots of a game without an update folder: the game folder, then the one above it.
  ASSERT_EQ(qelFileAddSearchPath(&vnSearchRoots, ".."), 0);
  ASSERT_EQ(qelFileAddSearchPath(&vnSearchRoots, ""), 0);
  VNEngine engine(game_);

  struct Case {
    std::string path;   // for loadfile and dofile
    std::string name;   // for require and scripts by name
    bool refusedLine;   // the name itself leaves the game: a log line says so
  };
  const Case hostile[] = {
      {"script/key.lua", "key", false},                  // a link out
      {"script/linked/x.lua", "linked/x", false},        // a link to a folder out
      {"script/above.lua", "above", false},              // only in the folder above, by its search root
      {outside + "x.lua", outside + "x", true},          // absolute
      {"../outside/x.lua", "../../outside/x", true},     // climbing
      {"script/../../script/above.lua", "../../script/above", true},
  };
  for (const Case& c : hostile) {
    LogCapture log;
    EXPECT_EQ(answer(engine, "local f, err = loadfile('" + c.path + "'); r = tostring(f) .. ' ' .. err"),
              "nil cannot open " + c.path);
    EXPECT_EQ(answer(engine, "local ok, err = pcall(dofile, '" + c.path + "'); r = tostring(ok) .. ' ' .. err"),
              "false cannot open " + c.path);
    const std::string required = answer(engine, "local ok, err = pcall(require, '" + c.name + "'); r = tostring(ok) .. ' ' .. err");
    EXPECT_TRUE(required == "false could not load package `" + c.name + "'" ||
                required == "false script name leaves the script folder: " + c.name)
        << required;
    EXPECT_EQ(answer(engine, "r = select('#', fork('" + c.name + "'))"), "0") << c.name;
    EXPECT_EQ(global(engine, "leaked"), "nil") << c.path;
    EXPECT_EQ(log.text().find("SECRETKEY"), std::string::npos) << log.text();
    if (c.refusedLine) {
      EXPECT_NE(log.text().find("loadfile " + c.path + ": outside the user and game folders; refused"), std::string::npos)
          << log.text();
    }
  }
  // Inside the game, from its folder or its archive, every loader finds the script.
  for (const char* name : {"plain", "packed"}) {
    const std::string path = std::string("script/") + name + ".lua";
    EXPECT_EQ(answer(engine, "r = loadfile('" + path + "')() .. dofile('" + path + "') .. require('" + name + "')"),
              std::string(name) + name + name);
    EXPECT_EQ(answer(engine, "r = fork('" + std::string(name) + "').isEnd() and 'ran' or 'runs'"), "runs") << name;
  }
  EXPECT_EQ(answer(engine, "r = loadfile(engine.getBasePath() .. 'script/plain.lua')()"), "plain");
}

TEST_F(VNLuaEngineTest, EngineScriptsSeeTheGlobalsQueryTheSystemDbAndWaitOnTheClock) {
  writeSystemDb("insert into VariableTable values ('width', 640);");
  VNEngine engine(game_);
  ASSERT_TRUE(engine.runScript("local a = ...\n"
                               "result = tostring(display ~= nil) .. tostring(sound ~= nil) .. a\n"
                               "local q = engine.getResultSet('select value from VariableTable where name = ?')\n"
                               "q.bind('width'); q.next(); result = result .. q.getInt(0)\n"
                               "delay(100, function() end).wait()\n"
                               "result = result .. ' waited'\n"
                               "function finish() engine.exit() end\n"
                               "exec('finish')",
                               "arg", true));
  tick(engine, 0);
  EXPECT_EQ(global(engine, "result"), "truetruearg640");
  ASSERT_NE(engine.exclusiveThread(), nullptr);
  tick(engine, 60);
  tick(engine, 60);
  EXPECT_EQ(global(engine, "result"), "truetruearg640 waited");
  EXPECT_TRUE(engine.quitRequested());
  tick(engine);
  EXPECT_TRUE(engine.running().empty());
  EXPECT_TRUE(engine.exiting());
}

TEST_F(VNLuaEngineTest, ARunawayScriptIsLoggedAndStoppedAndTheEngineGoesOn) {
  VNEngine engine(game_);
  engine.scripting()->setRunLimit(50);
  LogCapture log;
  ASSERT_TRUE(engine.runScript("while true do end\n", nullptr, true));
  tick(engine);
  EXPECT_TRUE(engine.running().empty());
  EXPECT_EQ(engine.exclusiveThread(), nullptr);
  EXPECT_NE(log.text().find("script ran for 50 ms without waiting and was stopped\r\n"), std::string::npos)
      << log.text();
  ASSERT_TRUE(engine.runScript("after = 1;", nullptr, true));
  tick(engine);
  EXPECT_EQ(global(engine, "after"), "1");
}

TEST_F(VNLuaEngineTest, ExecHandsTheExclusivePlaceToTheNewThread) {
  VNEngine engine(game_);
  ASSERT_TRUE(engine.runScript("function hold() delay(1000, function() end).wait() end\n"
                               "exec(hold)",
                               nullptr, true));
  VNObject* first = engine.exclusiveThread();
  tick(engine, 0);
  ASSERT_NE(engine.exclusiveThread(), nullptr);
  EXPECT_NE(engine.exclusiveThread(), first);
  EXPECT_TRUE(engine.runScript("x = 1;", nullptr, true));  // refused while the place is taken
  EXPECT_EQ(global(engine, "x"), "nil");
}

}  // namespace
