#include "platform/app/QelBackEndChoice.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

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

// A back end in a module is tried by opening the module and asking its entry for the env. zlib
// stands in for a module (every binary of the project loads it), its version text for the env.
TEST(QelBackEndTable, AModuleRowIsTheEnvItsEntryAnswersOrNothingWhenItDoesNotOpen) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
  const std::string path = info.dli_fname;
  const std::string previous = qelBackEndModuleSetDir(path.substr(0, path.rfind('/')).c_str());
  const char* const last = "last";
  QelBackEndTable<const char*, 3> table;
  EXPECT_EQ(table.addModule("none", "no-such-module.so", "zlibVersion"), 0);
  EXPECT_EQ(table.addModule("zlib", "libz.so.1", "zlibVersion"), 0);
  EXPECT_EQ(table.addModule(nullptr, "libz.so.1", "zlibVersion"), -1);
  EXPECT_EQ(table.addModule("zlib", nullptr, "zlibVersion"), -1);
  EXPECT_EQ(table.addModule("zlib", "libz.so.1", nullptr), -1);
  {
    LogCapture log;
    const char* chosen = qelChooseBackEnd<const char*>("QEL_TEST_BACKEND", "test", table.with({"last", yes, last}), last);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, zlibVersion());
    EXPECT_NE(log.text().find("no-such-module.so does not open"), std::string::npos) << log.text();
  }
  {
    // Named, a module that does not open is not available, and the next row that is wins.
    Wanted wanted("none");
    LogCapture log;
    EXPECT_STREQ(qelChooseBackEnd<const char*>("QEL_TEST_BACKEND", "test", table.with({"last", yes, last}), last),
                 zlibVersion());
    EXPECT_NE(log.text().find("test: none is not available"), std::string::npos) << log.text();
  }
  qelBackEndModuleSetDir(previous.c_str());
}

}  // namespace
