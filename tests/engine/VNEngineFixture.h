// What the engine and application tests share: a game folder and user folders in a fresh temporary
// folder (the XDG variables point into it), a recording display and sound system, script arguments
// of every kind, and a thread with an engine whose steps and ticks are logged.
//
// Every test of a binary runs in one process, in any order, so a fixture puts back all the
// process-wide state it changes before the next test starts: the working folder and the module
// folder (useGameFolder, or the scopes of tests/common/ProcessScopes.h), environment variables
// (setEnv), the engine's display, sound and script factories, the clock, registered file systems
// and handlers, and log sinks (LogCapture). State a test needs belongs in its fixture, never in
// what an earlier test left behind; and no test compares the address of an object that may have
// been freed with a new one, since the allocator may hand the same address out again.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/db/Database.h"
#include "engine/object/IScriptThread.h"
#include "engine/core/VNEngine.h"
#include "engine/core/VNEngineServices.h"
#include "engine/object/VNThread.h"
#include "platform/app/QelClock.h"
#include "tests/common/ProcessScopes.h"
#include "tests/engine/TestTempDir.h"
#include "tests/engine/VNTestDisplay.h"

using Log = std::vector<std::string>;

inline Log* gEngineLog = nullptr;

inline void logEntry(const std::string& entry) {
  if (gEngineLog) gEngineLog->push_back(entry);
}

class RecordingDisplay : public VNTestDisplay {
 public:
  using VNTestDisplay::VNTestDisplay;
  void update(bool, int) override { logEntry("display"); }
  void resendMouseMove() override { logEntry("resend"); }
};

class RecordingSound : public VNEngineSound {
 public:
  using VNEngineSound::VNEngineSound;
  void update(bool, bool) override { logEntry("sound"); }
};

class RecordingMenu : public IVNMenu {
 public:
  void enableItem(unsigned id) override { calls.push_back("enable " + std::to_string(id)); }
  void grayItem(unsigned id) override { calls.push_back("gray " + std::to_string(id)); }
  void checkItem(unsigned id, bool on) override { calls.push_back("check " + std::to_string(id) + (on ? " 1" : " 0")); }
  void redrawMenuBar() override { calls.push_back("redraw"); }
  Log calls;
};

// A thread of the engine: logs its ticks and steps; each step runs onStep, or else delays itself
// so that the scheduler moves on.
class EngineThread : public VNThread {
 public:
  EngineThread(VNEngine* engine, std::string name) : VNThread(engine), name_(std::move(name)) {}
  bool tick(bool skipping, bool interrupted, int elapsed) override {
    logEntry("tick " + name_);
    return VNThread::tick(skipping, interrupted, elapsed);
  }
  void step() override {
    logEntry("step " + name_);
    if (onStep) {
      onStep(this);
    } else {
      setDelay(1000);
    }
  }
  const std::string& name() const { return name_; }
  std::function<void(EngineThread*)> onStep;

 private:
  std::string name_;
};

// Script arguments: each is an int, a text or a bool; results are kept by the base.
class ScriptArgs : public IScriptThread {
 public:
  struct Arg {
    int kind;  // ARG_*
    int value;
    std::string text;
  };
  static Arg i(int v) { return {ARG_INT, v, {}}; }
  static Arg s(std::string t) { return {ARG_STRING, 0, std::move(t)}; }
  static Arg b(bool v) { return {ARG_BOOL, v ? 1 : 0, {}}; }

  explicit ScriptArgs(std::vector<Arg> args = {}, VNObject* caller = nullptr)
      : args_(std::move(args)), caller_(caller) {}
  int argCount() override { return static_cast<int>(args_.size()); }
  int argType(int n) override { return valid(n) ? args_[n].kind : ARG_NONE; }
  const char* argText(int n) override { return valid(n) && args_[n].kind == ARG_STRING ? args_[n].text.c_str() : nullptr; }
  int argInt(int n, int def) override { return valid(n) && args_[n].kind != ARG_STRING ? args_[n].value : def; }
  bool argBool(int n, bool def) override { return valid(n) && args_[n].kind != ARG_STRING ? args_[n].value != 0 : def; }
  VNObject* callerThread() override { return caller_; }
  void printMessageV(const char* format, va_list args) override {
    char text[1024];  // as long as a line of the log
    std::vsnprintf(text, sizeof text, format, args);
    messages.push_back(text);
  }
  Log messages;

 private:
  bool valid(int n) const { return n >= 0 && n < static_cast<int>(args_.size()); }
  std::vector<Arg> args_;
  VNObject* caller_;
};

class EngineFixture : public testing::Test {
 protected:
  void SetUp() override {
    envVars_.emplace();  // SetUp and TearDown may run again within one test
    dir_ = vnTestTempDir("vn_engine_");
    game_ = (dir_ / "game").string() + "/";
    std::filesystem::create_directories(game_);
    setEnv("XDG_DOCUMENTS_DIR", (dir_ / "docs").string());
    setEnv("XDG_DATA_HOME", (dir_ / "data").string());
    gEngineLog = &log_;
    vnSetDisplayFactory([](VNEngine* e, int w, int h) -> VNEngineDisplay* { return new RecordingDisplay(e, w, h); });
    vnSetSoundFactory([](VNEngine* e, int, int) -> VNEngineSound* { return new RecordingSound(e); });
    vnSetScriptLoader(nullptr);
    qelClockUseVirtual(0);
  }
  void TearDown() override {
    vnSetScriptLoader(nullptr);
    vnSetDisplayFactory(vnTestDisplayFactory);
    vnSetSoundFactory(nullptr);
    qelClockUseMonotonic();
    gEngineLog = nullptr;
    gameFolder_.reset();
    envVars_.reset();
    std::filesystem::remove_all(dir_);
  }
  // An environment variable for this test only (null removes it).
  void setEnv(const char* name, const std::string& value) { envVars_->set(name, value.c_str()); }
  void unsetEnv(const char* name) { envVars_->set(name, nullptr); }
  // The game folder as the program's start makes it (module folder, working folder, file layer),
  // until the fixture ends; a subclass's TearDown drops its engine before this one runs.
  void useGameFolder() { gameFolder_.emplace(game_); }
  // Writes system variables into the game folder's system.db.
  void writeSystemDb(const std::string& sql) {
    Database db(game_.c_str(), "system.db");
    ASSERT_EQ(db.exec(("create table VariableTable (name TEXT, value, PRIMARY KEY (name));" + sql).c_str()), 0);
  }
  // Runs the engine tick for ms milliseconds of the virtual clock.
  void tick(VNEngine& engine, uint32_t ms = 16) {
    const uint32_t before = qelClockNow();
    qelClockAdvance(ms);
    engine.update(static_cast<int>(qelClockNow() - before));
  }
  // The user folder of a game without names of its own: the engine's company, the folder's name.
  std::string userDbPath() const { return (dir_ / "docs" / "QEL" / "game" / "user.db").string(); }

  std::filesystem::path dir_;
  std::string game_;
  Log log_;

 private:
  std::optional<EnvScope> envVars_;  // what setEnv changed
  std::optional<GameFolderScope> gameFolder_;  // set by useGameFolder
};
