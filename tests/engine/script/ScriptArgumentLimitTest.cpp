// Calls that hand many values to a new script thread: every one arrives, or, past what a Lua stack
// can hold, the call is refused with a message and the engine goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bridge/IDispatchObject.h"
#include "engine/core/VNEngine.h"
#include "engine/object/VNTypeRegistry.h"
#include "engine/script/VNLua.h"
#include "platform/util/QelCp932.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

// got(...) records how many values it was given and their sum; the thread then stays a while,
// so exec's replacement is still running when the test looks.
constexpr const char* kReceiver =
    "function got(...)\n"
    "  local sum = 0\n"
    "  for i = 1, select('#', ...) do sum = sum + select(i, ...) end\n"
    "  count, total = select('#', ...), sum\n"
    "end\n"
    "function numbers(n) local t = {} for i = 1, n do t[i] = i end return t end\n";

class ScriptArgumentLimitTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    vnRegisterAllTypes();
  }
  std::string global(VNEngine& engine, const char* name) { return scriptGlobal(engine, name); }
  void runUntilIdle(VNEngine& engine) {
    for (int i = 0; i < 6; ++i) tick(engine, 100);
  }
  // Whether got(...) saw 1..200, or never ran; then the engine still runs a new script.
  void expectReceivedAndEngineGoesOn(VNEngine& engine, bool received) {
    EXPECT_EQ(global(engine, "count"), received ? "200" : "nil");
    if (received) EXPECT_EQ(global(engine, "total"), "20100");
    ASSERT_TRUE(engine.runScript("after = 1;", nullptr, false));
    tick(engine);
    EXPECT_EQ(global(engine, "after"), "1");
  }
};

// The Lua globals and the engine's start methods, each with its values after the name.
struct Caller {
  const char* name;
  const char* call;  // %s is the argument list
};
const Caller kCallers[] = {
    {"fork", "fork(got, %s)"},
    {"fork by name", "fork('got', %s)"},
    {"delay", "delay(10, got, %s)"},
    {"exec", "exec(got, %s)"},
    {"engine.fork", "engine.fork('got', %s)"},
    {"engine.system", "engine.system('got', %s)"},
};

std::string callWith(const Caller& caller, const char* arguments) {
  char text[256];
  std::snprintf(text, sizeof text, caller.call, arguments);
  return text;
}

TEST_F(ScriptArgumentLimitTest, ManyArgumentsReachTheNewThreadThroughEveryStartCall) {
  for (const Caller& caller : kCallers) {
    SCOPED_TRACE(caller.name);
    VNEngine engine(game_);
    const std::string script = std::string(kReceiver) + callWith(caller, "unpack(numbers(200))") + "\n";
    ASSERT_TRUE(engine.runScript(script.c_str(), nullptr, false));
    runUntilIdle(engine);
    expectReceivedAndEngineGoesOn(engine, true);
  }
}

TEST_F(ScriptArgumentLimitTest, TooManyArgumentsAreAScriptErrorAndTheEngineGoesOn) {
  for (const Caller& caller : kCallers) {
    SCOPED_TRACE(caller.name);
    VNEngine engine(game_);
    LogCapture log;
    const std::string script = std::string(kReceiver) + callWith(caller, "unpack(numbers(10000))") + "\n";
    ASSERT_TRUE(engine.runScript(script.c_str(), nullptr, false));
    runUntilIdle(engine);
    EXPECT_NE(log.text().find("too many"), std::string::npos) << log.text();
    expectReceivedAndEngineGoesOn(engine, false);
  }
}

// A page's call through the bridge: engine.fork, engine.system and engine.exec with the script's
// name and the values after it, in the bridge's reversed order.
TEST_F(ScriptArgumentLimitTest, BridgeCallsWithManyArgumentsRunOrAreRefused) {
  for (const char* method : {"fork", "system", "exec"}) {
    for (int count : {200, 10000}) {
      SCOPED_TRACE(std::string(method) + " " + std::to_string(count));
      VNEngine engine(game_);
      LogCapture log;
      ASSERT_TRUE(engine.runScript(kReceiver, nullptr, false));
      tick(engine);
      std::vector<Variant> params;
      for (int i = count; i >= 1; --i) params.push_back(Variant::i4(i));
      params.push_back(Variant::text(u"got"));
      auto* engineObject = new IDispatchObject(&engine, nullptr);
      const std::u16string name = qelCp932ToUtf16(method);
      int32_t id = 0;
      ASSERT_EQ(engineObject->getIDsOfNames(&name, 1, &id), BRIDGE_OK);
      Variant result;
      EXPECT_EQ(engineObject->invoke(id, 0, {params.data(), static_cast<unsigned>(params.size())}, &result),
                BRIDGE_OK);
      engineObject->release();
      runUntilIdle(engine);
      if (count != 200) {
        EXPECT_NE(log.text().find("too many arguments for a script (10000)"), std::string::npos) << log.text();
      }
      expectReceivedAndEngineGoesOn(engine, count == 200);
    }
  }
}

// The pushes one value at a time (a page's call of a script by name, input handlers): a thread
// given more than its stack can hold reports it and does not run with part of them.
TEST_F(ScriptArgumentLimitTest, SingleValuePushesPastTheLimitStopTheThreadWithAMessage) {
  VNEngine engine(game_);
  ASSERT_TRUE(engine.runScript(kReceiver, nullptr, false));
  tick(engine);
  for (int count : {200, 10000}) {
    SCOPED_TRACE(count);
    ScriptArgs root;
    VNLua* thread = engine.scripting()->loadScript("got", &root);
    ASSERT_NE(thread, nullptr);
    for (int i = 1; i <= count; ++i) {
      if (i % 2) {
        thread->pushInt(i);
      } else {
        thread->pushString(std::to_string(i).c_str());
      }
    }
    thread->step();
    EXPECT_TRUE(thread->isEnded());
    thread->release();
    if (count == 200) {
      EXPECT_EQ(global(engine, "count"), "200");
      EXPECT_EQ(global(engine, "total"), "20100");
      EXPECT_TRUE(root.messages.empty());
    } else {
      EXPECT_EQ(global(engine, "count"), "200");  // unchanged: the thread never ran
      ASSERT_EQ(root.messages.size(), 1u);
      EXPECT_EQ(root.messages[0], "too many arguments for a script (10000); it does not run");
    }
  }
}

}  // namespace
