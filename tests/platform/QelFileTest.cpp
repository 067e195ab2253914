#include "platform/files/QelFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/QelArchive.h"
#include "tests/platform/FileTestTree.h"

namespace {

// A file system that has no file and records what it was asked.
struct Probe {
  std::vector<std::string> names;
  std::vector<int> modes;
};
Probe gProbe;

int probeCreate(const QelFileSystemClass*, const void* arg, void** user) {
  *user = nullptr;
  return arg ? -7 : 0;  // any argument: refuse with a code of our own
}
int probeExists(const char* name, int mode, void*) {
  gProbe.names.push_back(name);
  gProbe.modes.push_back(mode);
  return -1;
}
const QelFileSystemClass kProbeFs = {&qelNullFileSystem, sizeof(QelStream), nullptr, probeCreate,
                                     nullptr, probeExists, nullptr};

// A search root like the application's: a fixed prefix before relative names; `null` answers none.
std::vector<int> gIndexes;
int rootCreate(const QelSearchPathProvider*, const void* arg, void** user) {
  *user = new std::string(static_cast<const char*>(arg));
  return 0;
}
void rootDestroy(void* user) { delete static_cast<std::string*>(user); }
const char* rootNext(void* user, int index, const char* name, char* buffer, size_t size) {
  gIndexes.push_back(index);
  const std::string& root = *static_cast<std::string*>(user);
  if (root == "null") return nullptr;
  if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return name;
  std::string joined = root + name;
  if (joined.size() >= size) return nullptr;
  std::memcpy(buffer, joined.c_str(), joined.size() + 1);
  return buffer;
}
const QelSearchPathProvider kRoot = {rootCreate, rootDestroy, rootNext};

class QelFile : public ::testing::Test {
 protected:
  void SetUp() override {
    gProbe = {};
    gIndexes.clear();
  }
  FileTestTree tree_;
  FileModuleScope scope_{tree_};
};

TEST_F(QelFile, ModeTextBecomesModeBits) {
  qelFileSystemUnregisterAll();  // the probe alone: a native write test would create the file
  ASSERT_EQ(qelFileSystemRegister(&kProbeFs, nullptr), 0);
  const std::pair<const char*, int> cases[] = {
      {"rb", 0x100}, {"wb", 0x200}, {"r+b", 0x300}, {"w+", 0x300}, {"R", 0x100},
      {"W+b", 0x300}, {"rw", 0x300}, {"a", 0},      {"bt", 0},     {"", 0},
  };
  for (const auto& [text, mode] : cases) {
    gProbe = {};
    EXPECT_EQ(qelFileOpen("nothing", text), nullptr);
    ASSERT_FALSE(gProbe.modes.empty()) << text;
    EXPECT_EQ(gProbe.modes[0], mode) << text;
  }
  // The existence test always asks for reading, whatever the caller's mode.
  gProbe = {};
  EXPECT_EQ(qelFileExists("nothing", QEL_FILE_WRITE), 0);
  ASSERT_FALSE(gProbe.modes.empty());
  EXPECT_EQ(gProbe.modes[0], QEL_FILE_READ);
}

TEST_F(QelFile, CandidatesComeNewestRootFirstThenTheNameItself) {
  ASSERT_EQ(qelFileSystemRegister(&kProbeFs, nullptr), 0);
  EXPECT_EQ(qelFileOpen("x.txt", "rb"), nullptr);
  EXPECT_EQ(gProbe.names, std::vector<std::string>{tree_.path("x.txt")});  // no roots: one candidate

  ASSERT_EQ(qelFileAddSearchPath(&kRoot, "p1/"), 0);
  ASSERT_EQ(qelFileAddSearchPath(&kRoot, "null"), 0);
  ASSERT_EQ(qelFileAddSearchPath(&kRoot, "p3/"), 0);
  gProbe = {};
  EXPECT_EQ(qelFileOpen("x.txt", "rb"), nullptr);
  EXPECT_EQ(gProbe.names, (std::vector<std::string>{tree_.path("p3/x.txt"), tree_.path("p1/x.txt"),
                                                    tree_.path("x.txt")}));
  EXPECT_EQ(gIndexes, (std::vector<int>{0, 1, 2}));  // each root asked once, counting those asked

  // Absolute names are never joined to the module folder.
  gProbe = {};
  EXPECT_EQ(qelFileOpen("/abs/x.txt", "rb"), nullptr);
  EXPECT_EQ(gProbe.names, (std::vector<std::string>{"/abs/x.txt", "/abs/x.txt", "/abs/x.txt"}));
}

TEST_F(QelFile, RefusedMountsAreNotPushed) {
  EXPECT_EQ(qelFileSystemRegister(&kProbeFs, "refuse"), -7);
  EXPECT_EQ(qelFileSystemRegister(nullptr, nullptr), -1);
  EXPECT_EQ(qelFileAddSearchPath(nullptr, nullptr), -1);
  EXPECT_EQ(qelFileOpen("x.txt", "rb"), nullptr);
  EXPECT_TRUE(gProbe.names.empty());
}

// The application's mounts: the native class first, the archives "axr" to "ax20", and roots.
void mountLikeTheApplication(bool update) {
  qelFileSystemUnregisterAll();
  qelFileRemoveSearchPaths();
  ASSERT_EQ(qelFileSystemRegister(&qelStdioFileSystem, nullptr), 0);
  for (int i = 1; i <= 20; ++i) {
    const std::string ext = i == 1 ? "axr" : "ax" + std::to_string(i);
    ASSERT_EQ(qelFileSystemRegister(&qelArchiveFileSystem, ext.c_str()), 0);
  }
  char dir[260];
  qelPathGetModuleDir(dir, sizeof dir);
  const std::string module = dir;
  for (const std::string& root : update ? std::vector<std::string>{"", "update/"}
                                        : std::vector<std::string>{"../", ""}) {
    ASSERT_EQ(qelFileAddSearchPath(&kRoot, (module + root).c_str()), 0);
  }
}

TEST_F(QelFile, SearchOrderOfTheApplication) {
  tree_.mkdir("game");
  ASSERT_EQ(qelPathSetModuleDir(tree_.path("game").c_str()), 0);
  ASSERT_EQ(qelPathInitModuleDir(nullptr), 0);

  // With an update folder: update, then the module folder.
  tree_.write("game/update/data/a.txt", "update");
  tree_.write("game/data/a.txt", "module");
  mountLikeTheApplication(true);
  EXPECT_EQ(readByName("data/a.txt"), "update");
  std::filesystem::remove(tree_.path("game/update/data/a.txt"));
  EXPECT_EQ(readByName("data/a.txt"), "module");

  // Without: the module folder, then its parent.
  tree_.write("data/b.txt", "parent");
  mountLikeTheApplication(false);
  EXPECT_EQ(readByName("data/b.txt"), "parent");
  tree_.write("game/data/b.txt", "module");
  EXPECT_EQ(readByName("data/b.txt"), "module");

  // Under one candidate: "ax20" down to "ax2", then "axr", then native files.
  for (const char* ext : {"axr", "ax2", "ax10", "ax20"}) {
    tree_.write(std::string("pack/c.txt"), ext);
    tree_.pack("pack", ext, "-o '" + tree_.path(std::string("game/data.") + ext) + "'");
  }
  tree_.write("game/data/c.txt", "native");
  for (const char* expected : {"ax20", "ax10", "ax2", "axr", "native"}) {
    mountLikeTheApplication(false);
    EXPECT_EQ(readByName("data/c.txt"), expected);
    std::filesystem::remove(tree_.path(std::string("game/data.") + expected));
  }

  // Roots are the outer loop: a native file under "update" beats an archive of the module folder.
  tree_.pack("pack", "ax20", "-o '" + tree_.path("game/data.ax20") + "'");
  tree_.write("game/update/data/c.txt", "update native");
  mountLikeTheApplication(true);
  EXPECT_EQ(readByName("data/c.txt"), "update native");
  EXPECT_EQ(qelFileExists("data/c.txt", QEL_FILE_READ), 1);
  EXPECT_EQ(qelFileExists("data/none.txt", QEL_FILE_READ), 0);

  // Writing creates the file at the first candidate where it can be made: inside "update".
  QelStream* w = qelFileOpen("data/new.txt", "wb");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ops->write(w, "new", 3), 3u);
  w->ops->close(w);
  EXPECT_EQ(tree_.read("game/update/data/new.txt"), "new");
  EXPECT_FALSE(std::filesystem::exists(tree_.path("game/data/new.txt")));
}

