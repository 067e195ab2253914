/*
 * Tests the path helpers. These are case-insensitive wildcard matching with '?' and '*', checks
 * that a relative name stays inside its folder or is a single folder name, and the last-dot
 * finder. They also cover the module folder that relative paths are resolved against. The helpers
 * read CP932 text, so a lead byte and its trail byte count as one character, and a 0x5C trail byte
 * is never a separator.
 */
#include "platform/files/QelPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/platform/FileTestTree.h"

namespace {

TEST(QelPath, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    int expected;
  };
  // '?' needs one character, so "ab?" misses "ab"; "*.*" matches a name with no dot; a null
  // pattern or a null name gives 0.
  const Case cases[] = {
      {"*.TXT", "readme.txt", 1}, {"a?c", "abc", 1},      {"ab?", "ab", 0},
      {"ab*", "ab", 1},           {"abc", "abc.d", 0},    {"*", "x.y.z", 1},
      {"*.*", "noext", 1},        {"a*z.png", "abc.png", 1},  // after '*' the part is ignored
      {"abc", "abcd", 0},         {"abcd", "abc", 0},     {"*.png", "x.jpg", 0},
      {"x.*", "x.jpg", 1},        {"x.*", "y.jpg", 0},    {"?.b", "\x95\x5C.b", 1},  // one character
      {"\x95\x5C.b", "\x95\x7C.b", 0},  // a trail byte is not folded
      {"a.b.c", "A.B.C", 1},      {nullptr, "a", 0},      {"a", nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qelPathMatchWildcard(c.pattern, c.name), c.expected)
        << (c.pattern ? c.pattern : "null") << " / " << (c.name ? c.name : "null");
  }
}

TEST(QelPath, ContainedNamesStayInsideTheirFolder) {
  const struct {
    const char* name;
    bool contained;
  } cases[] = {
      {"title", true},           {"sub/scene", true},        {"sub\\scene", true},     {"a..b", true},
      {"...", true},             {".hidden/x", true},        {"", true},                 {"../x", false},
      {"..\\..\\x", false},      {"a/../../x", false},       {"a\\..", false},          {"..", false},
      {"/etc/x", false},         {"\\x", false},             {"C:x", false},             {nullptr, false},
      // 0x95 0x5C is one character: "\x95\x5C.." is a name, not a separator and "..".
      {"\x95\x5C..\\x", true},   {"\x95\x5C\\..\\x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qelPathIsContained(c.name), c.contained) << (c.name ? c.name : "null");
  }
}

TEST(QelPath, SingleNamesAreOneFolderName) {
  const struct {
    const char* name;
    bool single;
  } cases[] = {
      {"vnengine", true},   {"My Game", true},   {"a..b", true},      {"...", true},
      {".hidden", true},    {"\x95\x5C", true},  // 0x95 0x5C is one character, not a separator
      {"", false},          {".", false},        {"..", false},       {"a/b", false},
      {"a\\b", false},      {"/x", false},       {"x/", false},       {"C:x", false},
      {"tab\there", false}, {"\x95\x5C\\x", false}, {nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qelPathIsSingleName(c.name), c.single) << (c.name ? c.name : "null");
  }
}

TEST(QelPath, LastDot) {
  const char* t = "a.b.c";
  // Returns the final dot, at index 3, not the first one.
  EXPECT_EQ(qelPathFindLastDot(t), t + 3);
  EXPECT_EQ(qelPathFindLastDot("abc"), nullptr);
  EXPECT_EQ(qelPathFindLastDot(nullptr), nullptr);
}

TEST(QelPath, ModuleFolderAndResolve) {
  FileTestTree tree;
  FileModuleScope scope(tree);
  char dir[260];
  // The module folder is the tree root, which ends with a separator, as the resolve results below
  // show.
  ASSERT_EQ(qelPathGetModuleDir(dir, sizeof dir), dir);
  EXPECT_EQ(std::string(dir), tree.root());
  char small[5];
  EXPECT_EQ(qelPathGetModuleDir(small, sizeof small), small);
  // A 5-byte buffer gets the first 4 bytes and a terminator instead of a failure.
  EXPECT_EQ(std::strlen(small), 4u);
  EXPECT_EQ(qelPathGetModuleDir(nullptr, 10), nullptr);
  EXPECT_EQ(qelPathGetModuleDir(dir, 0), nullptr);

  char buf[1024] = "untouched";
  for (const char* absolute : {"/x", "\\x", "c:x"}) {
    // Absolute inputs, the drive form included, come back as the same pointer and leave buf
    // unwritten.
    EXPECT_EQ(qelPathResolve(absolute, 0, buf, sizeof buf), absolute);
    EXPECT_STREQ(buf, "untouched");
  }
  EXPECT_STREQ(qelPathResolve("a/b.txt", 0, buf, sizeof buf), (tree.root() + "a/b.txt").c_str());
  // A joined path that would be cut is refused rather than opening some other file.
  EXPECT_EQ(qelPathResolve("a/b.txt", 0, buf, tree.root().size() + 7), nullptr);
  EXPECT_NE(qelPathResolve("a/b.txt", 0, buf, tree.root().size() + 8), nullptr);

  // A folder that does not exist is refused with a negative result.
  EXPECT_LT(qelPathSetModuleDir(tree.path("no-such-folder").c_str()), 0);
}

TEST(QelPath, ExecutableFolderByDefault) {
  // Passing nullptr to both calls restores the default, the folder holding the test executable,
  // which ends with a slash.
  ASSERT_EQ(qelPathSetModuleDir(nullptr), 0);
  ASSERT_EQ(qelPathInitModuleDir(nullptr), 0);
  char dir[260];
  qelPathGetModuleDir(dir, sizeof dir);
  EXPECT_EQ(std::string(dir), std::string(VN_BINARY_DIR) + "/tests/");
}

}  // namespace
