#include "platform/app/QelBackEndModule.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "tests/common/LogCapture.h"

namespace {

// Opens modules from a folder of the test's choosing and restores the executable's folder after.
class QelBackEndModuleTest : public ::testing::Test {
 protected:
  void TearDown() override { qelBackEndModuleSetDir(previous_.c_str()); }
  void useDir(const char* dir) { previous_ = qelBackEndModuleSetDir(dir); }

 private:
  std::string previous_;
};

// zlib stands in for a module: every binary of the project loads it anyway.
TEST_F(QelBackEndModuleTest, FindsTheSymbolOfAModuleInTheFolder) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
  const std::string path = info.dli_fname;
  useDir(path.substr(0, path.rfind('/')).c_str());
  EXPECT_NE(qelBackEndModuleSymbol("libz.so.1", "zlibVersion"), nullptr);
  LogCapture log;
  EXPECT_EQ(qelBackEndModuleSymbol("libz.so.1", "noSuchEntry"), nullptr);
  EXPECT_NE(log.text().find("libz.so.1 has no noSuchEntry"), std::string::npos) << log.text();
}

TEST_F(QelBackEndModuleTest, AMissingModuleIsNullWithALogLine) {
  useDir("/nonexistent-module-folder");
  LogCapture log;
  EXPECT_EQ(qelBackEndModuleSymbol("libz.so.1", "zlibVersion"), nullptr);
  EXPECT_NE(log.text().find("module /nonexistent-module-folder/libz.so.1 does not open"), std::string::npos)
      << log.text();
  // The default folder is the executable's: the module is not there either.
  EXPECT_EQ(qelBackEndModuleSetDir(nullptr), "/nonexistent-module-folder/");
  EXPECT_EQ(qelBackEndModuleSymbol("libz.so.1", "zlibVersion"), nullptr);
}

}  // namespace
