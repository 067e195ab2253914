// The script methods of "Environment": a Lua test game drives the stage through them, and the
// update rows set by setUpdateDefault are checked exactly.
#include <gtest/gtest.h>

#include <string>

#include "presentation/layer/VNLayer.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

constexpr uint32_t kDay = 0xC03020;
constexpr uint32_t kEvening = 0x2040C0;

class RowStage : public VNEnvironment {
 public:
  using VNEnvironment::VNEnvironment;
  int effect(int t) const { return updateEffect_[t]; }
  int time(int t) const { return updateTime_[t]; }
  int count(int t) const { return updateCount_[t]; }
  int param(int t, int i) const { return updateParams_[t][i]; }
};

class EnvironmentMethodsTest : public EnvironmentFixture {
 protected:
  void openGame() {
    writePicture("bg_school_d", 800, 600, kDay);
    writePicture("bg_school_e", 800, 600, kEvening);
    writeStageDb();
    open();
  }
  void lua(const std::string& code) {
    ASSERT_TRUE(engine_->runScript((code + "\n").c_str(), nullptr, false));
    tick(*engine_, 0);
  }
  std::string global(const char* name) { return scriptGlobal(*engine_, name); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tick(*engine_, 34);
  }
};

TEST_F(EnvironmentMethodsTest, ALuaGameDrivesTheStage) {
  openGame();
  LogCapture log;
  lua("e = engine.createObject('Environment', 'narrator')\n"
      "e.setStage('school'); e.change()\n"
      "n1 = e.getStageName(); f1 = e.getNewStageFilename('bg_school'); f2 = e.getNewStageFilename('bg_none')");
  frames(1);
  EXPECT_EQ(shown(400, 300), kDay);
  EXPECT_EQ(global("n1"), "school");
  EXPECT_EQ(global("f1"), "bg_school_d");
  EXPECT_EQ(global("f2"), "");

  lua("e.setTime('midnight')");
  EXPECT_NE(log.taken().find("不明な時間指定: midnight"), std::string::npos);
  lua("e.setTime('evening'); e.change()");
  frames(1);
  EXPECT_EQ(shown(400, 300), kEvening);

  // Layers by name, and their messages.
  lua("e.createLayer('c1', 'cloud'); e.createLayer('c2', 'cloud'); l1 = e.getLayerNames()\n"
      "e.createLayer('c3', 'nosuchrow'); e.destroyLayer('c1'); e.destroyLayer('c9'); l2 = e.getLayerNames()");
  EXPECT_EQ(global("l1"), "c1,c2");
  EXPECT_EQ(global("l2"), "c2");
  const std::string messages = log.taken();
  EXPECT_NE(messages.find("レイヤ c3 の生成に失敗しました"), std::string::npos);
  EXPECT_NE(messages.find("レイヤ c9 は存在しません"), std::string::npos);
  lua("e.clearLayer(); l3 = e.getLayerNames(); c = e.getCharNames(); mika = e.getCharacter('mika')\n"
      "none = e.getObject('nobody'); isNone = tostring(none == nil)");
  EXPECT_EQ(global("l3"), "");
  EXPECT_EQ(global("isNone"), "true");

  // A stage that is no row is a file name; its stage name is that name and it has no background.
  lua("e.setStage('bg_school_e'); e.change(); n2 = e.getStageName()");
  EXPECT_EQ(global("n2"), "bg_school_e");
  frames(1);
  EXPECT_EQ(shown(400, 300), 0x000000u);
  // No argument resets the stage; the Japanese name of getStageName.
  lua(std::string("e.setStage(); n3 = e['") + "消去" + "']()");
  EXPECT_EQ(global("n3"), "");
  lua("mika = nil; none = nil; e = nil; collectgarbage()");
}

