#include "platform/util/QelCrc32.h"

#include <zlib.h>

// zlib's crc32 is this CRC, table driven over several bytes at a time; the save writer and the
// image headers run it over tens of kilobytes, where a byte at a time costs as much as the rest
// of the write. Its tables are built into the library, so the module start has nothing to build.
int qelCrc32ModuleStart() { return 0; }

uint32_t qelCrc32(const void* bytes, size_t length) {
  return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(bytes), length));
}
