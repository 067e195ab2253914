// Feeds arbitrary bytes to the zaw and PNG readers in every reading mode, into small targets and
// with and without an alpha target, and to the PNG chunk walk. A zaw header gets its CRC set right first, so the fuzzer
// reaches the body instead of stopping at the checksum.
#include <cstdint>
#include <string>

#include "platform/codec/QelPng.h"
#include "platform/codec/QelZaw.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelMem.h"
#include "tests/platform/codec/CodecTestFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QelPixmap* colour = qelPixmapCreate(64, 64, QEL_FORMAT_XRGB32);
  static QelPixmap* alpha = qelPixmapCreate(64, 64, QEL_FORMAT_8);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= 64 && bytes.compare(0, 4, std::string("ZAW\0", 4)) == 0) sealZawHeader(bytes);
  MemStream m(bytes);
  int w = 0, h = 0;
  for (QelPixmap* a : {static_cast<QelPixmap*>(nullptr), alpha}) {
    m.pos = 0;
    qelZawGetSize(m.stream(), &w, &h);
    qelZawLoad(m.stream(), colour, a, &w, &h);
    qelZawDrawAt(m.stream(), colour, a, -3, 5, &w, &h);
    m.pos = 0;
    qelPngLoad(m.stream(), colour, a, &w, &h);
    m.pos = 0;
    qelPngDrawAt(m.stream(), colour, a, 7, -2, &w, &h);
  }
  m.pos = 0;
  uint8_t* chunk = nullptr;
  int length = 0;
  qelPngReadInfo(m.stream(), &w, &h, &chunk, &length);
  qelMemFree(chunk);
  m.pos = 0;
  qelPngCheckWhole(m.stream());
  return 0;
}
