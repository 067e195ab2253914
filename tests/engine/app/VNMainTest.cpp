#include "engine/app/VNMain.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/db/Database.h"
#include "engine/db/Variable.h"
#include "platform/app/QelInstanceLock.h"
#include "platform/app/QelMessageBox.h"
#include "platform/files/QelPath.h"
#include "tests/platform/FileTestTree.h"
#include "tests/engine/TestTempDir.h"
#include "resources/VNResources.h"
#include "tests/common/LogCapture.h"
#include "tests/common/ProcessScopes.h"

extern char** environ;

namespace {

std::set<std::string> gFiles;
bool fakeIsFile(const std::string& path) { return gFiles.count(path) != 0; }

TEST(VNBaseFolder, ParentWithSystemDbUnlessThereIsAnUpdateFolder) {
  gFiles = {"/games/demo/bin/../system.db"};
  EXPECT_EQ(vnBaseFolder("/games/demo/bin/", false, fakeIsFile), "/games/demo/");
  EXPECT_EQ(vnBaseFolder("/games/demo/bin/", true, fakeIsFile), "/games/demo/bin/");
  gFiles.clear();
  EXPECT_EQ(vnBaseFolder("/games/demo/bin/", false, fakeIsFile), "/games/demo/bin/");
  // The scan stops at index 1, so a folder directly below the root keeps itself.
  gFiles = {"/bin/../system.db"};
  EXPECT_EQ(vnBaseFolder("/bin/", false, fakeIsFile), "/bin/");
}

TEST(VNSearchRoot, ResolvesRelativeNamesAndPassesAbsoluteOnes) {
  char buf[32];
  EXPECT_STREQ(vnSearchRootResolve(const_cast<char*>("/g/update/"), 0, "cg/a.png", buf, sizeof buf), "/g/update/cg/a.png");
  EXPECT_STREQ(vnSearchRootResolve(const_cast<char*>("/g/"), 0, "", buf, sizeof buf), "/g/");
  const char* absolute[] = {"/etc/x", "\\x\\y", "C:game.db"};
  for (const char* name : absolute) EXPECT_EQ(vnSearchRootResolve(const_cast<char*>("/g/"), 0, name, buf, sizeof buf), name);
  // A candidate that does not fit is not offered at all rather than cut to another name.
  EXPECT_EQ(vnSearchRootResolve(const_cast<char*>("/g/"), 0, "a-name-that-is-far-too-long-to-fit.png", buf, sizeof buf), nullptr);
  EXPECT_STREQ(vnSearchRootResolve(const_cast<char*>("/g/"), 0, "12345678901234567890123456.x", buf, sizeof buf),
               "/g/12345678901234567890123456.x");  // 31 bytes and the terminator: fits exactly
}

TEST(VNSearchRoot, CreateAddsTheSeparator) {
  void* root = nullptr;
  ASSERT_EQ(vnSearchRootCreate(nullptr, "update", &root), 0);
  std::string text = static_cast<char*>(root);
  EXPECT_EQ(text.substr(text.size() - 7), "update/");
  vnSearchRootDestroy(root);
  ASSERT_EQ(vnSearchRootCreate(nullptr, "..", &root), 0);
  text = static_cast<char*>(root);
  EXPECT_EQ(text.substr(text.size() - 3), "../");
  vnSearchRootDestroy(root);
  std::string huge(2000, 'a');
  EXPECT_EQ(vnSearchRootCreate(nullptr, huge.c_str(), &root), -1);
  EXPECT_EQ(root, nullptr);
}

TEST(VNResources, AcceleratorTableHasTheFifteenKeys) {
  const QelAccelTable* t = qelResourceFindAccelerators(vnResources(), "ACCELERATOR");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->count, 15u);
  std::set<unsigned> commands;
  for (size_t i = 0; i < t->count; ++i) commands.insert(t->entries[i].command);
  EXPECT_EQ(commands, (std::set<unsigned>{40002, 40003, 40004, 40005, 40010, 40015, 40019, 40020, 40021,
                                           40022, 40030, 40036, 40042, 40043, 40044}));
  const QelMenuResource* menu = qelResourceFindMenu(vnResources(), "MYMENU");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->count, 8u);
  EXPECT_EQ(menu->items[0].kind, QEL_MENU_POPUP);
  EXPECT_EQ(menu->items[0].childCount, 8u);
  EXPECT_EQ(menu->items[1].command, 40030u);
  const QelMenuResource* debug = qelResourceFindMenu(vnResources(), "DBGMENU");
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->count, 9u);
  char text[8];
  EXPECT_EQ(qelResourceLoadString(vnResources(), VN_STR_ENGINE_VERSION, text, sizeof text), 7);
  EXPECT_STREQ(text, "VNEngin");
}