// Method-code calls of names that are no method: a time, then a stage, then an env layer; no name
// is reported; an unknown name does nothing.
TEST_F(EnvironmentMethodsTest, NamesThatAreNoMethodPickWhatTheyName) {
  openGame();
  ScriptArgs args({ScriptArgs::s("Environment"), ScriptArgs::s("narrator")});
  auto* env = new RowStage(engine_.get(), &args);
  auto byName = [&](const char* name) {
    StageCaller caller(name ? std::vector<ScriptArgs::Arg>{ScriptArgs::s(name)} : std::vector<ScriptArgs::Arg>{});
    env->invoke(&caller, 99999);
    return caller.messages;
  };
  EXPECT_TRUE(byName("school").empty());
  std::string stage;
  env->getStageName(&stage);
  EXPECT_EQ(stage, "school");
  byName("evening");
  env->change(nullptr, false, false, true);
  frames(1);
  EXPECT_EQ(shown(400, 300), kEvening);
  byName("moon");
  std::string layers;
  env->getLayerNames(&layers);
  EXPECT_EQ(layers, "moon");
  EXPECT_TRUE(byName("nothing_at_all").empty());
  const Log none = byName(nullptr);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], "指定がありません");
  env->release();
}

// setUpdateDefault: fewer than two arguments or a type outside the rows change nothing; two give
// no parameters (count 0), not a count of -1.
TEST_F(EnvironmentMethodsTest, UpdateDefaultsAreSetExactly) {
  openGame();
  ScriptArgs args({ScriptArgs::s("Environment"), ScriptArgs::s("narrator")});
  auto* env = new RowStage(engine_.get(), &args);
  const int id = env->methodIdOf("setUpdateDefault");
  ASSERT_EQ(id, env->methodIdOf("更新設定"));
  using A = ScriptArgs;
  auto set = [&](std::vector<A::Arg> a) {
    StageCaller caller(std::move(a));
    env->invoke(&caller, id);
  };
  const int before = env->effect(4);
  set({A::i(4)});
  EXPECT_EQ(env->effect(4), before);
  set({A::i(8), A::i(3)});
  set({A::i(-1), A::i(3)});
  set({A::i(4), A::i(1)});
  EXPECT_EQ(env->effect(4), 1);
  EXPECT_EQ(env->time(4), -1);
  EXPECT_EQ(env->count(4), 0);
  set({A::i(7), A::i(2), A::i(300), A::i(5), A::i(6)});
  EXPECT_EQ(env->effect(7), 2);
  EXPECT_EQ(env->time(7), 300);
  ASSERT_EQ(env->count(7), 2);
  EXPECT_EQ(env->param(7, 0), 5);
  EXPECT_EQ(env->param(7, 1), 6);
  env->release();
}

// The camera by its script names: the calling thread waits on the camera's move.
TEST_F(EnvironmentMethodsTest, TheCameraWaitHoldsTheCallingThread) {
  openGame();
  ScriptArgs args({ScriptArgs::s("Environment"), ScriptArgs::s("narrator")});
  auto* env = new RowStage(engine_.get(), &args);
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(nullptr, false, false, true);
  frames(1);
  auto* thread = new EngineThread(engine_.get(), "scene");
  using A = ScriptArgs;
  auto call = [&](const char* method, std::vector<A::Arg> a, bool skipping = false) {
    StageCaller caller(std::move(a), thread);
    caller.skipping = skipping;
    const int id = env->methodIdOf(method);
    ASSERT_GE(id, 0) << method;
    env->invoke(&caller, id);
  };
  int x0 = 0, y0 = 0;
  env->backgroundLayer()->getOffset(&x0, &y0);
  call("カメラ", {A::i(100), A::i(0), A::i(340)});
  call("waitCamera", {});
  EXPECT_TRUE(thread->isWaiting());
  frames(12);
  EXPECT_FALSE(thread->isWaiting());
  int x1 = 0, y1 = 0;
  env->backgroundLayer()->getOffset(&x1, &y1);
  EXPECT_NE(x1, x0);
  EXPECT_EQ(y1, y0);

  thread->release();
  env->release();
}

}  // namespace
