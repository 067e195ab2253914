/*
 * Exercises VNEngine against the temporary game and documents folders that EngineFixture provides.
 * It covers where the user folder and user.db live and how settings persist, that system.db is
 * only read, the order of steps in one tick, thread scheduling and waking, skip and auto modes,
 * exclusive script starts, script-callable methods, key mapping and script load diagnostics. Test
 * threads are EngineThread objects that append to the fixture's log_, so expected orders are
 * compared as string lists. Tests install a loader or register types before use, and end by
 * stopping threads and ticking so ended threads are dropped.
 */
#include "engine/core/VNEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/db/Database.h"
#include "engine/object/VNTypeRegistry.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/VNEngineFixture.h"

namespace fs = std::filesystem;

namespace {

// Adds nothing of its own; every test uses the fixture's folders and helpers such as tick, log_
// and writeSystemDb.
class VNEngineTest : public EngineFixture {};

// Records each skip and auto notification as text in call order, so a test can check both which
// changes were announced and that repeated requests produced no call.
class RecordingNotifier : public IModeChangeNotifier {
 public:
  void skipModeChanged(bool on) override { calls.push_back(on ? "skip on" : "skip off"); }
  void autoModeChanged(bool on) override { calls.push_back(on ? "auto on" : "auto off"); }
  Log calls;
};

// The engine with a per-frame hook that shows where it runs in the tick.
class FrameEngine : public VNEngine {
 public:
  using VNEngine::VNEngine;
  // Logs "frame" so the tick order test can see that the per-frame hook runs after the thread
  // steps and before the final resend.
  void onFrame() override { logEntry("frame"); }
};

// Loader for the named-script tests: every name but "missing" gives a thread of that name.
std::vector<EngineThread*>* gLoaded = nullptr;
// Installed with vnSetScriptLoader; returning null for "missing" lets tests reach the load-failure
// branches. When gLoaded is set, each thread made is recorded in load order, so loaded[1] is the
// second script started.
VNThread* testLoader(VNEngine* engine, const char* name) {
  if (std::string(name) == "missing") return nullptr;
  auto* thread = new EngineThread(engine, name);
  if (gLoaded) gLoaded->push_back(thread);
  return thread;
}

// The expected values here pin every default, so changing a default means changing this list.
TEST_F(VNEngineTest, FreshUserFolderGivesTheDefaultSettingsAndLeavesNoSystemDb) {
  VNEngine engine(game_);
  const VNUserSettings& s = engine.settings();
  EXPECT_FALSE(s.noEffect);
  EXPECT_FALSE(s.skipAllText);
  EXPECT_TRUE(s.fastText);
  EXPECT_EQ(s.eachEffectFlag, 0xffff);
  EXPECT_TRUE(s.skipEffect);
  EXPECT_TRUE(s.skipSound);
  EXPECT_EQ(s.textSpeed, 2);
  EXPECT_EQ(s.autoWaitMul, 0);
  EXPECT_EQ(s.autoWaitAdd, 0);
  EXPECT_EQ(s.autoWaitMulNoVoice, 10);
  EXPECT_EQ(s.autoWaitAddNoVoice, 1100);
  EXPECT_EQ(s.fontFace, "ＭＳ 明朝");
  EXPECT_EQ(s.textMethod, 1);
  EXPECT_EQ(s.textTrans, 100);
  EXPECT_TRUE(s.syncVoiceCode);
  EXPECT_FALSE(s.syncVoiceText);
  EXPECT_FALSE(s.noDispMsgWinWithVoice);

  // Filed under the engine's company and the game folder's name.
  EXPECT_EQ(engine.userPath(), (dir_ / "docs" / "QEL" / "game").string() + "/");
  EXPECT_TRUE(fs::is_regular_file(userDbPath()));
  EXPECT_FALSE(fs::exists(game_ + "system.db"));  // a missing system.db is never made
  // With no width or height system variables the screen is 800 by 600.
  EXPECT_EQ(engine.getScreenWidth(), 800);
  EXPECT_EQ(engine.getScreenHeight(), 600);
}

TEST_F(VNEngineTest, SettingsSurviveARestart) {
  {
    VNEngine engine(game_);
    engine.settings().textSpeed = 33;
    engine.settings().noEffect = true;
    engine.settings().fontFace = "ＭＳ ゴシック";
    engine.settings().autoWaitAddNoVoice = 500;
    // The engine is shut down through exit and a tick before a second instance reads the same
    // user.db.
    engine.exit();
    tick(engine);
  }
  VNEngine engine(game_);
  EXPECT_EQ(engine.settings().textSpeed, 33);
  EXPECT_TRUE(engine.settings().noEffect);
  EXPECT_EQ(engine.settings().fontFace, "ＭＳ ゴシック");
  EXPECT_EQ(engine.settings().autoWaitAddNoVoice, 500);
  EXPECT_TRUE(engine.settings().fastText);  // untouched settings keep their defaults
  int stored = 0;
  // The -1 fallback would show if textTrans had never been written, so reading 100 proves
  // unchanged defaults are stored too.
  engine.getUserInt("textTrans", &stored, -1);
  EXPECT_EQ(stored, 100);  // every setting is written back, changed or not
}

TEST_F(VNEngineTest, SystemDbIsOnlyRead) {
  {
    Database db(game_.c_str(), "system.db");
    // A real system.db with an unrelated table lets the byte comparison below catch any write,
    // such as a created VariableTable.
    ASSERT_EQ(db.exec("create table Other (a); insert into Other values (1);"), 0);
  }
  const auto systemBytes = [&] {
    std::ifstream in(game_ + "system.db", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = systemBytes();
  {
    VNEngine engine(game_);
    int value = 0;
    // A missing variable yields the supplied default, -1, rather than creating a row.
    engine.getSystemInt("width", &value, -1);
    EXPECT_EQ(value, -1);
  }
  EXPECT_TRUE(systemBytes() == before) << "no VariableTable is made in system.db";
  // No leftover SQLite journal or WAL files either.
  EXPECT_FALSE(fs::exists(game_ + "system.db-journal"));
  EXPECT_FALSE(fs::exists(game_ + "system.db-wal"));
}

TEST_F(VNEngineTest, ADamagedUserDbIsKeptAsideAndANewOneUsed) {
  {
    VNEngine engine(game_);
    engine.settings().textSpeed = 33;
  }
  // Cut short: the engine starts with the defaults, says so, and works on a new file.
  fs::resize_file(userDbPath(), 1000);
  LogCapture log;
  {
    VNEngine engine(game_);
    EXPECT_EQ(engine.settings().textSpeed, 2);
    engine.settings().textSpeed = 10;
  }
  EXPECT_NE(log.text().find("user.db is damaged"), std::string::npos) << log.text();
  // The bad file is renamed with a .damaged suffix rather than deleted, and the fresh user.db the
  // second engine wrote is what the third reads back, textSpeed 10.
  EXPECT_TRUE(fs::exists(userDbPath() + ".damaged"));
  VNEngine engine(game_);
  EXPECT_EQ(engine.settings().textSpeed, 10);
}

TEST_F(VNEngineTest, SystemVariablesChooseTheUserFolderAndScreenSize) {
  // userPathType 1 moves the user folder from docs to data, and width and height override the 800
  // by 600 default.
  writeSystemDb("insert into VariableTable values ('userPathType', 1);"
                "insert into VariableTable values ('width', 640);"
                "insert into VariableTable values ('height', 480);");
  VNEngine engine(game_);
  EXPECT_EQ(engine.userPath(), (dir_ / "data" / "QEL" / "game").string() + "/");
  EXPECT_EQ(engine.getScreenWidth(), 640);
  EXPECT_EQ(engine.getScreenHeight(), 480);
}

// One engine plays many games: each keeps its settings and user variables (its read marks and
// saves among them) in a folder of its own, named by its system.db or else by its folder.
TEST_F(VNEngineTest, EachGameHasAUserFolderOfItsOwn) {
  writeSystemDb("insert into VariableTable values ('companyName', 'Studio');"
                "insert into VariableTable values ('productName', 'Snow Day');");
  const std::string other = (dir_ / "other").string() + "/";
  fs::create_directories(other);
  std::string namedFolder, otherFolder;
  {
    VNEngine named(game_);
    namedFolder = named.userPath();
    EXPECT_EQ(namedFolder, (dir_ / "docs" / "Studio" / "Snow Day").string() + "/");
    named.settings().textSpeed = 33;
    named.setUserString("mark", "read");
  }
  {
    VNEngine unnamed(other);
    otherFolder = unnamed.userPath();
    EXPECT_EQ(otherFolder, (dir_ / "docs" / "QEL" / "other").string() + "/");
    // The unnamed game falls back to the default company and its own folder name "other", so the
    // two games never share a user.db.
    EXPECT_EQ(unnamed.settings().textSpeed, 2);  // not the other game's
    std::string mark;
    unnamed.getUserString("mark", &mark, "none");
    EXPECT_EQ(mark, "none");
  }
  EXPECT_TRUE(fs::is_regular_file(namedFolder + "user.db"));
  EXPECT_TRUE(fs::is_regular_file(otherFolder + "user.db"));
  // Reopening the named game reads back 33, so the second game did not touch the first one's
  // folder.
  VNEngine again(game_);
  EXPECT_EQ(again.settings().textSpeed, 33);
}

// A name that would take the user folder out of the documents folder is refused and logged; the
// game is filed under its folder's name instead.
TEST_F(VNEngineTest, AGameCannotNameAUserFolderOutsideTheDocuments) {
  // Both names use .. segments that could place user data above the documents folder, so each is
  // logged on its own and the folder-name fallback is used.
  writeSystemDb("insert into VariableTable values ('companyName', '..');"
                "insert into VariableTable values ('productName', '../../escape');");
  LogCapture log;
  VNEngine engine(game_);
  EXPECT_EQ(engine.userPath(), (dir_ / "docs" / "QEL" / "game").string() + "/");
  EXPECT_FALSE(fs::exists(dir_ / "escape"));
  EXPECT_NE(log.text().find("companyName \"..\" cannot name a folder; refused"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("productName \"../../escape\" cannot name a folder; refused"), std::string::npos);
}

// A regular file sits where the documents folder should be, so no user folder can be created below
// it.
TEST_F(VNEngineTest, UserFolderThatCannotBeMadeFallsBackToTheBaseFolder) {
  const fs::path blocker = dir_ / "blocker";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  // With the documents folder pointing at that file, userPath falls back to the game's base folder
  // and user.db is made there.
  setEnv("XDG_DOCUMENTS_DIR", blocker.string());
  VNEngine engine(game_);
  EXPECT_EQ(engine.userPath(), game_);
  EXPECT_TRUE(fs::is_regular_file(game_ + "user.db"));
}

TEST_F(VNEngineTest, TickRunsItsStepsInOrder) {
  FrameEngine engine(game_);
  auto* a = new EngineThread(&engine, "a");
  auto* b = new EngineThread(&engine, "b");
  a->start();
  b->start();
  // The threads still run after the test releases them, so the engine keeps its own hold on them
  // while they run.
  a->release();
  b->release();
  tick(engine);
  // One tick runs: display, each thread's tick in list order, sound, the steps of threads whose
  // delay has run out, the frame hook, then resend.
  EXPECT_EQ(log_, (Log{"display", "tick a", "tick b", "sound", "step a", "step b", "frame", "resend"}));
  // A default tick advances the clock by 16, and the next tick of 5 brings it to 21.
  EXPECT_EQ(engine.clock(), 16);
  log_.clear();
  // Five more is not enough for the delay both threads are under after their first step, so only
  // their ticks run.
  tick(engine, 5);  // both delayed: ticked, not stepped
  EXPECT_EQ(log_, (Log{"display", "tick a", "tick b", "sound", "frame", "resend"}));
  EXPECT_EQ(engine.clock(), 21);
}

TEST_F(VNEngineTest, SchedulerDropsEndedThreadsAndStepsTheWokenInTheSameTick) {
  VNEngine engine(game_);
  auto* waiter = new EngineThread(&engine, "waiter");
  auto* worker = new EngineThread(&engine, "worker");
  waiter->start();
  worker->start();
  // The third argument is 0, no interrupt flag, so only the worker's end can wake the waiter.
  worker->addWaiter(waiter, -1, 0);  // the waiter, first in the list, waits for the later worker
  worker->onStep = [](EngineThread* t) { t->stop(); };
  int waiterSteps = 0;
  waiter->onStep = [&](EngineThread* t) {
    ++waiterSteps;
    t->stop();
  };
  waiter->release();
  worker->release();
  tick(engine);
  // The waiter comes before the worker in the list, so it was still waiting when the first pass
  // reached it; the worker's stop wakes it and a second pass steps it in the same tick, giving
  // "step worker" before "step waiter".
  EXPECT_EQ(waiterSteps, 1);  // woken by the worker's end, stepped in the next pass
  // Both threads stopped inside their steps, so the same tick removed them from the running list.
  EXPECT_TRUE(engine.running().empty());
  EXPECT_EQ(log_, (Log{"display", "tick waiter", "tick worker", "sound", "step worker", "step waiter", "resend"}));
}

TEST_F(VNEngineTest, SkipLevelDecidesWhatSkipsAndWhatInterrupts) {
  // Each row gives the skip level, whether the skip key is held and whether a left click arrives,
  // then whether the skip-interruptible and the click-interruptible waits end after one tick.
  struct Case {
    int level;
    bool skipKey, click;
    bool skipWaitEnds, clickWaitEnds;
  } cases[] = {
      {SKIP_NONE, true, true, false, false},     {SKIP_CONTROL, true, false, true, true},
      {SKIP_CONTROL, false, true, false, false}, {SKIP_ALL, false, true, false, true},
      {SKIP_ALL, true, false, true, true},       {SKIP_ALL, false, false, false, false},
  };
  // For example, at SKIP_CONTROL a held key ends both waits while a click alone ends neither; at
  // SKIP_ALL a click ends only the click wait.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " key " << c.skipKey << " click " << c.click);
    VNEngine engine(game_);
    engine.setSkipLevel(c.level);
    auto* display = static_cast<RecordingDisplay*>(engine.display());
    auto* target = new EngineThread(&engine, "target");
    auto* skipWait = new EngineThread(&engine, "skip");
    auto* clickWait = new EngineThread(&engine, "click");
    for (EngineThread* t : {target, skipWait, clickWait}) t->start();
    // Both waits hang on a target that never ends, so only an interrupt can release them.
    target->addWaiter(skipWait, -1, INTERRUPT_SKIP);
    target->addWaiter(clickWait, -1, INTERRUPT_CLICK);
    display->setSkipKeyDown(c.skipKey);
    // The click is queued through handleInput and acted on at the tick below.
    if (c.click) engine.handleInput(InputEvent{MOUSE_PRESS, 0, MOUSE_LEFT, 10, 10, 0, {}});
    tick(engine);
    EXPECT_EQ(!skipWait->isWaiting(), c.skipWaitEnds);
    EXPECT_EQ(!clickWait->isWaiting(), c.clickWaitEnds);
    for (EngineThread* t : {target, skipWait, clickWait}) t->release();
  }
}

TEST_F(VNEngineTest, ModeChangesReachEveryNotifierOnlyWhenAllowed) {
  VNEngine engine(game_);
  engine.setSkipMode(true);
  EXPECT_FALSE(engine.skipMode());  // no scene player registered
  RecordingNotifier first, second;
  engine.addNotifier(&first);
  engine.addNotifier(&first);  // stands once
  engine.addNotifier(&second);
  engine.setSkipMode(true);
  EXPECT_FALSE(engine.skipMode());  // the line is not read and skipAllText is off
  engine.setLineRead(true);
  engine.setSkipMode(true);
  engine.setAutoMode(true);  // refused while skipping
  EXPECT_FALSE(engine.autoMode());
  engine.setLineRead(false);  // an unread line ends skip mode
  engine.setAutoMode(true);
  engine.setAutoMode(true);  // no change, no call
  // The refused skip attempts and the refused or repeated auto requests made no call, so the list
  // holds only the three real changes.
  EXPECT_EQ(first.calls, (Log{"skip on", "skip off", "auto on"}));
  EXPECT_EQ(second.calls, first.calls);

  engine.removeNotifier(&second);
  engine.handleInput(InputEvent{KEY_PRESS, 0, KEY_RETURN, 0, 0, 0, {}});
  tick(engine);  // a key-select input ends auto mode at the next tick
  EXPECT_FALSE(engine.autoMode());
  EXPECT_EQ(first.calls.back(), "auto off");
  // The second notifier was removed before the input, so it kept its three calls.
  EXPECT_EQ(second.calls.size(), 3u);
}

TEST_F(VNEngineTest, KeySelectKeepsTheModesWhileADialogOrExclusiveThreadRuns) {
  vnSetScriptLoader(testLoader);
  VNEngine engine(game_);
  RecordingNotifier notifier;
  engine.addNotifier(&notifier);
  engine.setAutoMode(true);
  engine.setDialogMode(true);
  // A wheel input would end auto mode, but dialog mode keeps it on.
  engine.handleInput(InputEvent{MOUSE_WHEEL, 0, 0, 0, 0, -120, {}});
  tick(engine);
  EXPECT_TRUE(engine.autoMode());
  engine.setDialogMode(false);
  // An exclusive thread started with runScript(..., true) protects the modes the same way dialog
  // mode does.
  ASSERT_TRUE(engine.runScript("dialog", nullptr, true));
  engine.handleInput(InputEvent{KEY_PRESS, 0, KEY_CONTROL, 0, 0, 0, {}});
  tick(engine);
  EXPECT_TRUE(engine.autoMode());
  engine.handleInput(InputEvent{MOUSE_MOVE, 0, 0, 5, 5, 0, {}});  // not a key-select input
  tick(engine);
  EXPECT_TRUE(engine.autoMode());
  // Stopping every thread and ticking clears the exclusive thread, so the click below reaches the
  // mode logic.
  engine.stopAllThreads(nullptr);
  tick(engine);
  engine.setAutoMode(true);
  // A click followed by a move in the same loop pass still counts at the next tick.
  engine.handleInput(InputEvent{MOUSE_PRESS, 0, MOUSE_LEFT, 5, 5, 0, {}});
  engine.handleInput(InputEvent{MOUSE_MOVE, 0, 0, 6, 6, 0, {}});
  tick(engine);
  EXPECT_FALSE(engine.autoMode());
  engine.removeNotifier(&notifier);
}

TEST_F(VNEngineTest, ExclusiveStartsAreRefusedWhileADialogModeOrExclusiveThreadIsActive) {
  std::vector<EngineThread*> loaded;
  gLoaded = &loaded;
  vnSetScriptLoader(testLoader);
  VNEngine engine(game_);
  // A name the loader rejects, or a null name, reports false.
  EXPECT_FALSE(engine.runScript("missing", nullptr, false));
  EXPECT_FALSE(engine.runScript(nullptr, nullptr, false));

  engine.setDialogMode(true);
  EXPECT_TRUE(engine.runScript("save", nullptr, true));  // refused, and reported as done
  EXPECT_TRUE(loaded.empty());
  EXPECT_TRUE(engine.runScript("replayVoice", nullptr, false));  // not exclusive: runs
  ASSERT_EQ(loaded.size(), 1u);
  engine.setDialogMode(false);

  ASSERT_TRUE(engine.runScript("load", nullptr, true));
  ASSERT_EQ(loaded.size(), 2u);
  // The exclusive thread is the second one loaded, since "replayVoice" was first.
  EXPECT_EQ(engine.exclusiveThread(), loaded[1]);
  ScriptArgs args({ScriptArgs::s("logmode")});
  EXPECT_TRUE(engine.forkScript(&args, true));
  EXPECT_EQ(loaded.size(), 2u);  // refused while the exclusive thread runs

  loaded[1]->onStep = [](EngineThread* t) { t->stop(); };
  // A zero delay lets the thread step in this very tick.
  loaded[1]->setDelay(0);
  tick(engine);  // it ends inside its step: removed in the same tick
  EXPECT_EQ(engine.exclusiveThread(), nullptr);
  EXPECT_TRUE(engine.forkScript(&args, true));
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[2]->name(), "logmode");

  engine.stopAllThreads(nullptr);  // also ends dialog mode and the exclusive thread
  EXPECT_EQ(engine.exclusiveThread(), nullptr);
  tick(engine);
  EXPECT_TRUE(engine.running().empty());
  // Cleared because it points at this test's local vector, which is about to go away.
  gLoaded = nullptr;
}

TEST_F(VNEngineTest, SystemWaitsForTheNewThreadAndFailuresAreReported) {
  vnSetScriptLoader(testLoader);
  VNEngine engine(game_);
  // Registration lets methodId resolve "system" and "fork" by name.
  vnRegisterAllTypes();
  auto* caller = new EngineThread(&engine, "caller");
  caller->start();
  ScriptArgs system({ScriptArgs::s("child")}, caller);
  // "system" starts the named script and makes the caller wait on it; the new thread is second in
  // the running list.
  engine.invoke(&system, engine.methodId("system"));
  EXPECT_TRUE(caller->isWaiting());
  ASSERT_EQ(engine.running().size(), 2u);
  // Stopping the child wakes the caller at once, without a tick.
  engine.running()[1]->stop();
  EXPECT_FALSE(caller->isWaiting());

  ScriptArgs fork({ScriptArgs::s("missing")}, caller);
  engine.invoke(&fork, engine.methodId("fork"));
  // A fork of a name the loader refuses puts the failure message on the args instead of starting
  // anything.
  EXPECT_EQ(fork.messages, (Log{"並列実行に失敗しました:missing"}));
  caller->release();
}

// exec replaces every running thread only once its script has loaded; a name that does not load
// is reported and leaves what runs untouched.
TEST_F(VNEngineTest, ExecStopsTheRunningThreadsOnlyWhenTheScriptLoads) {
  // Each case gives a method and script name, whether the running threads get replaced, and
  // whether the new thread becomes the exclusive one.
  struct Case {
    const char* method;
    const char* script;
    bool replaced;
    bool exclusive;
  };
  const Case cases[] = {
      {"exec", "missing", false, false},
      {"execDialog", "missing", false, false},
      {"exec", "next", true, false},
      {"execDialog", "next", true, true},
  };
  vnSetScriptLoader(testLoader);
  vnRegisterAllTypes();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.script);
    std::vector<EngineThread*> loaded;
    gLoaded = &loaded;
    VNEngine engine(game_);
    ASSERT_TRUE(engine.runScript("caller", nullptr, false));
    ASSERT_TRUE(engine.runScript("other", nullptr, false));
    ASSERT_EQ(loaded.size(), 2u);
    ScriptArgs args({ScriptArgs::s(c.script)}, loaded[0]);
    // The caller is loaded[0], so a successful exec stops the very thread that called it along
    // with the other.
    engine.invoke(&args, engine.methodId(c.method));
    if (c.replaced) {
      EXPECT_TRUE(args.messages.empty());
      ASSERT_EQ(loaded.size(), 3u);
      EXPECT_TRUE(loaded[0]->isEnded());
      EXPECT_TRUE(loaded[1]->isEnded());
      EXPECT_FALSE(loaded[2]->isEnded());
      // Only execDialog makes the new thread exclusive.
      EXPECT_EQ(engine.exclusiveThread(), c.exclusive ? loaded[2] : nullptr);
    } else {
      // A failure leaves one message naming the script and both old threads still running.
      EXPECT_EQ(args.messages, (Log{"単独実行に失敗しました:missing"}));
      ASSERT_EQ(loaded.size(), 2u);
      EXPECT_FALSE(loaded[0]->isEnded());
      EXPECT_FALSE(loaded[1]->isEnded());
    }
    engine.stopAllThreads(nullptr);
    tick(engine);
    // Reset in every case because it points at the case's local vector.
    gLoaded = nullptr;
  }
}

