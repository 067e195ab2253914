#include "platform/util/QelCrc32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(QelCrc32, PublishedValues) {
  EXPECT_EQ(qelCrc32ModuleStart(), 0);
  struct Case {
    const char* text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"123456789", 0xCBF43926u},
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) EXPECT_EQ(qelCrc32(c.text, std::strlen(c.text)), c.crc) << c.text;
  const unsigned char zeros[32] = {};
  EXPECT_EQ(qelCrc32(zeros, sizeof zeros), 0x190A55ADu);
}
