// Feeds arbitrary bytes to the method-code blob reader, as a scene database's line or talkCode row
// would hold them, from a buffer of exactly their size, so any read past the end is caught. The
// messages are formatted and dropped.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/object/IScriptThread.h"
#include "scenario/scene/MethodCodeBlob.h"

namespace {

class QuietReporter : public IScriptThread {
 public:
  VNObject* callerThread() override { return nullptr; }
  void printMessageV(const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  std::copy(data, data + size, exact.get());
  QuietReporter reporter;
  std::vector<MethodCodeItem> items;
  const MethodCodeGroupAtoms atoms{0, 1, 2, 3};
  vnParseMethodCode(exact.get(), static_cast<int>(size), atoms, &items, &reporter);
  return 0;
}