TEST_F(VNEngineTest, ScriptMethodsReadAndWriteSettingsAndVariables) {
  vnRegisterAllTypes();
  writeSystemDb("insert into VariableTable values ('title', 'デモ');");
  VNEngine engine(game_);
  // Builds the args, looks the method up by name (a negative id fails the check), invokes it and
  // returns the args, so the caller can read a result while the returned pointer keeps it alive.
  auto call = [&](const char* name, std::vector<ScriptArgs::Arg> in) {
    auto args = std::make_unique<ScriptArgs>(std::move(in));
    const int id = engine.methodId(name);
    EXPECT_GE(id, 0) << name;
    engine.invoke(args.get(), id);
    return args;
  };
  EXPECT_EQ(call("getTextSpeed", {})->resultInt(), 2);
  call("setTextSpeed", {ScriptArgs::i(100)});
  EXPECT_EQ(engine.settings().textSpeed, 100);
  call("setSyncVoiceText", {});  // its default argument is true
  EXPECT_TRUE(engine.settings().syncVoiceText);
  call("setNoEffect", {});  // and this one's false
  EXPECT_FALSE(engine.settings().noEffect);
  // setAutoWait takes the add value first, then the multiplier, as the two getters below show.
  call("setAutoWait", {ScriptArgs::i(300), ScriptArgs::i(7)});
  EXPECT_EQ(call("getAutoWaitAdd", {})->resultInt(), 300);
  EXPECT_EQ(call("getAutoWaitMul", {})->resultInt(), 7);
  call("setFontFace", {ScriptArgs::s("ＭＳ ゴシック")});
  EXPECT_STREQ(call("getFontFace", {})->resultString(), "ＭＳ ゴシック");

  EXPECT_STREQ(call("getSystemVariable", {ScriptArgs::s("title")})->resultString(), "デモ");
  // An unknown system variable gives no result at all, not an empty string.
  EXPECT_EQ(call("getSystemVariable", {ScriptArgs::s("nothing")})->resultKind(), IScriptThread::RESULT_NONE);
  call("setUserVariable", {ScriptArgs::s("count"), ScriptArgs::i(3)});
  EXPECT_EQ(call("getUserVariable", {ScriptArgs::s("count")})->resultInt(), 3);
  EXPECT_STREQ(call("getBasePath", {})->resultString(), game_.c_str());
  const std::string saves = game_ + "saves";
  EXPECT_EQ(call("existOrCreateDir", {ScriptArgs::s(saves)})->resultInt(), 1);
  // existOrCreateDir gives 1 both when it makes a folder and when the folder is already there, and
  // 0 when the parent is missing, so it does not make nested folders.
  EXPECT_EQ(call("existOrCreateDir", {ScriptArgs::s(saves)})->resultInt(), 1);  // already there
  EXPECT_TRUE(fs::is_directory(saves));
  EXPECT_EQ(call("existOrCreateDir", {ScriptArgs::s(game_ + "none/below")})->resultInt(), 0);

  ScriptArgs property({ScriptArgs::s("engine"), ScriptArgs::s("clear"), ScriptArgs::s("yes")});
  // Properties are set with the object name, key and value, and read back with the object name and
  // key.
  engine.setProperty(&property);
  ScriptArgs read({ScriptArgs::s("engine"), ScriptArgs::s("clear")});
  engine.getProperty(&read);
  EXPECT_STREQ(read.resultString(), "yes");

  call("setDialog", {});
  EXPECT_TRUE(engine.dialogMode());
  call("setSkipLevel", {ScriptArgs::i(SKIP_NONE)});
  EXPECT_EQ(engine.skipLevel(), SKIP_NONE);
  call("exit", {});
  EXPECT_TRUE(engine.exiting());
}

