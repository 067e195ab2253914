/*
 * Exercises the in-memory file: big-endian integer writes and reads, how gets and read behave at
 * the end of the data, unget, and the open modes "r", "r+" and "w". It also checks vnFilePrintf
 * with text far longer than a short line. Each test writes through put or write, then calls open
 * to go back to the start before reading.
 */
#include "engine/db/CMemFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CMemFile, IntegersAreBigEndianAndReadBack) {
  CMemFile f;
  // 0x1FF keeps only 0xFF, the first byte the check below expects.
  f.putByte(0x1FF);  // only the low byte counts
  EXPECT_EQ(f.putWord(0x1234), 2);
  EXPECT_EQ(f.putLong(static_cast<int>(0x89ABCDEFu)), 4);
  ASSERT_EQ(f.getSize(), 7);
  const std::vector<uint8_t> bytes(f.data(), f.data() + f.getSize());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF}));

  EXPECT_TRUE(f.open("r"));  // rewinds and keeps the data
  EXPECT_EQ(f.getByte(), 0xFF);
  EXPECT_EQ(f.getWord(), 0x1234);
  EXPECT_EQ(f.getLong(), static_cast<int>(0x89ABCDEFu));
  EXPECT_EQ(f.tell(), 7);
}

TEST(CMemFile, ShortGetsThrowWhileReadStopsAtTheEnd) {
  struct Case { int size; int (CMemFile::*get)(); };
  // Each size is one byte short of what its get needs: 0 for a byte, 1 for a word, 3 for a long.
  const Case cases[] = {{0, &CMemFile::getByte}, {1, &CMemFile::getWord}, {3, &CMemFile::getLong}};
  for (const Case& c : cases) {
    CMemFile f;
    for (int i = 0; i < c.size; ++i) f.putByte(i);
    f.open("r");
    EXPECT_THROW((f.*c.get)(), FileException) << c.size;
    EXPECT_EQ(f.tell(), 0) << "a failed get does not move";
  }

  CMemFile f;
  f.write("abc", 3);
  f.open("r");
  char buffer[8] = {};
  EXPECT_EQ(f.read(buffer, 8), 3);
  EXPECT_EQ(std::string(buffer), "abc");
  // At the end, read returns 0 where the get calls throw.
  EXPECT_EQ(f.read(buffer, 8), 0);
  EXPECT_THROW(f.getByte(), FileException);
}

TEST(CMemFile, UngetOpenAndOverwrite) {
  CMemFile f;
  EXPECT_EQ(f.unget('x'), 0);  // stays at 0
  f.write("abcd", 4);
  // unget moves the position back one byte, here from 4 to 3, and returns the new position.
  EXPECT_EQ(f.unget('x'), 3);
  EXPECT_EQ(f.getByte(), 'd');  // the value given to unget is ignored

  f.open("r+");
  f.write("XY", 2);  // overwrites in place; the size stays
  EXPECT_EQ(f.getSize(), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), 4), "XYcd");

  f.open("w");
  EXPECT_EQ(f.getSize(), 0);
  EXPECT_EQ(f.tell(), 0);
}

TEST(CMemFile, PrintfWritesLongTextWhole) {
  CMemFile f;
  const std::string value(20000, 'v');
  EXPECT_EQ(vnFilePrintf(&f, "%s;\n", "short"), 7);
  // 20000 bytes of value plus two quotes give 20002.
  EXPECT_EQ(vnFilePrintf(&f, "'%s'", value.c_str()), 20002);
  const std::string text(reinterpret_cast<const char*>(f.data()), static_cast<size_t>(f.getSize()));
  EXPECT_EQ(text, "short;\n'" + value + "'");
}
