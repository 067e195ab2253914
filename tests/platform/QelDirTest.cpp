/*
 * Tests directory listing over a FileTestTree that FileModuleScope installs for the file module:
 * names come back sorted with folders flagged, "." and ".." are listed unless QEL_DIR_SKIP_DOTS is
 * given, a missing folder opens as an empty listing, and an over-long path is refused.
 */
#include "platform/files/QelDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/FileTestTree.h"

namespace {

// Reads entries until next returns null, marking each directory with a trailing "/".
std::vector<std::string> list(QelDir* d) {
  std::vector<std::string> names;
  while (const char* n = d->ops->next(d)) names.push_back(std::string(n) + (d->isDirectory ? "/" : ""));
  return names;
}

TEST(QelDir, SortedListingWithAndWithoutDots) {
  FileTestTree tree;
  FileModuleScope scope(tree);
  for (const char* f : {"b.txt", "A.txt", "c/x", "a.txt", "\xE8\xA1\xA8.txt"}) tree.write(std::string("d/") + f, "");
  QelDir* d = qelDirOpen("d", QEL_DIR_SKIP_DOTS);
  ASSERT_NE(d, nullptr);
  // Names sort by byte: "A.txt" before "a.txt", and the UTF-8 file name comes back as its CP932
  // bytes, last because its lead byte is above ASCII.
  EXPECT_EQ(list(d), (std::vector<std::string>{"A.txt", "a.txt", "b.txt", "c/", "\x95\x5C.txt"}));
  EXPECT_EQ(d->ops->next(d), nullptr);  // stays at the end
  EXPECT_EQ(d->ops->close(d), 0);

  // A name in different case with a trailing separator opens the same folder; without skipping,
  // the listing gets 7 entries with "./" and "../" first.
  d = qelDirOpen("D/", 0);  // any case, with a separator
  ASSERT_NE(d, nullptr);
  auto all = list(d);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0], "./");
  EXPECT_EQ(all[1], "../");
  d->ops->close(d);
}

TEST(QelDir, EmptyMissingAndTooLong) {
  FileTestTree tree;
  FileModuleScope scope(tree);
  tree.mkdir("empty");
  QelDir* d = qelDirOpen("empty", QEL_DIR_SKIP_DOTS);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ops->next(d), nullptr);
  d->ops->close(d);

  d = qelDirOpen("missing", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ops->next(d), nullptr);
  EXPECT_EQ(d->ops->next(d), nullptr);
  d->ops->close(d);

  EXPECT_EQ(qelDirOps.open(std::string(1020, 'a').c_str(), 0), nullptr);
  QelDir* ok = qelDirOps.open(std::string(1019, 'a').c_str(), 0);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(std::string(ok->name).substr(1019), "/*.*");
  ok->ops->close(ok);
}

}  // namespace