TEST_F(QelFile, WholeItemsAndTheNullClass) {
  tree_.write("ten.bin", "0123456789");
  QelStream* s = qelFileOpen("ten.bin", "rb");
  ASSERT_NE(s, nullptr);
  char buf[16];
  EXPECT_EQ(qelFileRead(buf, 4, 3, s), 2u);
  EXPECT_EQ(qelFileRead(buf, 0, 3, s), 0u);
  EXPECT_EQ(qelFileRead(buf, SIZE_MAX / 2, 3, s), 0u);  // the product does not fit
  EXPECT_EQ(qelFileWrite(buf, 1, 1, s), 0u);           // opened for reading
  s->ops->close(s);

  EXPECT_EQ(qelFileSystemOpen(&qelNullFileSystem, tree_.path("ten.bin").c_str(), QEL_FILE_READ,
                              nullptr),
            nullptr);
  QelStream* n = qelNullFileSystem.newStream(&qelNullFileSystem, &qelNullFileSystem, nullptr);
  ASSERT_NE(n, nullptr);
  EXPECT_LT(n->ops->open(n, "x", QEL_FILE_READ), 0);
  EXPECT_EQ(n->ops->read(n, buf, 4), 0u);
  EXPECT_EQ(n->ops->size(n), 0u);
  n->ops->close(n);

  // After unregistering everything, nothing opens; the native class must be registered again.
  qelFileSystemUnregisterAll();
  EXPECT_EQ(readByName("ten.bin"), "<missing>");
  ASSERT_EQ(qelFileSystemRegister(&qelStdioFileSystem, nullptr), 0);
  EXPECT_EQ(readByName("ten.bin"), "0123456789");
}

}  // namespace