TEST_F(VNEngineTest, KeyMapTranslatesTheMappedKeysOnly) {
  VNEngine engine(game_);
  // Each row pairs an input code with the expected engine key; the two KEY_NONE rows are codes
  // with no mapping.
  const int table[][2] = {{13, KEY_RETURN}, {32, KEY_SPACE}, {27, KEY_ESCAPE}, {38, KEY_UP},   {40, KEY_DOWN},
                          {37, KEY_LEFT},   {39, KEY_RIGHT}, {33, KEY_PAGEUP}, {34, KEY_PAGEDOWN},
                          {112, KEY_F1},    {123, KEY_F12},  {17, KEY_CONTROL}, {35, KEY_NONE}, {65, KEY_NONE}};
  for (const auto& row : table) EXPECT_EQ(engine.translateKey(row[0]), row[1]) << row[0];
  // mapKey adds a mapping at run time, so 65 now translates to KEY_SPACE.
  engine.mapKey(65, KEY_SPACE);
  EXPECT_EQ(engine.translateKey(65), KEY_SPACE);
}

// What a start script that does not run has to say, found without logging or running anything.
TEST_F(VNEngineTest, WhyAScriptDoesNotLoadIsItsLoadersMessageOrThatItIsMissing) {
  useGameFolder();
  fs::create_directories(game_ + "script");
  std::ofstream(game_ + "script/good.lua") << "engine.exit()\n";
  std::ofstream(game_ + "script/broken.lua") << "local a = 1\nif then\n";
  vnRegisterAllTypes();
  VNEngine engine(game_);
  LogCapture log;
  EXPECT_EQ(engine.whyScriptDoesNotLoad("good"), "");
  // Only the prefix is compared, since the rest is the Lua parser's own wording.
  EXPECT_EQ(engine.whyScriptDoesNotLoad("broken").rfind("[string \"script/broken.lua\"]:2: ", 0), 0u)
      << engine.whyScriptDoesNotLoad("broken");
  // A script that is not there is reported by name, with the path tried under script/.
  EXPECT_EQ(engine.whyScriptDoesNotLoad("absent"), "no script absent (script/absent.lua)");
  // Diagnosing writes nothing to the log.
  EXPECT_EQ(log.text(), "");
  tick(engine);
  EXPECT_FALSE(engine.exiting());  // the good script was only loaded, never run
}

}  // namespace
