// What the stage tests share: an engine with the real display on the headless screen and the
// virtual clock, an environment whose stores a test can fill directly, and a calling thread whose
// seeking and skipping the test sets and whose messages it keeps.
#pragma once
#include <string>

#include "scenario/VNScenarioTypes.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/presentation/DisplayFixture.h"

class TestEnvironment : public VNEnvironment {
 public:
  explicit TestEnvironment(VNEngine* engine) : VNEnvironment(engine, nullptr) {}
  void addAction(const std::string& name, EnvActionRow row) {
    actionNames_[name] = static_cast<int>(actions_.size());
    actions_.push_back(row);
  }
  // Enters an object in the map, which takes over one reference.
  void adopt(const char* name, VNEnvObject* object) { objects_[name] = object; }
};

class StageCaller : public ScriptArgs {
 public:
  using ScriptArgs::ScriptArgs;
  bool isSkipping() override { return skipping; }
  bool isSeeking() override { return seeking; }
  bool skipping = false;
  bool seeking = false;
};

class StageFixture : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    vnRegisterScenarioTypes();
  }
  void TearDown() override {
    if (env_) env_->release();
    env_ = nullptr;
    DisplayFixture::TearDown();
  }
  TestEnvironment* openStage() {
    open();
    env_ = new TestEnvironment(engine_.get());
    return env_;
  }
  // An unlocked single-display-off layer at stage (x, y) and depth z.
  VNEnvLayer* envLayer(int x = 0, int y = 0, int z = 200, bool lock = false, int dispMode = 0) {
    return new VNEnvLayer(engine_.get(), env_, "nofile", 0, 100, 1, dispMode, 0, x, y, 8, z, lock);
  }
  // Calls a script method by name, as a script would; the messages it printed.
  Log call(VNObject* object, const char* method, std::vector<ScriptArgs::Arg> args = {}, bool skipping = false) {
    const int id = object->methodIdOf(method);
    EXPECT_GE(id, 0) << method;
    StageCaller caller(std::move(args));
    caller.skipping = skipping;
    if (id >= 0) object->invoke(&caller, id);
    return caller.messages;
  }

  TestEnvironment* env_ = nullptr;
};
