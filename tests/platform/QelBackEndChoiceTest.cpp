#include "platform/app/QelBackEndChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/LogCapture.h"

namespace {

int yes() { return 1; }
int no() { return 0; }

// Stand-ins for env records: the choice only hands one of them back.
const int kFirst = 1, kSecond = 2, kLast = 3;

// Sets QEL_TEST_BACKEND for one scope.
class Wanted {
 public:
  explicit Wanted(const char* name) {
    if (name) setenv("QEL_TEST_BACKEND", name, 1);
  }
  ~Wanted() { unsetenv("QEL_TEST_BACKEND"); }
};

TEST(QelBackEndTable, AddedRowsComeInOrderBeforeTheLastOne) {
  struct Case {
    const char* wanted;
    int (*firstAvailable)();
    const int* chosen;
    const char* logged;  // null: nothing
  };
  const Case cases[] = {
      {nullptr, yes, &kFirst, nullptr},
      {nullptr, no, &kSecond, nullptr},              // the first one that is available
      {"second", yes, &kSecond, nullptr},             // named, ahead of an earlier row
      {"last", yes, &kLast, nullptr},                 // the always-there row can be named too
      {"first", no, &kSecond, "test: first is not available"},
      {"nosuch", yes, &kFirst, "test: no back end named nosuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted ? c.wanted : "(none)");
    QelBackEndTable<const int*, 2> table;
    ASSERT_EQ(table.add("first", c.firstAvailable, &kFirst), 0);
    ASSERT_EQ(table.add("second", yes, &kSecond), 0);
    Wanted wanted(c.wanted);
    LogCapture log;
    EXPECT_EQ(qelChooseBackEnd<const int*>("QEL_TEST_BACKEND", "test", table.with({"last", yes, &kLast}), &kLast),
              c.chosen);
    if (c.logged) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    } else {
      EXPECT_EQ(log.text(), "");
    }
  }
}

TEST(QelBackEndTable, RefusesIncompleteRowsAndRowsBeyondItsSize) {
  QelBackEndTable<const int*, 1> table;
  EXPECT_EQ(table.add(nullptr, yes, &kFirst), -1);
  EXPECT_EQ(table.add("a", nullptr, &kFirst), -1);
  EXPECT_EQ(table.add("a", yes, nullptr), -1);
  EXPECT_EQ(table.add("a", no, &kFirst), 0);
  EXPECT_EQ(table.add("b", yes, &kSecond), -1);
  // Nothing added is available: the always-there row, then the fallback when even that is not.
  EXPECT_EQ(qelChooseBackEnd<const int*>("QEL_TEST_BACKEND", "test", table.with({"last", yes, &kLast}), &kFirst),
            &kLast);
  EXPECT_EQ(qelChooseBackEnd<const int*>("QEL_TEST_BACKEND", "test", table.with({"last", no, &kLast}), &kFirst),
            &kFirst);
}

}  // namespace
