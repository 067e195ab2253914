/*
 * Tests qelFileNativePath, which maps a path given in any letter case, with either separator, onto
 * the real name on disk. It covers CP932 names whose trail byte is 0x5C, and the folder-listing
 * cache, including how it is refreshed when a folder changes. It also covers create lookups,
 * concurrent lookups with cache flushes, and batches that stat a missed folder once. A final case
 * checks confinement to a folder that a swapped symlink must not escape. The fixture builds a
 * temporary tree and keeps the file module pointed at it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/FileTestTree.h"

namespace {

class QelNativePath : public ::testing::Test {
 protected:
  // Waits until the folder's last change is old enough for its listing to count as settled: a
  // tenth of a second on a file system with fine times, three seconds on one with whole seconds.
  void waitSettled(const std::string& rel) const {
    struct stat st {};
    ASSERT_EQ(stat(tree_.path(rel).c_str(), &st), 0) << rel;
    // A nonzero nanosecond part in both mtime and ctime is taken as fine timestamps; otherwise the
    // wait must pass the next whole second.
    const bool fine = st.st_mtim.tv_nsec != 0 && st.st_ctim.tv_nsec != 0;
    std::this_thread::sleep_for(fine ? std::chrono::milliseconds(150) : std::chrono::milliseconds(3100));
  }
  bool found(const std::string& rel) const {
    std::string path;
    // Each found() call opens its own batch, so separate calls share no batch state.
    const QelFileLookupBatch batch;
    return qelFileNativePath(tree_.path(rel).c_str(), false, path);
  }

  FileTestTree tree_;
  FileModuleScope scope_{tree_};
};

TEST_F(QelNativePath, OneFileUnderEveryLetterCase) {
  tree_.write("Img/a.png", "pic");
  // Mixed letter case and backslash separators all reach the one file.
  for (const char* name : {"Img/a.png", "img/A.PNG", "IMG/A.png", "img\\a.PNG"}) {
    EXPECT_EQ(readByName(name), "pic") << name;
  }
  EXPECT_EQ(readByName("img/b.png"), "<missing>");
}

TEST_F(QelNativePath, TrailByte5CIsNotASeparator) {
  // "表" is 95 5C in CP932 and E8 A1 A8 in UTF-8: only the real backslash separates.
  tree_.write("\xE8\xA1\xA8/\xE8\xA1\xA8.txt", "hyou");
  // The disk name is UTF-8 while the lookup uses CP932 bytes; the 0x5C inside the character must
  // not split the name, but the backslash after it does.
  EXPECT_EQ(readByName("\x95\x5C\\\x95\x5C.txt"), "hyou");
  EXPECT_EQ(readByName("\x95\x5C/\x95\x5C.TXT"), "hyou");
}

TEST_F(QelNativePath, CacheFollowsTheFolder) {
  tree_.write("d/one.txt", "1");
  EXPECT_EQ(readByName("D/ONE.txt"), "1");
  EXPECT_EQ(readByName("D/TWO.txt"), "<missing>");
  // Adding the file changes the folder, so its cached listing must be refreshed before the earlier
  // miss is retried.
  tree_.write("d/two.txt", "2");  // the folder changed after it was cached
  EXPECT_EQ(readByName("D/TWO.txt"), "2");
  std::filesystem::remove(tree_.path("d/one.txt"));
  EXPECT_EQ(readByName("D/ONE.txt"), "<missing>");
}

TEST_F(QelNativePath, CreateKeepsTheGivenCaseInTheFoundFolder) {
  tree_.mkdir("Save");
  std::string path;
  // With create set, only the folder is matched by case; the new file name keeps the case it was
  // given.
  ASSERT_TRUE(qelFileNativePath(tree_.path("SAVE/New.dat").c_str(), true, path));
  EXPECT_EQ(path, tree_.path("Save/New.dat"));
  // Creating fails when the folder itself cannot be found.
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
        // Flushing the cache while other threads look up names checks that lookups still succeed
        // across a cache reset.
        if (i % 10 == 0) qelNativePathForgetCache();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(QelNativePath, MissesInOneFolderStatItOncePerBatch) {
  tree_.write("g/a.txt", "a");
  tree_.write("g/sub/b.txt", "b");
  // Settling first lets the folder's listing count as settled, which keeps the stat counts below
  // stable.
  waitSettled("g");
  auto missAll = [&] {
    const uint64_t before = qelNativePathStatCount();
    std::string path;
    for (int n = 2; n <= 20; ++n) {
      EXPECT_FALSE(qelFileNativePath(tree_.path("g/cg.ax" + std::to_string(n)).c_str(), false, path)) << n;
    }
    return qelNativePathStatCount() - before;
  };
  // Alone, a miss looks at its name and at the folder once each.
  EXPECT_EQ(missAll(), 2u * 19);
  {
    const QelFileLookupBatch batch;
    // Inside a batch, the folder is stat-ed once for all 19 misses.
    EXPECT_EQ(missAll(), 1u);
    // What exists is still found, under any case, in the same batch.
    std::string path;
    EXPECT_TRUE(qelFileNativePath(tree_.path("G/A.TXT").c_str(), false, path));
    EXPECT_EQ(path, tree_.path("g/a.txt"));
    EXPECT_TRUE(qelFileNativePath(tree_.path("g/SUB/b.txt").c_str(), false, path));
    EXPECT_EQ(path, tree_.path("g/sub/b.txt"));
  }
}

TEST_F(QelNativePath, AChangeAfterABatchIsSeenByTheNext) {
  struct Case {
    const char* what;
    bool settle;                     // let the folder settle before the first lookup
    std::function<void()> before;    // the tree the first lookup sees
    const char* name;                // looked up before and after
    std::function<void()> change;
    bool foundAfter;
  };
  // Replaces "g" with a directory symlink; the target is relative to the tree root, where the link
  // lives.
  auto link = [&](const char* target) {
    std::filesystem::remove(tree_.path("g"));
    std::filesystem::create_directory_symlink(target, tree_.path("g"));
  };
  // "g" leads to `first`: "A" is empty, "B" holds x.axr.
  auto twoFolders = [&](const char* first) {
    tree_.mkdir("A");
    tree_.write("B/x.axr", "x");
    link(first);
  };
  // The second case skips settling, so the folder has just changed when it is first listed.
  const Case cases[] = {
      {"made after a miss", true, [&] { tree_.mkdir("g"); }, "g/new.axr",
       [&] { tree_.write("g/new.axr", "n"); }, true},
      {"made after a miss, folder just changed", false, [&] { tree_.mkdir("g"); }, "g/new.axr",
       [&] { tree_.write("g/new.axr", "n"); }, true},
      {"made under another case", true, [&] { tree_.mkdir("g"); }, "g/new.axr",
       [&] { tree_.write("g/NEW.AXR", "n"); }, true},
      {"removed after a hit", true, [&] { tree_.write("g/old.axr", "o"); }, "g/old.axr",
       [&] { std::filesystem::remove(tree_.path("g/old.axr")); }, false},
      {"folder swapped behind a link", true, [&] { twoFolders("A"); }, "g/x.axr", [&] { link("B"); }, true},
      {"folder swapped back behind a link", true, [&] { twoFolders("B"); }, "g/x.axr", [&] { link("A"); }, false},
  };
  for (const Case& c : cases) {
    // Removing "g" removes a symlink itself, not its target, so A and B are removed separately.
    std::filesystem::remove_all(tree_.path("g"));
    std::filesystem::remove_all(tree_.path("A"));
    std::filesystem::remove_all(tree_.path("B"));
    c.before();
    if (c.settle) {
      waitSettled("g");
      // Behind a link, the folders actually listed are A and B, so they are settled too.
      if (std::filesystem::exists(tree_.path("A"))) waitSettled("A");
      if (std::filesystem::exists(tree_.path("B"))) waitSettled("B");
    }
    // The first lookup, repeated once from the cached listing, must give the opposite of the
    // result expected after the change.
    EXPECT_EQ(found(c.name), !c.foundAfter) << c.what;
    EXPECT_EQ(found(c.name), !c.foundAfter) << c.what << " (listing cached)";
    c.change();
    EXPECT_EQ(found(c.name), c.foundAfter) << c.what;
  }
}

TEST_F(QelNativePath, ALinkSwappedOutOfAConfinedFolderOpensNothing) {
  tree_.write("game/inside/x.txt", "in");
  tree_.write("outside/x.txt", "out");
  // Relative target: game/data leads to game/inside.
  std::filesystem::create_directory_symlink("inside", tree_.path("game/data"));
  waitSettled("game");
  {
    // Under confinement the link still leads inside game, so its file is found and an absent name
    // is still a miss.
    const QelFileConfinement confined(tree_.path("game").c_str());
    EXPECT_EQ(readByName(tree_.path("game/data/x.txt").c_str()), "in");
    EXPECT_EQ(readByName(tree_.path("game/data/y.txt").c_str()), "<missing>");
  }
  std::filesystem::remove(tree_.path("game/data"));
  // The new target ../outside leaves game; under confinement, neither the exact name nor a case
  // variant may open it.
  std::filesystem::create_directory_symlink("../outside", tree_.path("game/data"));
  const QelFileConfinement confined(tree_.path("game").c_str());
  EXPECT_EQ(readByName(tree_.path("game/data/x.txt").c_str()), "<missing>");
  EXPECT_EQ(readByName(tree_.path("game/data/X.TXT").c_str()), "<missing>");
}

}  // namespace
