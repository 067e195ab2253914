#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/FileTestTree.h"

namespace {

class QelNativePath : public ::testing::Test {
 protected:
  FileTestTree tree_;
  FileModuleScope scope_{tree_};
};

TEST_F(QelNativePath, OneFileUnderEveryLetterCase) {
  tree_.write("Img/a.png", "pic");
  for (const char* name : {"Img/a.png", "img/A.PNG", "IMG/A.png", "img\\a.PNG"}) {
    EXPECT_EQ(readByName(name), "pic") << name;
  }
  EXPECT_EQ(readByName("img/b.png"), "<missing>");
}

TEST_F(QelNativePath, TrailByte5CIsNotASeparator) {
  // "表" is 95 5C in CP932 and E8 A1 A8 in UTF-8: only the real backslash separates.
  tree_.write("\xE8\xA1\xA8/\xE8\xA1\xA8.txt", "hyou");
  EXPECT_EQ(readByName("\x95\x5C\\\x95\x5C.txt"), "hyou");
  EXPECT_EQ(readByName("\x95\x5C/\x95\x5C.TXT"), "hyou");
}

TEST_F(QelNativePath, CacheFollowsTheFolder) {
  tree_.write("d/one.txt", "1");
  EXPECT_EQ(readByName("D/ONE.txt"), "1");
  EXPECT_EQ(readByName("D/TWO.txt"), "<missing>");
  tree_.write("d/two.txt", "2");  // the folder changed after it was cached
  EXPECT_EQ(readByName("D/TWO.txt"), "2");
  std::filesystem::remove(tree_.path("d/one.txt"));
  EXPECT_EQ(readByName("D/ONE.txt"), "<missing>");
}

TEST_F(QelNativePath, CreateKeepsTheGivenCaseInTheFoundFolder) {
  tree_.mkdir("Save");
  std::string path;
  ASSERT_TRUE(qelFileNativePath(tree_.path("SAVE/New.dat").c_str(), true, path));
  EXPECT_EQ(path, tree_.path("Save/New.dat"));
  EXPECT_FALSE(qelFileNativePath(tree_.path("nofolder/New.dat").c_str(), true, path));
}

TEST_F(QelNativePath, ConcurrentLookups) {
  for (int i = 0; i < 20; ++i) tree_.write("many/F" + std::to_string(i) + ".txt", std::to_string(i));
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        if (readByName(("MANY/f" + std::to_string(i % 20) + ".TXT").c_str()) !=
            std::to_string(i % 20))
          ++bad;
        if (i % 10 == 0) qelNativePathForgetCache();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
