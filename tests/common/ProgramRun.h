// The program itself (build/vnengine) running on a small game while a test acts on it from
// outside, as a player's terminal or desktop does (a signal), then sees how it ended and what it
// left in the user folder. The game is made here with SQLite alone, so binaries that do not link
// the engine can use it.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

// A game folder `dir`/game whose start script is script; its system.db sends the user folder
// under XDG_DATA_HOME ("QEL/game/user.db" there).
inline std::string vnMakeSignalGame(const std::filesystem::path& dir, const std::string& script) {
  const std::filesystem::path game = dir / "game";
  std::filesystem::create_directories(game / "script");
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open((game / "system.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "create table VariableTable (name TEXT, value, PRIMARY KEY (name));"
                         "insert into VariableTable values ('userPathType', 1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::ofstream(game / "script" / "system_start.lua") << script;
  return game.string();
}

// The integer value of a variable in a user.db, or -1 when the file, the table or the row is
// missing.
inline int vnUserDbInt(const std::string& path, const char* name) {
  if (!std::filesystem::is_regular_file(path)) return -1;
  sqlite3* db = nullptr;
  int value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(db, "select value from VariableTable where name = ?", -1, &row, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(row, 1, name, -1, SQLITE_STATIC);
      if (sqlite3_step(row) == SQLITE_ROW) value = sqlite3_column_int(row, 0);
    }
    sqlite3_finalize(row);
  }
  sqlite3_close(db);
  return value;
}

inline int64_t vnMonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// One run of the program on a game folder, with stderr captured. env ("NAME=value") is added to
// the test's environment, replacing variables of the same name. The program dies with the test
// (a parent-death signal), and a run the test leaves running is killed when the object goes.
class VnProgramRun {
 public:
  VnProgramRun(const std::string& game, const std::vector<std::string>& env) {
    std::vector<std::string> vars = env;
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      const std::string name = var.substr(0, var.find('=') + 1);
      bool replaced = false;
      for (const std::string& v : env) replaced = replaced || v.rfind(name, 0) == 0;
      if (!replaced) vars.push_back(var);
    }
    std::string exe = std::string(VN_BINARY_DIR) + "/vnengine";
    std::string folder = game;
    std::vector<char*> argv = {exe.data(), folder.data(), nullptr};
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls until the program runs.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(err[1], 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(err[1]);
    errFd_ = err[0];
  }
  ~VnProgramRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (errFd_ >= 0) close(errFd_);
  }
  VnProgramRun(const VnProgramRun&) = delete;
  VnProgramRun& operator=(const VnProgramRun&) = delete;

  bool started() const { return pid_ > 0 && errFd_ >= 0; }
  pid_t pid() const { return pid_; }
  const std::string& err() const { return err_; }

  // Reads stderr until it holds text; false when limitMs pass or the program ends first.
  bool waitForText(const std::string& text, int limitMs) {
    const int64_t deadline = vnMonotonicMs() + limitMs;
    while (err_.find(text) == std::string::npos) {
      const int64_t left = deadline - vnMonotonicMs();
      if (left <= 0 || !readSome(static_cast<int>(left))) return err_.find(text) != std::string::npos;
    }
    return true;
  }
  // The wait status once the program has ended, reading its stderr meanwhile; -1 when it still
  // runs after limitMs (it is then killed).
  int waitExit(int limitMs) {
    const int64_t deadline = vnMonotonicMs() + limitMs;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        while (readSome(0)) {
        }
        return status;
      }
      const int64_t left = deadline - vnMonotonicMs();
      if (left <= 0) return -1;
      if (!readSome(static_cast<int>(std::min<int64_t>(left, 20)))) usleep(10000);
    }
  }

 private:
  // One read of stderr, waiting up to timeoutMs for it; false at its end or when nothing came.
  bool readSome(int timeoutMs) {
    pollfd p{errFd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(errFd_, buf, sizeof buf);
    if (n <= 0) return false;
    err_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int errFd_ = -1;
  bool ended_ = false;
  std::string err_;
};

// The script of a game that changes a setting while it runs (the text speed to 7) and then waits
// for an hour, saying "debug:ready" once it has done both.
constexpr const char* kVnSettingThenWaitScript =
    "engine.setTextSpeed(7)\n"
    "engine.debug('ready')\n"
    "engine.createObject(\"Timer\").wait(3600000)\n"
    "engine.exit()\n";

// Runs that game with env, sends it signal once it is ready and expects the orderly end: the
// program ends on the signal within the bound, and user.db holds the setting made during the run.
// whileRunning, when given, looks at the running program first (the back end the run is about).
// script, when given, stands in for that game's: it sets the text speed to 7 and says
// "debug:ready" too.
inline void vnExpectSignalEndsTheGameInOrder(const std::filesystem::path& dir, int signal,
                                             const std::vector<std::string>& extraEnv,
                                             const std::function<void(const VnProgramRun&)>& whileRunning = {},
                                             const char* script = kVnSettingThenWaitScript) {
  const std::string game = vnMakeSignalGame(dir, script);
  std::vector<std::string> env = extraEnv;
  env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
  env.push_back("XDG_RUNTIME_DIR=" + dir.string());  // a lock folder of the test's own
  VnProgramRun run(game, env);
  EXPECT_TRUE(run.started());
  if (!run.started()) return;
  EXPECT_TRUE(run.waitForText("debug:ready", 60000)) << run.err();
  if (whileRunning) whileRunning(run);
  EXPECT_EQ(kill(run.pid(), signal), 0);
  // The program ends well within this; the bound only keeps a hang from holding the test.
  const int status = run.waitExit(20000);
  EXPECT_NE(status, -1) << "still running after " << strsignal(signal) << ":\n" << run.err();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status << "\n" << run.err();
  EXPECT_NE(run.err().find("the game ends"), std::string::npos) << run.err();
  EXPECT_EQ(vnUserDbInt((dir / "data" / "QEL" / "game" / "user.db").string(), "textSpeed"), 7) << run.err();
}

// Whether the running program has mapped a library whose name holds library.
inline bool vnProgramMaps(const VnProgramRun& run, const char* library) {
  std::ifstream maps("/proc/" + std::to_string(run.pid()) + "/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return mapped.find(library) != std::string::npos;
}
