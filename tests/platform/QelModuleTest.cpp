/*
 * Tests module ordering through qelAppRun. Table modules start in order, the descriptor's main
 * runs, and the modules then stop in the same order. Each fake start and stop appends to gTrace.
 * The fixture resets module states to 0 before each test, then clears the table and descriptor
 * after it. The last test checks the library's own module table.
 */
#include "platform/app/QelModule.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/app/QelApp.h"

namespace {

std::string gTrace;
// Return value of startB, set per test to make module b fail.
int gResultB = 0;

int startA() { gTrace += "+A"; return 0; }
int startB() { gTrace += "+B"; return gResultB; }
int startC() { gTrace += "+C"; return 0; }
int startD() { gTrace += "+D"; return 7; }  // a failing dependency
void stopA() { gTrace += "-A"; }
void stopB() { gTrace += "-B"; }
void stopC() { gTrace += "-C"; }
void stopD() { gTrace += "-D"; }

int gMainRuns = 0;
int fakeMain() { ++gMainRuns; gTrace += "main"; return 42; }

class QelModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrace.clear();
    gMainRuns = 0;
    gResultB = 0;
    // State 0 means never started; the tests expect 2 after a stop.
    for (QelModule* m : {&a, &b, &c, &d}) m->state = 0;
  }
  void TearDown() override {
    qelModuleUseTable(nullptr, 0);
    qelAppSetDescriptor(nullptr);
  }
  int run(QelModule* const* table, size_t n) {
    qelModuleUseTable(table, n);
    // Only the name and main are set; qelAppRun returns main's result, 42 here.
    static const QelAppDescriptor app = {"test", nullptr, nullptr, nullptr, fakeMain, nullptr};
    qelAppSetDescriptor(&app);
    return qelAppRun();
  }

  QelModule a{"a", 0, startA, stopA, nullptr};
  QelModule b{"b", 0, startB, stopB, nullptr};
  QelModule c{"c", 0, startC, stopC, nullptr};
  QelModule d{"d", 0, startD, stopD, nullptr};
};

TEST_F(QelModuleTest, StartsInOrderRunsMainAndStopsInTheSameOrder) {
  QelModule* table[] = {&a, &b, &c};
  EXPECT_EQ(run(table, 3), 42);
  EXPECT_EQ(gTrace, "+A+B+Cmain-A-B-C");
  // State 2 marks a stopped module.
  for (QelModule* m : table) EXPECT_EQ(m->state, 2);
}

TEST_F(QelModuleTest, FailedStartSkipsLaterModulesAndMainButIsStillStopped) {
  gResultB = 5;
  QelModule* table[] = {&a, &b, &c};
  // b's failure code 5 becomes qelAppRun's result: c never starts, while a and b, which did start,
  // are still stopped.
  EXPECT_EQ(run(table, 3), 5);
  EXPECT_EQ(gMainRuns, 0);
  EXPECT_EQ(gTrace, "+A+B-A-B");
  EXPECT_EQ(b.state, 2);
  EXPECT_EQ(c.state, 0);
}

TEST_F(QelModuleTest, DependenciesStartFirstOnceAndTheirResultIsIgnored) {
  QelModule* deps[] = {&d, &a, nullptr};
  c.dependencies = deps;
  QelModule* table[] = {&c, &a, &d};
  EXPECT_EQ(run(table, 3), 42);
  // c's dependencies d and a start before c. a, listed again in the table, starts only once, and
  // d's failure 7 does not end the run. Stopping follows table order c, a, d.
  EXPECT_EQ(gTrace, "+D+A+Cmain-C-A-D");
}

TEST_F(QelModuleTest, DependencyCycleEnds) {
  QelModule* depsOfA[] = {&b, nullptr};
  QelModule* depsOfB[] = {&a, nullptr};
  a.dependencies = depsOfA;
  b.dependencies = depsOfB;
  QelModule* table[] = {&a, &b};
  EXPECT_EQ(run(table, 2), 42);
  // Starting a first starts its dependency b; b's dependency a is already underway, so the cycle
  // ends and b starts before a.
  EXPECT_EQ(gTrace, "+B+Amain-A-B");
}

TEST_F(QelModuleTest, StateNeverGoesBackSoASecondStartDoesNothing) {
  EXPECT_EQ(qelModuleStart(&d), 7);
  // The second start returns 0 without calling startD again.
  EXPECT_EQ(qelModuleStart(&d), 0);
  qelModuleStop(&d);
  qelModuleStop(&d);
  EXPECT_EQ(d.state, 2);
  // stopD ran both times, yet the state stays 2.
  EXPECT_EQ(gTrace, "+D-D-D");
}

TEST(QelModuleTable, HasTheTenLibraryModulesInOrder) {
  const QelModule* expected[] = {&qelEnvModule,   &qelFileModule, &qelScreenModule, &qelSoundModule,
                                 &qelPixmapModule, &qelEventModule, &qelBpixModule, &qelFontModule,
                                 &qelLogModule,   &qelUtyCRC};
  const char* names[] = {"qelEnvModule",   "qelFileModule", "qelScreenModule", "qelSoundModule",
                         "qelPixmapModule", "qelEventModule", "qelBpixModule", "qelFontModule",
                         "qelLogModule",   "qelUtyCRC"};
  for (size_t i = 0; i < 10; ++i) EXPECT_STREQ(expected[i]->name, names[i]);
  ASSERT_NE(qelPixmapModule.dependencies, nullptr);
  // The pixmap module's dependency list is present but holds only the terminating nullptr.
  EXPECT_EQ(qelPixmapModule.dependencies[0], nullptr);
}

}  // namespace
