// A growable file held in memory: the target of database dumps and the carrier of save data.
// Writes past the end grow it with zero bytes; the integer getters throw FileException when the
// data ends, while read() just copies what is left.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/db/IFile.h"

class CMemFile : public IFile {
 public:
  CMemFile();

  bool open(const char* mode) override;
  void close() override;
  void putByte(int value) override;
  int putWord(int value) override;
  int putLong(int value) override;
  int write(const void* data, int n) override;
  int getByte() override;
  int getWord() override;
  int getLong() override;
  int read(void* buffer, int n) override;
  int unget(int value) override;
  void seek(int offset, int origin) override;
  int tell() override;
  uint32_t getTime() override;
  int getSize() override;
  int vprintf(const char* format, va_list args) override;

  // The valid bytes (getSize() of them).
  const uint8_t* data() const { return bytes_.data(); }

 private:
  void need(int count);  // throws when fewer than count bytes lie before the end

  uint32_t time_;               // modification time, seconds since 1970
  std::vector<uint8_t> bytes_;  // exactly size_ bytes after every write
  int position_ = 0;            // next byte to read or write
  int size_ = 0;                // highest position ever written
};
