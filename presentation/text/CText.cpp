#include "presentation/text/CText.h"

#include <array>
#include <cstdint>

#include "platform/util/QelCp932.h"

int CText::defaultColor() { return 0; }
int CText::defaultEdgeColor() { return 0; }
int CText::defaultAttr() { return 0; }
int CText::defaultSize() { return 0; }
int CText::defaultPitch() { return 0; }
void CText::putChar(int) {}
void CText::addRuby(int, int) {}
void CText::newLine() {}
void CText::setIndent(int) {}
void CText::setSize(int, int) {}
void CText::setColor(int, int) {}
void CText::setAttr(int) {}
CText::~CText() = default;

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// An unsigned decimal digit run, ending at the first non-digit. Game data may hold any number of
// digits: the value wraps modulo 2^32 instead of overflowing.
int readNumber(const unsigned char*& p, bool* any) {
  uint32_t value = 0;
  *any = isDigit(*p);
  while (isDigit(*p)) value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  return static_cast<int>(value);
}

// A percentage of a default, truncated; in 64 bits, since both come from game data.
int percentOf(int value, int percent) {
  return static_cast<int>(static_cast<int64_t>(value) * percent / 100);
}

}  // namespace

bool CText::parseNext(const char** cursor, bool countOnly) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
  bool result = false;
  for (;;) {
    const unsigned char c = *p;
    if (c == 0) break;
    if (qelCp932IsLead(c)) {
      // A lead byte just before the terminator is dropped and the text ends there.
      if (p[1] == 0) {
        ++p;
        break;
      }
      if (!countOnly) putChar(c * 256 + p[1]);
      p += 2;
      result = true;
      break;
    }
    if (c != '\\') {
      if (!countOnly) putChar(c);
      ++p;
      result = true;
      break;
    }
    if (p[1] == 0) {  // a backslash as the last byte stands for itself
      if (!countOnly) putChar('\\');
      ++p;
      result = true;
      break;
    }
    const unsigned char letter = p[1];
    p += 2;
    bool any = false;
    switch (letter) {
      case '\\':
        if (!countOnly) putChar('\\');
        result = true;
        break;
      case 'a': {
        const int n = readNumber(p, &any);
        if (!countOnly) setAttr(any ? n : defaultAttr());
        continue;
      }
      case 'c': {
        const int n = readNumber(p, &any);
        bool edgeGiven = false;
        int edge = 0;
        if (*p == ':') {
          ++p;
          edge = readNumber(p, &edgeGiven);
        }
        if (!countOnly) {
          const int colour = any ? n : defaultColor();
          int edgeColour = any ? edgeColour_ : defaultEdgeColor();
          if (edgeGiven) edgeColour = edge;
          setColor(colour, edgeColour);
        }
        continue;
      }
      case 'i':
        if (!countOnly) setIndent(1);
        continue;
      case 'n':
        if (!countOnly) newLine();
        continue;
      case 'r': {
        if (*p == 0) break;  // \r at the end ends the text
        int code = *p;
        if (qelCp932IsLead(*p)) {
          if (p[1] == 0) {  // half a ruby character: the text ends
            ++p;
            break;
          }
          code = p[0] * 256 + p[1];
          ++p;
        }
        ++p;
        const bool negative = *p == '-';
        if (negative) ++p;
        const int n = readNumber(p, &any);
        if (!countOnly) addRuby(code, negative ? static_cast<int>(0u - static_cast<uint32_t>(n)) : n);
        continue;
      }
      case 's': {
        const int n = readNumber(p, &any);
        const int percent = any ? n : 100;
        if (!countOnly) setSize(percentOf(defaultSize(), percent), percentOf(defaultPitch(), percent));
        continue;
      }
      case 'w':
        result = true;
        break;
      default:  // an unknown escape: the backslash and that one byte are skipped
        continue;
    }
    break;
  }
  *cursor = reinterpret_cast<const char*>(p);
  return result;
}

int CText::countChars(const char* text) {
  if (!text) return 0;
  int count = 0;
  while (parseNext(&text, true)) ++count;
  return count;
}

CText& vnCountingText() {
  static CText counter;
  return counter;
}

// ---- line-break tables -----------------------------------------------------------------------

namespace {

// Both tables lie within 0x8140..0x8396; a code outside that range is in neither.
constexpr int kTableFirst = 0x8140;
constexpr int kTableLast = 0x8396;
using CodeTable = std::array<bool, kTableLast - kTableFirst + 1>;

CodeTable tableOf(const char* chars) {
  CodeTable table{};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  while (p[0] && p[1]) {
    const int code = p[0] * 256 + p[1];
    if (code >= kTableFirst && code <= kTableLast) table[code - kTableFirst] = true;
    p += 2;
  }
  return table;
}

bool inTable(const CodeTable& table, int code) {
  return code >= kTableFirst && code <= kTableLast && table[code - kTableFirst];
}

}  // namespace

bool vnIsNoLineStartChar(int code) {
  static const CodeTable table = tableOf(
      "、。，．・：；？！ヽヾゝゞ〃仝々ー…‥’”）〕］｝〉》」』】"
      "ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ");
  return inTable(table, code);
}

bool vnIsNoLineEndChar(int code) {
  static const CodeTable table = tableOf("‘“（〔［｛〈《「『【");
  return inTable(table, code);
}