// The program is single-instance per game, and other runs of it (parallel tests, other builds) may
// be going on: each test that starts it gives it an instance-lock folder of the test's own.
class PrivateLockFolder {
 public:
  PrivateLockFolder() {
    ok_ = mkdtemp(dir_) != nullptr;
    if (ok_) env_.set("XDG_RUNTIME_DIR", dir_);
  }
  ~PrivateLockFolder() {
    if (ok_) std::filesystem::remove_all(dir_);  // the lock files of every game the test started
  }
  PrivateLockFolder(const PrivateLockFolder&) = delete;
  PrivateLockFolder& operator=(const PrivateLockFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  char dir_[32] = "/tmp/vnlockXXXXXX";
  EnvScope env_;  // XDG_RUNTIME_DIR, put back after the lock files are gone
  bool ok_ = false;
};

// Runs the program with these arguments (a game folder, options), stderr captured and stdout too
// when out is given; returns its exit status (124 when it ran out of time).
int runProgram(std::string& err, const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string exe = std::string(VN_BINARY_DIR) + "/vnengine";
  int errPipe[2], outPipe[2];
  if (pipe(errPipe) != 0) return -1;
  if (pipe(outPipe) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  if (out) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  // Bounded in time: a start that hangs ends the test instead of the whole run.
  std::vector<std::string> line = {"timeout", "-k", "10", "120", exe};
  line.insert(line.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : line) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(errPipe[1]);
  close(outPipe[1]);
  // stdout is small (a usage or a version line) and read after stderr ends.
  auto drain = [](int fd, std::string& into) {
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, n);
    close(fd);
  };
  if (rc != 0) {
    close(errPipe[0]);
    close(outPipe[0]);
    return -1;
  }
  drain(errPipe[0], err);
  std::string ignored;
  drain(outPipe[0], out ? *out : ignored);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program on a game folder (or its own folder when none is given).
int runEngine(std::string& err, std::string gameFolder = "") {
  return runProgram(err, gameFolder.empty() ? std::vector<std::string>{} : std::vector<std::string>{gameFolder});
}

// How many children of this process there are, running or ended and not yet collected.
int childProcesses() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (state != 0 && parent == getpid()) ++count;
  }
  return count;
}

TEST(VNRunProcess, AProgramStartedWithoutWaitingIsCollectedWhenItEnds) {
  ASSERT_EQ(childProcesses(), 0);
  ASSERT_EQ(vnRunProcess({"/bin/true"}, false, false, false, false), 1);
  int left = 1;
  for (int i = 0; i < 200 && (left = childProcesses()) != 0; ++i) usleep(10000);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(vnRunProcess({"/no/such/program"}, false, false, false, false), 0);
}

// The instance lock's name, as the program takes it for a game folder.
std::string lockNameOf(const std::string& game) {
  ModuleDirScope module(game);
  return vnGameInstanceName();
}

// A game folder whose start-up script is script (its system.db has the variable table and the
// rows of sql).
std::string makeScriptGame(const std::filesystem::path& dir, const std::string& script, const std::string& sql = "",
                           const char* name = "game") {
  const std::string game = (dir / name).string();
  std::filesystem::create_directories(game + "/script");
  {
    Database system(game.c_str(), "system.db");
    EXPECT_EQ(system.exec(("create table VariableTable (name TEXT, value, PRIMARY KEY (name));" + sql).c_str()), 0);
  }
  std::ofstream(game + "/script/system_start.lua") << script;
  return game;
}

