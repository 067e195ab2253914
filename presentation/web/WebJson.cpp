// A strict JSON reader with a nesting limit (its input comes from web pages) and the string
// writer of the replies.
#include "presentation/web/WebJson.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The outermost value is depth 0. A value nested deeper than 32 levels fails the whole parse,
// which bounds the recursion of value().
constexpr int kMaxDepth = 32;

// `at` moves only forward. A failing step may leave it part-way, but any failure ends the whole
// parse.
struct Reader {
  std::string_view s;
  size_t at = 0;

  void skipSpace() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
  }
  // Takes c when it comes next.
  bool eat(char c) {
    if (at >= s.size() || s[at] != c) return false;
    ++at;
    return true;
  }
  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a short tail such as "tr" simply does not match.
    if (s.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }
  int hex4() {
    // Returns -1 without moving `at` when fewer than four characters remain or one is not a hex
    // digit. For example, "00e9" gives 233.
    if (at + 4 > s.size()) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s[at + i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    at += 4;
    return v;
  }
  // One UTF-8 sequence starting at `at` as a code point, or -1.
  long utf8() {
    const auto b0 = static_cast<unsigned char>(s[at]);
    // The lead byte sets the length and the mask of its payload bits. For C3 A9, cp starts at 0x03
    // and becomes (0x03 << 6) | 0x29, which is 0xE9.
    int length = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    if (!length || at + length > s.size()) return -1;
    long cp = b0 & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i) {
      const auto b = static_cast<unsigned char>(s[at + i]);
      if ((b & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (b & 0x3F);
    }
    const long least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms are refused: E0 80 80 decodes to 0, which is below 0x800. Values above
    // U+10FFFF and surrogates are refused too.
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    at += length;
    return cp;
  }
  bool string(std::u16string* out) {
    if (!eat('"')) return false;
    while (at < s.size()) {
      const auto c = static_cast<unsigned char>(s[at]);
      if (c == '"') {
        ++at;
        return true;
      }
      // Raw control characters must be escaped in JSON, so they end the parse.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++at >= s.size()) return false;
        const char e = s[at++];
        switch (e) {
          case '"': out->push_back(u'"'); break;
          case '\\': out->push_back(u'\\'); break;
          case '/': out->push_back(u'/'); break;
          case 'b': out->push_back(u'\b'); break;
          case 'f': out->push_back(u'\f'); break;
          case 'n': out->push_back(u'\n'); break;
          case 'r': out->push_back(u'\r'); break;
          case 't': out->push_back(u'\t'); break;
          case 'u': {
            const int unit = hex4();
            if (unit < 0) return false;
            // The escape is stored as one UTF-16 unit, so a pair written as two escapes yields
            // both units.
            out->push_back(static_cast<char16_t>(unit));
            break;
          }
          default: return false;
        }
        continue;
      }
      if (c < 0x80) {
        out->push_back(static_cast<char16_t>(c));
        ++at;
        continue;
      }
      const long cp = utf8();
      if (cp < 0) return false;
      // Code points above U+FFFF become a surrogate pair: U+1F600 becomes D83D DE00.
      if (cp >= 0x10000) {
        out->push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        out->push_back(static_cast<char16_t>(cp));
      }
    }
    return false;
  }
  bool number(double* out) {
    const size_t start = at;
    eat('-');
    auto digits = [&] {
      const size_t from = at;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
      return at > from;
    };
    // A leading zero takes no digits after it, so "01" stops after the 0 and the leftover 1 fails
    // the parse further up.
    if (!eat('0') && !digits()) return false;
    if (eat('.') && !digits()) return false;
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
      ++at;
      if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
      if (!digits()) return false;
    }
    // strtod needs a terminated text; the number's characters are copied out.
    const std::string text(s.substr(start, at - start));
    *out = std::strtod(text.c_str(), nullptr);
    // A number too large for a double, such as 1e400, becomes infinite and is refused.
    return std::isfinite(*out);
  }
  bool value(WebJson* out, int depth) {
    if (depth > kMaxDepth) return false;
    skipSpace();
    if (at >= s.size()) return false;
    const char c = s[at];
    if (c == '{') {
      out->kind = WebJson::OBJECT;
      ++at;
      skipSpace();
      if (eat('}')) return true;
      for (;;) {
        skipSpace();
        std::u16string key;
        if (!string(&key)) return false;
        skipSpace();
        if (!eat(':')) return false;
        // Duplicate keys are all kept, in order; member() finds the first.
        out->keys.push_back(std::move(key));
        out->values.emplace_back();
        if (!value(&out->values.back(), depth + 1)) return false;
        skipSpace();
        if (eat(',')) continue;
        return eat('}');
      }
    }
    if (c == '[') {
      out->kind = WebJson::ARRAY;
      ++at;
      skipSpace();
      if (eat(']')) return true;
      for (;;) {
        out->items.emplace_back();
        if (!value(&out->items.back(), depth + 1)) return false;
        skipSpace();
        if (eat(',')) continue;
        return eat(']');
      }
    }
    if (c == '"') {
      out->kind = WebJson::STRING;
      return string(&out->text);
    }
    if (literal("true")) {
      out->kind = WebJson::BOOLEAN;
      out->boolean = true;
      return true;
    }
    if (literal("false")) {
      out->kind = WebJson::BOOLEAN;
      return true;
    }
    // null sets nothing, so out keeps the kind it had when default-made.
    if (literal("null")) return true;
    // Any other first character is tried as a number, which fails unless it is a digit or a minus
    // sign.
    out->kind = WebJson::NUMBER;
    return number(&out->number);
  }
};

}  // namespace

const WebJson* WebJson::member(std::u16string_view key) const {
  // A linear scan that returns the first match; a value that is not an object has no members.
  if (kind != OBJECT) return nullptr;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return &values[i];
  }
  return nullptr;
}

bool webJsonParse(std::string_view text, WebJson* out) {
  Reader reader{text};
  *out = WebJson{};
  // Exactly one value, with only whitespace after it: "{} x" fails.
  if (!reader.value(out, 0)) return false;
  reader.skipSpace();
  return reader.at == text.size();
}

void webJsonAppendString(std::string* out, std::u16string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out->push_back(static_cast<char>(c));
    } else {
      out->append("\\u");
      for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kHex[(c >> shift) & 0xF]);
    }
  }
  out->push_back('"');
}
