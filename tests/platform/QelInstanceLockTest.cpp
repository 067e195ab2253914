#include "platform/app/QelInstanceLock.h"

#include <gtest/gtest.h>

#include "platform/app/QelApp.h"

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

// A second start ends with status 0 before anything starts, and says why on stderr.
TEST(QelInstanceLock, SecondStartEndsWithStatusZeroAndALine) {
  static bool mainRan = false;
  mainRan = false;
  QelAppDescriptor app{};
  app.instanceName = "QEL TEST/second start";
  app.main = [] {
    mainRan = true;
    return 7;
  };
  int first = qelInstanceLockAcquire(app.instanceName);
  ASSERT_GE(first, 0);
  char program[] = "vnengine";
  char* argv[] = {program, nullptr};
  testing::internal::CaptureStderr();
  const int status = qelWinMain(&app, 1, argv);
  const std::string err = testing::internal::GetCapturedStderr();
  qelInstanceLockRelease(first);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(mainRan);
  EXPECT_NE(err.find("already running"), std::string::npos) << err;
  EXPECT_NE(err.find(qelInstanceLockPath(app.instanceName)), std::string::npos) << err;
}
