/*
 * Drives the text markup parser through a sink that logs each call, so every escape can be checked
 * against the exact calls it makes. parseNext takes one step through CP932 text and moves the
 * cursor. It returns true after each character put and after each wait. Markup calls come before
 * the next character, or at the end with no true return. countChars walks the same way without
 * calling the sink, and the line-break tables are checked by scanning every 16-bit code.
 */
#include "presentation/text/CText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs every operation the parser calls; the defaults are those of a layer of size 24, pitch 33,
// white text with a black edge, attribute 7.
class LoggingText : public CText {
 public:
  // The defaults passed here and answered below match, so restoring escapes such as \a, \c and \s
  // with no number show the defaults in the log.
  LoggingText() : CText(24, 0xFFFFFF, 0x000000, 7) {}
  int defaultColor() override { return 0xFFFFFF; }
  int defaultEdgeColor() override { return 0x000000; }
  int defaultAttr() override { return 7; }
  int defaultSize() override { return 24; }
  int defaultPitch() override { return 33; }
  void putChar(int code) override { log.push_back("put " + hex(code)); }
  void addRuby(int code, int offset) override { log.push_back("ruby " + hex(code) + " " + std::to_string(offset)); }
  void newLine() override { log.push_back("newline"); }
  void setIndent(int n) override { log.push_back("indent " + std::to_string(n)); }
  // setSize and setColor also store the values, so the test can read the current colour back
  // through colour().
  void setSize(int size, int pitch) override {
    log.push_back("size " + std::to_string(size) + " " + std::to_string(pitch));
    size_ = size;
  }
  void setColor(int colour, int edge) override {
    log.push_back("color " + hex(colour) + " " + hex(edge));
    colour_ = colour;
    edgeColour_ = edge;
  }
  void setAttr(int attr) override { log.push_back("attr " + std::to_string(attr)); }

  // Upper-case hex without leading zeros; the unsigned cast prints a negative value as its 32-bit
  // pattern.
  static std::string hex(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(v));
    return b;
  }
  std::vector<std::string> log;
};

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<std::string> log;  // every call, with "|" for each parseNext that returned true
};

// Parses to the end, marking each true return.
std::vector<std::string> parseAll(LoggingText& t, const std::string& text) {
  // Each true return is marked "|". The cursor must then sit exactly on the terminator, which
  // shows nothing was read past it.
  const char* p = text.c_str();
  while (t.parseNext(&p, false)) t.log.push_back("|");
  EXPECT_EQ(*p, '\0');
  EXPECT_EQ(p, text.c_str() + text.size()) << "the cursor ends on the terminator";
  return t.log;
}

TEST(CTextTest, EveryEscapeCallsTheSinkAsWritten) {
  // Sizes are percentages of the defaults, truncated: \s150 gives 24x150/100 = 36 and 33x150/100 =
  // 49.5, so 49; \s50 gives 12 and 16. Colours are decimal: 4660 is 1234 and 255 is FF. A \c with
  // no colon keeps the edge; a colon with no digits sets the edge to 0.
  const std::vector<ParseCase> cases = {
      {"plain and double-byte", "a\x82\xa0", {"put 61", "|", "put 82A0", "|"}},
      {"two backslashes", "a\\\\b", {"put 61", "|", "put 5C", "|", "put 62", "|"}},
      {"a backslash at the end", "a\\", {"put 61", "|", "put 5C", "|"}},
      {"a trail byte 0x5C is no escape", "\x83\x5cn", {"put 835C", "|", "put 6E", "|"}},
      {"attribute", "\\a12x\\ay", {"attr 12", "put 78", "|", "attr 7", "put 79", "|"}},
      {"colour, edge kept", "\\c4660:255\\c16711680x", {"color 1234 FF", "color FF0000 FF", "put 78", "|"}},
      {"edge only", "\\c:255x", {"color FFFFFF FF", "put 78", "|"}},
      {"colon without digits", "\\c16711680:x", {"color FF0000 0", "put 78", "|"}},
      {"colour restored", "\\c255:16\\cx", {"color FF 10", "color FFFFFF 0", "put 78", "|"}},
      {"indent", "\\ix", {"indent 1", "put 78", "|"}},
      {"new line", "x\\n", {"put 78", "|", "newline"}},
      {"size in percent", "\\s150x\\s50y\\sz",
       {"size 36 49", "put 78", "|", "size 12 16", "put 79", "|", "size 24 33", "put 7A", "|"}},
      {"ruby", "\\r\x82\xa9" "50\x8a\xbf", {"ruby 82A9 50", "put 8ABF", "|"}},
      {"ruby, negative offset, no number", "\\ra-25\\r\\x", {"ruby 61 -25", "ruby 5C 0", "put 78", "|"}},
      {"wait", "\\w\\wx", {"|", "|", "put 78", "|"}},
      {"unknown letter skipped", "\\xy\\Az", {"put 79", "|", "put 7A", "|"}},
      {"markup only", "\\n\\c255\\s", {"newline", "color FF 0", "size 24 33"}},
      // Truncated game data: nothing is read past the terminator.
      {"lead byte at the end", "x\x82", {"put 78", "|"}},
      {"ruby at the end", "x\\r", {"put 78", "|"}},
      {"ruby of half a character", "x\\r\x82", {"put 78", "|"}},
      {"sign without digits", "\\rx-", {"ruby 78 0"}},
      {"escape letter is a lead byte", "\\\x82\xa0", {"put A0", "|"}},
  };
  for (const ParseCase& c : cases) {
    LoggingText t;
    EXPECT_EQ(parseAll(t, c.text), c.log) << c.name;
  }
}

