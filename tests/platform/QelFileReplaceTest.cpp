// Replacing a file whole: a replace that succeeds clears away the stale temporaries that replaces
// killed half way left beside the same name, and nothing else; and a replace that fails names the
// file in the log in the log's own code page.
#include "platform/files/QelFileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "platform/util/QelCp932.h"
#include "tests/common/SmallDisk.h"
#include "tests/platform/FileTestTree.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Sets the modification time of path (never through a link) to seconds ago.
void makeOld(const std::string& path, time_t seconds) {
  const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

class QelFileReplaceTest : public ::testing::Test {
 protected:
  FileTestTree tree_;
  FileModuleScope scope_{tree_};
};

TEST_F(QelFileReplaceTest, ASuccessfulReplaceRemovesOnlyItsOwnStaleTemporaries) {
  tree_.write("saves/s1.png", "old save");
  tree_.write("victim", "not to be touched");
  const struct {
    const char* name;
    time_t age;   // seconds
    bool stays;
  } planted[] = {
      {"s1.png.aB3dE9.tmp", 120, false},    // left by a killed save
      {"s1.png.Zz0000.tmp", 3600 * 24, false},
      {"s1.png.fresh1.tmp", 5, true},       // a save may be writing it now
      {"s2.png.abcdef.tmp", 120, true},     // another save's
      {"s1.png.abcdef.tmp.bak", 120, true}, // not the pattern
      {"s1.png.abc.tmp", 120, true},
      {"s1.png.ab-def.tmp", 120, true},
      {"xs1.png.abcdef.tmp", 120, true},
  };
  for (const auto& p : planted) {
    tree_.write("saves/" + std::string(p.name), "partial");
    makeOld(tree_.path("saves/" + std::string(p.name)), p.age);
  }
  // Names of the pattern that are no regular file: a link to a file outside, and a folder.
  ASSERT_EQ(symlink(tree_.path("victim").c_str(), tree_.path("saves/s1.png.LiNk00.tmp").c_str()), 0);
  makeOld(tree_.path("saves/s1.png.LiNk00.tmp"), 120);
  tree_.mkdir("saves/s1.png.dir000.tmp");
  makeOld(tree_.path("saves/s1.png.dir000.tmp"), 120);

  ASSERT_EQ(qelFileReplace(tree_.path("saves/s1.png").c_str(), "new save", 8), 0);
  EXPECT_EQ(tree_.read("saves/s1.png"), "new save");
  std::set<std::string> expected = {"s1.png", "s1.png.LiNk00.tmp", "s1.png.dir000.tmp"};
  for (const auto& p : planted)
    if (p.stays) expected.insert(p.name);
  EXPECT_EQ(namesIn(tree_.path("saves")), expected);
  EXPECT_EQ(tree_.read("victim"), "not to be touched");
}

TEST_F(QelFileReplaceTest, FailuresNameTheFileInTheLogsCodePage) {
  // A folder whose name is not ASCII: the log takes CP932 (as the literal is), the disk has UTF-8.
  const std::string folder = tree_.path(qelCp932ToUtf8("セーブ"));
  fs::create_directories(folder + "/s1.png/inside");  // a folder the new file cannot replace
  SmallDisk disk(folder + "/full", 256);
  const std::string big(1 << 20, 'x');
  const struct {
    const char* what;
    std::string name;  // native
    std::string line;
    bool needsDisk;
  } cases[] = {
      {"create", folder + "/missing/s1.png", "/missing/s1.png.", false},
      {"replace", folder + "/s1.png", "/s1.png: can't replace the file", false},
      {"write", folder + "/full/s1.png", "/full/s1.png.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsDisk && !disk.mounted()) {
      std::printf("write failure not tried: %s\n", disk.refusal().c_str());
      continue;
    }
    LogCapture log;
    EXPECT_EQ(qelFileReplace(qelUtf8ToCp932(c.name).c_str(), big.data(), big.size()), -1);
    const std::string text = log.text();
    EXPECT_NE(text.find(tree_.root() + "セーブ" + c.line), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("can't ") + c.what + " the file"), std::string::npos) << text;
  }
}
