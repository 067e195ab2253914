#include "platform/app/QelInstanceLock.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/app/QelApp.h"
#include "platform/files/QelPath.h"
#include "tests/common/ProcessScopes.h"

namespace {

// What a start through qelWinMain changes in the process before its lock test: the instance
// and the module folder (kept chosen here, so the start leaves it as it is).
class StartStateScope {
 public:
  ~StartStateScope() { qelAppInit(instance_); }

 private:
  QelInstance instance_ = qelAppGetInstance();
  ModuleDirScope moduleDir_{qelPathExecutableDir()};
};

}  // namespace

TEST(QelInstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
  const char* name = "QEL TEST/instance";
  int first = qelInstanceLockAcquire(name);
  ASSERT_GE(first, 0);
  EXPECT_EQ(qelInstanceLockAcquire(name), QEL_INSTANCE_ALREADY_RUNNING);
  qelInstanceLockRelease(first);
  int again = qelInstanceLockAcquire(name);
  EXPECT_GE(again, 0);
  qelInstanceLockRelease(again);
}

TEST(QelInstanceLock, NameBecomesOneFileName) {
  std::string path = qelInstanceLockPath("FERO KOVA QEL/vnengine");
  EXPECT_NE(path.find("FERO_KOVA_QEL_vnengine"), std::string::npos);
  EXPECT_EQ(path.find("QEL/vne"), std::string::npos);
}

// Two games whose company and product names read alike once blanks and separators are gone each
// hold a lock of their own, while a second start of the same game is still refused. A game whose
// names have no blank or such character keeps the lock file it always had.
TEST(QelInstanceLock, GamesWhoseNamesReadAlikeLockApart) {
  const char* program = "QEL TEST/games";
  const struct {
    const char* one;
    const char* other;
  } pairs[] = {
      {"QEL TEST/games/x y/z", "QEL TEST/games/x/y z"},
      {"QEL TEST/games/x_y/z", "QEL TEST/games/x/y_z"},
      {"QEL TEST/games/x y/z", "QEL TEST/games/x_y/z"},
      {"QEL TEST/games/a\\b/c", "QEL TEST/games/a/b/c"},
      {"QEL TEST/games/a%20b/c", "QEL TEST/games/a b/c"},
  };
  for (const auto& p : pairs) {
    int one = qelInstanceLockAcquire(p.one, program);
    ASSERT_GE(one, 0) << p.one;
    int other = qelInstanceLockAcquire(p.other, program);
    EXPECT_GE(other, 0) << p.other << " shares a lock with " << p.one;
    EXPECT_EQ(qelInstanceLockAcquire(p.one, program), QEL_INSTANCE_ALREADY_RUNNING) << p.one;
    EXPECT_EQ(qelInstanceLockAcquire(p.other, program), QEL_INSTANCE_ALREADY_RUNNING) << p.other;
    qelInstanceLockRelease(other);
    qelInstanceLockRelease(one);
    std::filesystem::remove(qelInstanceLockPath(p.one, program));
    std::filesystem::remove(qelInstanceLockPath(p.other, program));
  }
  const std::string plain = qelInstanceLockPath("FERO KOVA QEL/vnengine/maker/title", "FERO KOVA QEL/vnengine");
  EXPECT_EQ(std::filesystem::path(plain).filename().string().rfind("FERO_KOVA_QEL_vnengine_maker_title", 0), 0u) << plain;
}

// Names too long for one folder entry (a game's long company and product names) still lock: each
// keeps a file name of its own that fits.
TEST(QelInstanceLock, LongNamesStillLockAndStayApart) {
  const std::string base = "QEL TEST/" + std::string(300, 'c') + "/";
  const std::string one = base + "\xE3\x81\x82" + std::string(300, 'p');  // UTF-8 "あ" then bytes
  const std::string two = base + "\xE3\x81\x82" + std::string(301, 'p');
  const std::string pathOne = qelInstanceLockPath(one.c_str());
  EXPECT_NE(pathOne, qelInstanceLockPath(two.c_str()));
  EXPECT_LE(std::filesystem::path(pathOne).filename().string().size(), static_cast<size_t>(NAME_MAX));
  int first = qelInstanceLockAcquire(one.c_str());
  ASSERT_GE(first, 0);
  EXPECT_EQ(qelInstanceLockAcquire(one.c_str()), QEL_INSTANCE_ALREADY_RUNNING);
  int other = qelInstanceLockAcquire(two.c_str());
  EXPECT_GE(other, 0);
  qelInstanceLockRelease(other);
  qelInstanceLockRelease(first);
  std::filesystem::remove(pathOne);
  std::filesystem::remove(qelInstanceLockPath(two.c_str()));
}

// A second start ends with status 0 before anything starts, and says why on stderr. The lock is
// the game's own when the application names the game, else the program's.
TEST(QelInstanceLock, SecondStartEndsWithStatusZeroAndALine) {
  const struct {
    std::string (*gameInstanceName)();
    const char* held;
  } cases[] = {
      {nullptr, "QEL TEST/second start"},
      {[] { return std::string("QEL TEST/second start/one game"); }, "QEL TEST/second start/one game"},
  };
  for (const auto& c : cases) {
    static bool mainRan = false;
    mainRan = false;
    QelAppDescriptor app{};
    app.instanceName = "QEL TEST/second start";
    app.gameInstanceName = c.gameInstanceName;
    app.main = [] {
      mainRan = true;
      return 7;
    };
    int first = qelInstanceLockAcquire(c.held, app.instanceName);
    ASSERT_GE(first, 0);
    StartStateScope state;
    char program[] = "vnengine";
    char* argv[] = {program, nullptr};
    testing::internal::CaptureStderr();
    const int status = qelWinMain(&app, 1, argv);
    const std::string err = testing::internal::GetCapturedStderr();
    qelInstanceLockRelease(first);
    EXPECT_EQ(status, 0) << c.held;
    EXPECT_FALSE(mainRan) << c.held;
    EXPECT_NE(err.find("already running"), std::string::npos) << err;
    EXPECT_NE(err.find(qelInstanceLockPath(c.held, app.instanceName)), std::string::npos) << err;
  }
}
