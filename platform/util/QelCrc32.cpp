#include "platform/util/QelCrc32.h"

#include <mutex>

namespace {

uint32_t gTable[256];
std::once_flag gTableOnce;

void buildTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    gTable[i] = c;
  }
}

}  // namespace

int qelCrc32ModuleStart() {
  std::call_once(gTableOnce, buildTable);
  return 0;
}

uint32_t qelCrc32(const void* bytes, size_t length) {
  // Code that runs before the module start (tests, tools) still gets a real table.
  std::call_once(gTableOnce, buildTable);
  const auto* p = static_cast<const unsigned char*>(bytes);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = gTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}
