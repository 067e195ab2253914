// Shift_JIS (code page 932) helpers. Engine text is CP932 bytes; these convert it at the
// boundaries where the platform wants UTF-8 (file names, GTK, fontconfig, FreeType) or UTF-16
// (the dispatch bridge). Every conversion in the project goes through them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The one lead-byte rule: 0x81-0x9F and 0xE0-0xFC start a double-byte character.
inline bool qelCp932IsLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length in bytes of the character starting at text[i] (1 or 2; 1 for a lead byte at the end).
inline size_t qelCp932CharLen(std::string_view text, size_t i) {
  return (qelCp932IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// Largest n' <= n such that the first n' bytes do not end inside a double-byte character.
size_t qelCp932CutLength(std::string_view text, size_t n);

// True when text begins with prefix, ASCII letters compared without case. Only single-byte
// characters fold: the trail byte of a double-byte character must match exactly ("ア" is 83 41
// and "ヂ" 83 61). An empty prefix begins every text.
bool qelCp932HasPrefixNoCase(std::string_view text, std::string_view prefix);

// Bytes that do not decode become U+FFFD; characters CP932 cannot hold become '?'.
std::string qelCp932ToUtf8(std::string_view cp932);
std::string qelUtf8ToCp932(std::string_view utf8);
std::u16string qelCp932ToUtf16(std::string_view cp932);
std::string qelUtf16ToCp932(std::u16string_view utf16);

// False when the text holds bytes that do not decode, or characters that CP932 cannot hold.
bool qelUtf8FitsCp932(std::string_view utf8);
