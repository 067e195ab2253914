// CP932 conversions over iconv. The converter is opened with "CP932" and not "SHIFT_JIS": glibc's
// SHIFT_JIS maps 0x5C to U+00A5 and 0x7E to U+203E, which would break '\' and '~' in paths.
#include "platform/util/QelCp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

// One converter per direction and thread: iconv_t keeps shift state and is not thread-safe.
class Converter {
 public:
  // When iconv_open fails, cd_ holds (iconv_t)-1. run then returns false with empty output, and
  // the destructor skips iconv_close.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in; on a byte sequence that does not decode, appends `bad` and skips `skip(in, pos)`
  // bytes. Returns false when any substitution happened.
  template <typename Skip>
  bool run(const char* in, size_t inLen, std::string& out, std::string_view bad, Skip skip) {
    out.clear();
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    // Resets the shift state first, so state left over from an earlier call on this thread's
    // converter cannot affect this input.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    bool clean = true;
    char buf[512];
    char* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      // iconv moves src, left, dst and room forward. Whatever it wrote to buf before stopping is
      // appended next, even on error, so text converted before a bad sequence is kept.
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, dst - buf);
      if (r == static_cast<size_t>(-1)) {
        // E2BIG only means buf is full. The loop appends it and calls again with an empty buf; for
        // example, 600 output bytes arrive as 512 and then 88.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (truncated input): substitute and go on.
        clean = false;
        out.append(bad);
        // Each skip function returns at least 1 and never more than left, so the loop always makes
        // progress and never reads past the input.
        size_t n = skip(src, left);
        src += n;
        left -= n;
        // Resets the state after a skip, so the next character is decoded from the initial state.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return clean;
  }

 private:
  iconv_t cd_;
};

size_t skipCp932(const char* p, size_t left) {
  // A lead byte followed by another byte skips the pair. A lead byte at the very end, or any other
  // byte, skips one.
  return (qelCp932IsLead(static_cast<unsigned char>(*p)) && left >= 2) ? 2 : 1;
}

size_t skipUtf8(const char* p, size_t left) {
  unsigned char c = static_cast<unsigned char>(*p);
  // The count comes from the leading bits: 0xE3 gives 3 bytes. A stray continuation byte or a byte
  // of 0xF8 or above counts as 1.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  for (size_t i = 1; i < n; ++i) {
    // Stops at the first byte that is not a continuation. For E3 41, only E3 is skipped and the
    // 'A' is converted again.
    if (i >= left || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
  }
  return n;
}

size_t skipUtf16(const char* p, size_t left) {
  // A lone trailing byte of odd input is skipped along with whatever is left.
  if (left < 2) return left;
  unsigned v = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
  // A high surrogate with at least four bytes remaining skips the whole pair, whatever the second
  // unit holds.
  return (v >= 0xD800 && v <= 0xDBFF && left >= 4) ? 4 : 2;
}

// With thread_local, each thread opens its own converter on first use, and it is closed when that
// thread exits.
Converter& cp932ToUtf8() { thread_local Converter c("UTF-8", "CP932"); return c; }
Converter& utf8ToCp932() { thread_local Converter c("CP932", "UTF-8"); return c; }
Converter& cp932ToUtf16() { thread_local Converter c("UTF-16LE", "CP932"); return c; }
Converter& utf16ToCp932() { thread_local Converter c("CP932", "UTF-16LE"); return c; }

}  // namespace

size_t qelCp932CutLength(std::string_view text, size_t n) {
  if (n >= text.size()) return text.size();
  size_t i = 0;
  while (i < n) {
    size_t len = qelCp932CharLen(text, i);
    // Example: with bytes 41 83 41 and n = 2, i moves to 1, then the two-byte character would end
    // at 3 > 2, so the result is 1.
    if (i + len > n) break;
    i += len;
  }
  return i;
}

std::string qelCp932ToUtf8(std::string_view cp932) {
  std::string out;
  // The substitute is U+FFFD written as UTF-8 bytes.
  cp932ToUtf8().run(cp932.data(), cp932.size(), out, "\xEF\xBF\xBD", skipCp932);
  return out;
}

std::string qelUtf8ToCp932(std::string_view utf8) {
  std::string out;
  utf8ToCp932().run(utf8.data(), utf8.size(), out, "?", skipUtf8);
  return out;
}

bool qelUtf8FitsCp932(std::string_view utf8) {
  std::string out;
  // Returns false on any substitution, and also when the converter could not be opened.
  return utf8ToCp932().run(utf8.data(), utf8.size(), out, "?", skipUtf8);
}

std::u16string qelCp932ToUtf16(std::string_view cp932) {
  std::string bytes;
  // The substitute is U+FFFD as UTF-16LE bytes. Output bytes are paired little-endian into code
  // units below.
  cp932ToUtf16().run(cp932.data(), cp932.size(), bytes, std::string_view("\xFD\xFF", 2), skipCp932);
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::string qelUtf16ToCp932(std::u16string_view utf16) {
  // Code units are spread into little-endian bytes because the converter reads UTF-16LE.
  std::string bytes(utf16.size() * 2, '\0');
  for (size_t i = 0; i < utf16.size(); ++i) {
    bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
  }
  std::string out;
  utf16ToCp932().run(bytes.data(), bytes.size(), out, "?", skipUtf16);
  return out;
}

bool qelCp932HasPrefixNoCase(std::string_view text, std::string_view prefix) {
  // With an empty prefix the loop never runs, so the result is true.
  if (prefix.size() > text.size()) return false;
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
  for (size_t i = 0; i < prefix.size();) {
    const size_t len = qelCp932CharLen(prefix, i);
    if (len == 2) {
      // prefix.size() <= text.size() and i + 1 < prefix.size(), so text always has both bytes at
      // i.
      if (prefix.compare(i, 2, text.substr(i, 2)) != 0) return false;
    } else if (lower(static_cast<unsigned char>(prefix[i])) != lower(static_cast<unsigned char>(text[i]))) {
      return false;
    }
    i += len;
  }
  return true;
}
