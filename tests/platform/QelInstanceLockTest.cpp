#include "platform/app/QelInstanceLock.h"

#include <gtest/gtest.h>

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
    int first = qelInstanceLockAcquire(c.held);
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
    EXPECT_NE(err.find(qelInstanceLockPath(c.held)), std::string::npos) << err;
  }
}