TEST(CTextTest, NumbersWrapInsteadOfOverflowing) {
  LoggingText t;
  parseAll(t, "\\c99999999999\\s99999999999");
  // 99999999999 is read into more than 32 bits, and only its low 32 bits reach setColor.
  EXPECT_EQ(t.log[0], "color " + LoggingText::hex(static_cast<int>(99999999999ull & 0xFFFFFFFFull)) + " 0");
  ASSERT_EQ(t.log.size(), 2u);  // the size is computed in 64 bits and cut to an int: no trap
}

TEST(CTextTest, CountOnlyCallsNothingAndCountsWaits) {
  LoggingText t;
  // Two characters and one wait count 3; the newline counts nothing.
  EXPECT_EQ(t.countChars("\x82\xa0\\w\x82\xa2\\n"), 3);
  // The ruby and the other markup count nothing; only the ruby's base character and the x are
  // counted.
  EXPECT_EQ(t.countChars("\\c255\\s150\\r\x82\xa9" "50\x8a\xbf\\i\\a3x"), 2);
  EXPECT_EQ(t.countChars("\\n"), 0);
  // A null text counts 0 instead of being read.
  EXPECT_EQ(t.countChars(nullptr), 0);
  EXPECT_TRUE(t.log.empty());
  EXPECT_EQ(t.colour(), 0xFFFFFF);
  // a, the escaped backslash, b and the lone trailing backslash make 4.
  EXPECT_EQ(vnCountingText().countChars("a\\\\b\\"), 4);
}

TEST(CTextTest, BareParserCountsThroughTheSameWalk) {
  CText& counter = vnCountingText();
  const char* text = "\x82\xa0\\s200\x82\xa2";
  const char* p = text;
  EXPECT_TRUE(counter.parseNext(&p, false));
  // One double-byte character moves the cursor 2 bytes.
  EXPECT_EQ(p, text + 2);
  EXPECT_TRUE(counter.parseNext(&p, false));
  // The five bytes of \s200 and the next two-byte character are taken in one step, 2 + 5 + 2 = 9.
  EXPECT_EQ(p, text + 9);
  EXPECT_FALSE(counter.parseNext(&p, false));
  EXPECT_EQ(counter.size(), 0);  // the bare sink keeps nothing
}

// The tables as code lists, so the CP932 literals behind them are checked byte for byte.
TEST(CTextTest, LineBreakTablesHoldExactlyTheirCodes) {
  std::vector<int> start;
  for (int c = 0x8141; c <= 0x8149; ++c) start.push_back(c);
  for (int c = 0x8152; c <= 0x8158; ++c) start.push_back(c);
  start.push_back(0x815B);
  start.push_back(0x8163);
  start.push_back(0x8164);
  for (int c = 0x8166; c <= 0x817A; c += 2) start.push_back(c);
  for (int c : {0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC, 0x8340, 0x8342,
                0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396}) {
    start.push_back(c);
  }
  // The count checks the hand-built list before it is compared with the table.
  ASSERT_EQ(start.size(), 52u);
  std::vector<int> end;
  for (int c = 0x8165; c <= 0x8179; c += 2) end.push_back(c);
  ASSERT_EQ(end.size(), 11u);

  std::vector<int> gotStart, gotEnd;
  // Scanning every 16-bit value means any extra code in either table makes the comparison fail.
  for (int c = 0; c <= 0xFFFF; ++c) {
    if (vnIsNoLineStartChar(c)) gotStart.push_back(c);
    if (vnIsNoLineEndChar(c)) gotEnd.push_back(c);
  }
  EXPECT_EQ(gotStart, start);
  EXPECT_EQ(gotEnd, end);
  EXPECT_FALSE(vnIsNoLineStartChar(-1));
  EXPECT_FALSE(vnIsNoLineStartChar('.'));
}

}  // namespace
