#include "platform/files/QelIndexedFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/FileTestTree.h"

namespace {

class QelIndexedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.write("data/a/x.png", "ax");
    tree_.write("data/b/x.png", "bx");
    tree_.write("data/b/c/X.PNG", "bcx");
    tree_.write("data/b/only.txt", "only");
    tree_.write("data/README", "1");
    tree_.write("data/z/README", "2");  // no '.': a repeat, but not a conflict
    tree_.write("data/skip/ignore", "");
    tree_.write("data/skip/hidden.png", "h");
    tree_.write("data/skip/deep/hidden2.png", "h2");
    qelFileSystemUnregisterAll();
    ASSERT_EQ(qelFileSystemRegister(&qelIndexedFolderFileSystem, "ignore"), 0);
  }
  FileTestTree tree_;
  FileModuleScope scope_{tree_};
};

TEST_F(QelIndexedFolder, FirstFoundWinsAndConflictsAreLogged) {
  LogCapture capture;
  EXPECT_EQ(readByName("data/x.png"), "ax");
  const std::string log = capture.taken();
  EXPECT_NE(log.find("conflict: a/x.png, b/c/X.PNG, b/x.png\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("README"), std::string::npos) << log;
  // The index of a folder is built once: later lookups log nothing.
  EXPECT_EQ(readByName("data/ONLY.txt"), "only");
  EXPECT_EQ(readByName("DATA/x.png"), "ax");
  EXPECT_EQ(capture.taken(), "");
  EXPECT_EQ(readByName("data\\README"), "1");
}

// A name right inside the game folder is looked up in the index of the whole game folder; its
// folder is the module folder itself, down to its final separator.
TEST_F(QelIndexedFolder, NamesAtTheRootOfTheGameFolderUseItsIndex) {
  EXPECT_EQ(readByName("only.txt"), "only");
  EXPECT_EQ(readByName("\n\n"), "<missing>");
  EXPECT_EQ(qelFileOpen("\n\n", "rb"), nullptr);
  EXPECT_EQ(qelFileExists("ONLY.TXT", QEL_FILE_READ), 1);
}

TEST_F(QelIndexedFolder, TooLongPathsAreLoggedAndLeftOut) {
  std::string deep = "long/";
  while (tree_.root().size() + deep.size() < 2048) deep += std::string(200, 'd') + "/";
  tree_.write(deep + "lost.png", "");
  tree_.write("long/kept.png", "kept");
  LogCapture capture;
  EXPECT_EQ(readByName("long/lost.png"), "<missing>");
  EXPECT_EQ(readByName("long/kept.png"), "kept");
  EXPECT_NE(capture.taken().find("too long path: "), std::string::npos);
}

TEST_F(QelIndexedFolder, MarkedSubtreesAreLeftOut) {
  EXPECT_EQ(readByName("data/hidden.png"), "<missing>");
  EXPECT_EQ(readByName("data/hidden2.png"), "<missing>");
  EXPECT_EQ(readByName("data/skip/hidden.png"), "<missing>");  // the marked folder itself
  EXPECT_EQ(readByName("data/b/x.png"), "bcx");  // its own index; "c/" comes before "x.png"
}

TEST_F(QelIndexedFolder, ReadOnlyAndNeverRefreshed) {
  EXPECT_EQ(qelFileOpen("data/x.png", "r+b"), nullptr);
  EXPECT_EQ(qelFileOpen("data/x.png", "wb"), nullptr);
  EXPECT_EQ(tree_.read("data/a/x.png"), "ax");
  EXPECT_EQ(qelFileExists("data/x.png", QEL_FILE_READ), 1);
  tree_.write("data/a/later.png", "later");
  EXPECT_EQ(readByName("data/later.png"), "<missing>");
  void* user = nullptr;
  ASSERT_EQ(qelIndexedFolderFileSystem.create(&qelIndexedFolderFileSystem, "ignore", &user), 0);
  EXPECT_NE(qelIndexedFolderFileSystem.exists("x.png", QEL_FILE_READ, user), 0);  // no folder
  qelIndexedFolderFileSystem.destroy(user);
}

TEST_F(QelIndexedFolder, OnlyFoldersInsideTheGameFolderAreIndexed) {
  // A tree next to the game folder, with a file that only an index of it would find.
  std::string root = tree_.root();
  root.pop_back();
  const std::string outside = root + "-outside";
  std::filesystem::create_directories(outside + "/sub");
  std::ofstream(outside + "/sub/deep.png") << "secret";
  const std::string leaf = std::filesystem::path(outside).filename().string();
  EXPECT_EQ(readByName(("../" + leaf + "/deep.png").c_str()), "<missing>");
  EXPECT_EQ(readByName(("..\\" + leaf + "\\deep.png").c_str()), "<missing>");
  EXPECT_EQ(readByName((outside + "/deep.png").c_str()), "<missing>");
  EXPECT_EQ(readByName(("data/../../" + leaf + "/deep.png").c_str()), "<missing>");
  EXPECT_EQ(qelIndexedFolderCount(), 0u);
  std::filesystem::remove_all(outside);
  // Every spelling of one folder shares its index.
  for (const char* name : {"data/x.png", "data/./x.png", "data//x.png", "data\\x.png", "./data/x.png", "DATA/X.PNG"}) {
    EXPECT_EQ(readByName(name), "ax") << name;
  }
  EXPECT_EQ(qelIndexedFolderCount(), 1u);
}

TEST_F(QelIndexedFolder, MissingFoldersKeepNothing) {
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(readByName(("missing" + std::to_string(i) + "/x.png").c_str()), "<missing>");
  }
  EXPECT_EQ(readByName("data/nosuch/x.png"), "<missing>");
  EXPECT_EQ(qelIndexedFolderCount(), 0u);
  // A folder missing at its first lookup is indexed once it exists.
  EXPECT_EQ(readByName("late/y.png"), "<missing>");
  tree_.write("late/sub/y.png", "late");
  EXPECT_EQ(readByName("late/y.png"), "late");
  EXPECT_EQ(qelIndexedFolderCount(), 1u);
}

TEST_F(QelIndexedFolder, StreamsOutliveTheMount) {
  QelStream* s = qelFileOpen("data/only.txt", "rb");
  ASSERT_NE(s, nullptr);
  qelFileSystemUnregisterAll();
  EXPECT_EQ(s->ops->size(s), 4u);
  EXPECT_EQ(readStream(s), "only");
  s->ops->close(s);
}

}  // namespace