// Each game has a lock of its own, named after its company and product (the engine's and the
// folder's when its system.db names neither).
TEST(VNStartup, EachGameHasAnInstanceLockOfItsOwn) {
  const std::filesystem::path dir = vnTestTempDir("vn_main_locks_");
  const std::string plain = makeScriptGame(dir, "", "", "plain");
  const std::string named = makeScriptGame(dir, "",
                                           "insert into VariableTable values ('companyName', 'Studio');"
                                           "insert into VariableTable values ('productName', 'Snow Day');",
                                           "named");
  const std::string escaping = makeScriptGame(dir, "", "insert into VariableTable values ('productName', '../plain');",
                                              "escaping");
  EXPECT_EQ(lockNameOf(plain), "FERO KOVA QEL/vnengine/QEL/plain");
  EXPECT_EQ(lockNameOf(named), "FERO KOVA QEL/vnengine/Studio/Snow Day");
  EXPECT_EQ(lockNameOf(escaping), "FERO KOVA QEL/vnengine/QEL/escaping");  // refused, so not another game's
  std::filesystem::remove_all(dir);
}

TEST(VNStartup, SecondInstanceEndsAtOnceWithoutStarting) {
  PrivateLockFolder lockFolder;
  ASSERT_TRUE(lockFolder.ok());
  const std::filesystem::path demo = vnTestTempDir("vn_main_demo_");
  const std::string make = "timeout 300 " + std::string(VN_SOURCE_DIR) + "/scripts/make-demo '" + demo.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  int held = qelInstanceLockAcquire(lockNameOf(demo.string()).c_str(), kVnInstanceName);
  ASSERT_GE(held, 0);
  std::string err;
  EXPECT_EQ(runEngine(err, demo.string()), 0);
  // Nothing ran (no module, no application main); the one line says why.
  EXPECT_EQ(err.rfind("vnengine: another instance is already running", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // Another game starts while the first runs, and ends through its start-up script.
  const std::filesystem::path dir = vnTestTempDir("vn_main_other_");
  const std::string other = makeScriptGame(dir, "engine.debug('other game')\nengine.exit()\n");
  err.clear();
  EXPECT_EQ(runEngine(err, other), 0);
  EXPECT_NE(err.find("debug:other game"), std::string::npos) << err;
  qelInstanceLockRelease(held);

  // The application main runs this time: the demo game's title, left alone, plays the story by
  // itself to one of its endings, and the title's thread then asks the engine to quit.
  err.clear();
  EXPECT_EQ(runEngine(err, demo.string()), 0);
  for (const char* line : {"system_start \ndebug:title: no choice \ndebug:story: playing \n",
                           "debug:story: the end, scene 2 \n"}) {
    EXPECT_NE(err.find(line), std::string::npos) << line << " in:\n" << err;
  }
  std::filesystem::remove_all(demo);
  std::filesystem::remove_all(dir);
}

// The demo's engine in a child process: it reads the game folder's system.db (which here sends the
// user folder to the data folder), keeps user.db there across two runs and ends through its start-up script.
TEST(VNStartup, EngineKeepsItsSettingsAcrossTwoRuns) {
  PrivateLockFolder lockFolder;
  ASSERT_TRUE(lockFolder.ok());
  const std::filesystem::path dir = vnTestTempDir("vn_main_");
  const std::string game = (dir / "game").string();
  std::filesystem::create_directories(game);
  {
    Database system(game.c_str(), "system.db");
    ASSERT_EQ(system.exec("create table VariableTable (name TEXT, value, PRIMARY KEY (name));"
                          "insert into VariableTable values ('userPathType', 1);"),
              0);
  }
  std::filesystem::create_directories(game + "/script");
  std::ofstream(game + "/script/system_start.lua") << "engine.exit()\n";
  EnvScope data("XDG_DATA_HOME", (dir / "data").c_str());
  const std::string userFolder = (dir / "data" / "QEL" / "game").string();

  std::string err;
  EXPECT_EQ(runEngine(err, game), 0);
  ASSERT_TRUE(std::filesystem::is_regular_file(userFolder + "/user.db")) << err;
  {
    Database user(userFolder.c_str(), "user.db");
    Variable vars(&user);
    int speed = 0;
    vars.getInt("textSpeed", &speed, -1);
    EXPECT_EQ(speed, 2);  // the defaults were written back at exit
    vars.setInt("textSpeed", 33);
  }
  err.clear();
  EXPECT_EQ(runEngine(err, game), 0);
  {
    Database user(userFolder.c_str(), "user.db");
    Variable vars(&user);
    int speed = 0;
    vars.getInt("textSpeed", &speed, -1);
    EXPECT_EQ(speed, 33);  // read at start, written back unchanged
    std::string mincho;
    vars.getString("MINCHO", &mincho, "");
    EXPECT_EQ(mincho, "ＭＳ 明朝");
  }
  std::filesystem::remove_all(dir);
}

// Sets an environment variable for one scope; the old value (or its absence) comes back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The dynamic loader's own report (LD_DEBUG=files) of an empty game's run: every library the
// program loaded.
std::string loadedLibraries() {
  PrivateLockFolder lockFolder;
  if (!lockFolder.ok()) return "";
  const std::filesystem::path dir = vnTestTempDir("vn_main_libs_");
  const std::string game = makeScriptGame(dir, "engine.exit()\n");
  std::string err;
  {
    ScopedVariable debug("LD_DEBUG", "files");
    EXPECT_EQ(runEngine(err, game), 0);
  }
  std::filesystem::remove_all(dir);
  EXPECT_NE(err.find("file=libsqlite3"), std::string::npos) << "the loader's report is missing:\n" << err;
  return err;
}

// The web view and movie back ends are modules opened on a game's first page or movie: a game
// that shows neither never loads WebKitGTK, JavaScriptCore or GStreamer.
TEST(VNStartup, AGameWithoutPagesOrMoviesLoadsNeitherBackEnd) {
  const std::string err = loadedLibraries();
  for (const char* library : {"libgstreamer", "libwebkit2gtk", "libjavascriptcoregtk", "vnengine-movie",
                              "vnengine-webview"}) {
    EXPECT_EQ(err.find(library), std::string::npos) << library;
  }
}

// The window and SDL audio are modules too, opened only when the program tries them: a run on
// the headless screen and the null sound device loads neither GTK nor SDL.
TEST(VNStartup, AHeadlessSilentRunLoadsNoWindowOrSoundLibrary) {
  ScopedVariable screen("QEL_SCREEN", "headless");
  ScopedVariable sound("QEL_SOUND", "null");
  const std::string err = loadedLibraries();
  for (const char* library : {"vnengine-gtk", "libgtk-3", "libgdk-3", "libcairo", "vnengine-sdl", "libSDL2"}) {
    EXPECT_EQ(err.find(library), std::string::npos) << library;
  }
}

// QEL_FIRST_FRAME=exit ends the program once its first frame is shown (the start-up measure); a
// game that only waits would otherwise run for an hour.
TEST(VNStartup, FirstFrameExitEndsTheProgramAtItsFirstFrame) {
  PrivateLockFolder lockFolder;
  ASSERT_TRUE(lockFolder.ok());
  const std::filesystem::path dir = vnTestTempDir("vn_main_frame_");
  const std::string game = makeScriptGame(dir,
                                          "local layer = engine.createObject(\"Layer\", 0, 0, 64, 64)\n"
                                          "layer.show(true)\n"
                                          "engine.createObject(\"Timer\").wait(3600000)\n"
                                          "engine.exit()\n");
  std::string err;
  {
    ScopedVariable firstFrame("QEL_FIRST_FRAME", "exit");
    EXPECT_EQ(runEngine(err, game), 0);
  }
  EXPECT_NE(err.find("screen: first frame shown"), std::string::npos) << err;
  std::filesystem::remove_all(dir);
}

// The command line names a game folder or asks the program itself: help and version go to
// stdout, a mistyped option or a second name is answered with the usage and status 2, and none
// of them is taken for a game folder.
TEST(VNStartup, TheCommandLineAnswersHelpAndVersionAndRefusesTheRest) {
  PrivateLockFolder lockFolder;
  ASSERT_TRUE(lockFolder.ok());
  const std::string usage = "usage: vnengine [GAME_FOLDER]\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string outStart, errStart;
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, "vnengine ", ""},
      {{"-x"}, 2, "", usage},
      {{"--verbose"}, 2, "", usage},
      {{"--help", "game"}, 2, "", usage},
      {{"one", "two"}, 2, "", usage},
  };
  for (const auto& c : cases) {
    std::string err, out;
    EXPECT_EQ(runProgram(err, c.args, &out), c.status) << c.args[0] << err;
    EXPECT_EQ(out.rfind(c.outStart, 0), 0u) << c.args[0] << ": " << out;
    EXPECT_EQ(err.rfind(c.errStart, 0), 0u) << c.args[0] << ": " << err;
    if (c.errStart.empty()) EXPECT_EQ(err, "") << c.args[0];
    if (c.outStart.empty()) EXPECT_EQ(out, "") << c.args[0];
  }
  std::string err, out;
  ASSERT_EQ(runProgram(err, {"--version"}, &out), 0);
  EXPECT_TRUE(std::regex_match(out, std::regex("vnengine [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << out;
}

// A game that cannot run ends with status 1 and says why, instead of a window that stays black.
TEST(VNStartup, AGameThatCannotRunSaysWhyAndEndsWithStatusOne) {
  PrivateLockFolder lockFolder;
  ASSERT_TRUE(lockFolder.ok());
  const std::filesystem::path dir = vnTestTempDir("vn_main_broken_");
  const std::string noDb = (dir / "nodb").string();
  std::filesystem::create_directories(noDb + "/script");
  std::ofstream(noDb + "/script/system_start.lua") << "engine.exit()\n";
  const std::string noScript = makeScriptGame(dir, "", "", "noscript");
  std::filesystem::remove(noScript + "/script/system_start.lua");
  const std::string badScript = makeScriptGame(dir, "engine.debug('fine')\nx = = 1\n", "", "badscript");
  // Scripts that load and then fail, at once or after a wait, with no other thread left.
  const std::string failing = makeScriptGame(dir, "engine.debug('fine')\nerror('boom')\n", "", "failing");
  const std::string failingLater =
      makeScriptGame(dir, "delay(50, function() end).wait()\nlocal x = nil + 1\n", "", "failinglater");
  const struct {
    std::string game, why;
  } cases[] = {
      {noDb, "vnengine: no system.db in " + noDb + "/: this folder holds no game\n"},
      {noScript, "vnengine: the start script does not run: no script system_start (script/system_start.lua)\n"},
      {badScript, "vnengine: the start script does not run: [string \"script/system_start.lua\"]:2: "},
      {failing, "vnengine: the start script stopped with an error and nothing else runs: "
                "[string \"script/system_start.lua\"]:2: boom\n"},
      {failingLater, "vnengine: the start script stopped with an error and nothing else runs: "
                     "[string \"script/system_start.lua\"]:2: attempt to perform arithmetic on a nil value\n"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(runEngine(err, c.game), 1) << c.game << ":\n" << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.why << " in:\n" << err;
    EXPECT_EQ(err.find("can't open db"), std::string::npos) << err;
  }
  std::filesystem::remove_all(dir);
}

// A start script that fails while a thread it started still runs leaves the game to that thread.
TEST(VNStartup, AStartScriptFailingBesideARunningThreadLeavesTheGameRunning) {
  PrivateLockFolder lockFolder;
  ASSERT_TRUE(lockFolder.ok());
  const std::filesystem::path dir = vnTestTempDir("vn_main_failing_");
  const std::string game = makeScriptGame(
      dir, "fork(function() delay(200, function() end).wait(); engine.debug('still here'); engine.exit() end)\n"
           "error('boom')\n");
  std::string err;
  EXPECT_EQ(runEngine(err, game), 0) << err;
  EXPECT_NE(err.find("boom"), std::string::npos) << err;
  EXPECT_NE(err.find("still here"), std::string::npos) << err;
  EXPECT_EQ(err.find("the start script"), std::string::npos) << err;
  std::filesystem::remove_all(dir);
}

// Why a start cannot go on reaches stderr through the log and the player in a message box; the
// headless box, which only logs, is not asked to say it again.
TEST(VNStartup, AStartFailureIsLoggedAndShownInABox) {
  static std::vector<std::string> boxes;
  boxes.clear();
  static const QelMessageBoxEnv recording = {"recording", [](QelWindow*, const char* text, const char* title,
                                                             unsigned flags) -> int {
                                               boxes.push_back(std::string(title) + "|" + text + "|" +
                                                               std::to_string(flags));
                                               return QEL_IDOK;
                                             }};
  const QelMessageBoxEnv* saved = gsQelMessageBoxEnv;
  gsQelMessageBoxEnv = &recording;
  {
    LogCapture log;
    vnReportStartFailure("no system.db in /g/");
    EXPECT_EQ(log.text(), "vnengine: no system.db in /g/\n");
  }
  EXPECT_EQ(boxes, std::vector<std::string>{"起動エラー|no system.db in /g/|" + std::to_string(QEL_MB_OK | QEL_MB_ICONERROR)});
  gsQelMessageBoxEnv = &qelHeadlessMessageBoxEnv;
  {
    LogCapture log;
    vnReportStartFailure("again");
    EXPECT_EQ(log.text(), "vnengine: again\n");  // once
  }
  gsQelMessageBoxEnv = saved;
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace

namespace {

// The start-up's own file set-up on a real tree: game/bin is the module folder.
class VNPrepareSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.mkdir("game/bin");
    ASSERT_EQ(qelPathSetModuleDir(tree_.path("game/bin").c_str()), 0);
    ASSERT_EQ(qelPathInitModuleDir(nullptr), 0);
    ASSERT_EQ(qelFileModuleStart(), 0);
  }
  void TearDown() override {
    qelFileModuleStop();
    qelPathSetModuleDir(nullptr);
    qelPathInitModuleDir(nullptr);
  }
  FileTestTree tree_;
};

TEST_F(VNPrepareSourcesTest, ParentWithSystemDbBecomesTheBaseAndIsSearchedAfterTheModuleFolder) {
  tree_.write("game/system.db", "");
  tree_.write("game/bin/a.txt", "module");
  tree_.write("game/a.txt", "parent");
  tree_.write("game/b.txt", "parent only");
  EXPECT_FALSE(vnHasUpdateFolder());
  EXPECT_EQ(vnPrepareSources(), tree_.path("game/"));
  EXPECT_EQ(readByName("a.txt"), "module");
  EXPECT_EQ(readByName("b.txt"), "parent only");
}

TEST_F(VNPrepareSourcesTest, AnUpdateFolderInAnyCaseKeepsTheModuleFolderAndHidesItsFiles) {
  tree_.write("game/system.db", "");
  tree_.write("game/bin/UpDate/a.txt", "update");
  tree_.write("game/bin/a.txt", "module");
  tree_.write("game/bin/c.txt", "module only");
  tree_.write("game/b.txt", "parent only");
  EXPECT_TRUE(vnHasUpdateFolder());
  EXPECT_EQ(vnPrepareSources(), tree_.path("game/bin/"));
  EXPECT_EQ(readByName("a.txt"), "update");
  EXPECT_EQ(readByName("c.txt"), "module only");
  EXPECT_EQ(readByName("b.txt"), "<missing>");  // the parent is not a search root here
}

TEST_F(VNPrepareSourcesTest, AFileNamedUpdateIsNoUpdateFolder) {
  tree_.write("game/bin/update", "not a folder");
  EXPECT_FALSE(vnHasUpdateFolder());
  EXPECT_EQ(vnPrepareSources(), tree_.path("game/bin/"));  // no system.db in the parent either
}

}  // namespace
