// Feeds arbitrary bytes to the text markup parser as game text, twice: counting only, and through a
// sink that checks every call. The parser must stop on the terminator and never read past it, and
// counting and writing must agree on the number of characters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "presentation/text/CText.h"

namespace {

class CheckingSink : public CText {
 public:
  CheckingSink() : CText(24, 0xFFFFFF, 0, 0) {}
  int defaultSize() override { return 24; }
  int defaultPitch() override { return 33; }
  void putChar(int code) override {
    if (code < 0 || code > 0xFFFF) std::abort();
    ++placed;
  }
  void setColor(int colour, int edge) override {
    colour_ = colour;
    edgeColour_ = edge;
  }
  void setSize(int size, int) override { size_ = size; }
  int placed = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text as the engine holds it: its own allocation, ending at the first NUL or the last byte,
  // so the sanitizer catches a read past the terminator.
  if (size > 1 << 16) return 0;
  const size_t length = static_cast<size_t>(std::find(data, data + size, 0) - data);
  std::unique_ptr<char[]> text(new char[length + 1]);
  std::copy(data, data + length, text.get());
  text[length] = '\0';
  const char* begin = text.get();
  const char* end = begin + length;

  const int counted = vnCountingText().countChars(begin);
  CheckingSink sink;
  const char* cursor = begin;
  int steps = 0;
  while (sink.parseNext(&cursor, false)) {
    if (cursor <= begin || cursor > end) std::abort();
    ++steps;
  }
  if (cursor != end || steps != counted || sink.placed > steps) std::abort();
  return 0;
}
