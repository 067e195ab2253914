/*
 * Checks the CP932 helpers: round trips through UTF-8 and UTF-16 that keep the backslash and
 * tilde, replacement of input that can't be converted, a cut length that never splits a two-byte
 * character, and a prefix test that folds ASCII case only.
 */
#include "platform/util/QelCp932.h"

#include <gtest/gtest.h>

TEST(QelCp932, RoundTripsKeepBackslashAndTilde) {
  // "表" is 95 5C: its trail byte is the backslash, and CP932 keeps 0x5C and 0x7E as ASCII.
  const std::string cp932 = "\x95\x5C\\~a";
  const std::string utf8 = qelCp932ToUtf8(cp932);
  EXPECT_EQ(utf8, std::string("\xE8\xA1\xA8\\~a"));
  EXPECT_EQ(qelUtf8ToCp932(utf8), cp932);
  EXPECT_EQ(qelUtf16ToCp932(qelCp932ToUtf16(cp932)), cp932);
  EXPECT_EQ(qelCp932ToUtf16(cp932), std::u16string(u"\u8868\\~a"));
}

TEST(QelCp932, LiteralsAreCompiledAsCp932) {
  // The narrow literal must equal its CP932 bytes, so this holds only when the source is compiled
  // with CP932 as the execution character set.
  EXPECT_EQ(std::string("処理待ち"), std::string("\x8F\x88\x97\x9D\x91\xD2\x82\xBF"));
}

TEST(QelCp932, BadInputIsReplacedNotDropped) {
  // A lead byte with no trail becomes the UTF-8 replacement character, and a character with no
  // CP932 code becomes '?'.
  EXPECT_EQ(qelCp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");   // lead byte at the end
  EXPECT_EQ(qelUtf8ToCp932("a\xF0\x9F\x98\x80z"), "a?z");  // an emoji has no CP932 code
  EXPECT_FALSE(qelUtf8FitsCp932("\xF0\x9F\x98\x80"));
  EXPECT_TRUE(qelUtf8FitsCp932("\xE8\xA1\xA8"));
}

// s is "a", one two-byte character, then "b": a limit of 2 would end inside the pair, so 1 is
// returned, and any limit past the end gives the full 4.
TEST(QelCp932, CutLengthNeverSplitsACharacter) {
  const std::string s = "a\x95\x5C" "b";
  EXPECT_EQ(qelCp932CutLength(s, 0), 0u);
  EXPECT_EQ(qelCp932CutLength(s, 1), 1u);
  EXPECT_EQ(qelCp932CutLength(s, 2), 1u);
  EXPECT_EQ(qelCp932CutLength(s, 3), 3u);
  EXPECT_EQ(qelCp932CutLength(s, 9), 4u);
}

TEST(QelCp932, PrefixIgnoresAsciiCaseButNotTrailBytes) {
  struct Case {
    const char* text;
    const char* prefix;
    bool match;
  };
  // The empty prefix always matches; the last pair differs only in a trail byte that looks like
  // ASCII case, and it must not match because trail bytes are compared exactly.
  const Case cases[] = {
      {"se_door", "SE_", true},   {"SE_DOOR", "se_", true},      {"se", "se_", false},
      {"bgm_town", "", true},     {"\x83\x41x", "\x83\x41", true}, {"\x83\x61x", "\x83\x41", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qelCp932HasPrefixNoCase(c.text, c.prefix), c.match) << c.text << " " << c.prefix;
}
