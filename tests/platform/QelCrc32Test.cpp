/*
 * Checks qelCrc32 against published CRC-32 check values and against a bit-at-a-time reference over
 * many lengths and start offsets in one buffer.
 */
#include "platform/util/QelCrc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(QelCrc32, PublishedValues) {
  // The module is started first and must report 0.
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

// The CRC runs several bytes at a time over aligned words: every length and start alignment must
// give what the bit-at-a-time definition gives.
TEST(QelCrc32, EveryLengthAndAlignmentMatchesTheDefinition) {
  // Reference CRC-32 in reflected form: start at all ones, shift each bit out with the 0xEDB88320
  // polynomial, and invert the result.
  auto reference = [](const unsigned char* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
  };
  std::vector<unsigned char> bytes(70000);
  uint32_t seed = 12345;
  // Buffer bytes are the top byte of each state of a linear congruential generator, so every run
  // is the same.
  for (unsigned char& b : bytes) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
  // Lengths sit on both sides of 8, 16, 32 and 256 and combine with odd starts; the largest, 69990
  // from start 7, still ends inside the 70000 bytes.
  const size_t lengths[] = {1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 255, 256, 257, 4099, 65536, 69990};
  for (size_t start : {0, 1, 2, 3, 5, 7})
    for (size_t n : lengths)
      EXPECT_EQ(qelCrc32(bytes.data() + start, n), reference(bytes.data() + start, n)) << start << " " << n;
}
