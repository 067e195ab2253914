#include "platform/app/QelInstanceLock.h"

#include <gtest/gtest.h>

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
