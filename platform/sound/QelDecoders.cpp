#include "platform/sound/QelDecoder.h"

#include <strings.h>

#include <cstring>
#include <mutex>

const QelDecoderRow kQelDecoders[2] = {
    {&qelOggDecoder, "ogg"},
    {&qelAdpDecoder, "adp"},
};

int qelDecoderLookup(const char* name) {
  if (!name) return -1;
  const char* dot = std::strrchr(name, '.');
  const char* extension = dot ? dot + 1 : name;
  for (int i = 0; i < 2; ++i) {
    if (strcasecmp(extension, kQelDecoders[i].extension) == 0) return i;
  }
  return -1;
}

void qelStreamDecodersInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const QelDecoderRow& row : kQelDecoders) row.ops->moduleInit();
  });
}
