// The in-memory file. The position never passes the size: writes raise the size to cover what
// they store, and reads stop at the size.
#include "engine/db/CMemFile.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// PLACEHOLDER: wall-clock seconds for the file's time stamp; move to the platform clock once it
// offers calendar time. The stamp is only reported by getTime, so game timing does not see it.
uint32_t wallClockSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(now.tv_sec);
}

}  // namespace

CMemFile::CMemFile() : time_(wallClockSeconds()) {}

bool CMemFile::open(const char* mode) {
  position_ = 0;
  if (mode && std::strchr(mode, 'w')) {
    bytes_.clear();
    size_ = 0;
    time_ = wallClockSeconds();
  }
  return true;
}

void CMemFile::close() {}

int CMemFile::write(const void* data, int n) {
  if (n <= 0) return 0;
  if (position_ + n > size_) {
    size_ = position_ + n;
    bytes_.resize(static_cast<size_t>(size_), 0);
  }
  std::memcpy(bytes_.data() + position_, data, static_cast<size_t>(n));
  position_ += n;
  return n;
}

void CMemFile::putByte(int value) {
  const uint8_t b = static_cast<uint8_t>(value);
  write(&b, 1);
}

int CMemFile::putWord(int value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return write(b, 2);
}

int CMemFile::putLong(int value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return write(b, 4);
}

void CMemFile::need(int count) {
  if (size_ - position_ < count) throw FileException();
}

int CMemFile::getByte() {
  need(1);
  return bytes_[static_cast<size_t>(position_++)];
}

int CMemFile::getWord() {
  need(2);
  const uint8_t* p = bytes_.data() + position_;
  position_ += 2;
  return (p[0] << 8) | p[1];
}

int CMemFile::getLong() {
  need(4);
  const uint8_t* p = bytes_.data() + position_;
  position_ += 4;
  const uint32_t v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return static_cast<int>(v);
}

int CMemFile::read(void* buffer, int n) {
  if (n <= 0 || position_ >= size_) return 0;
  const int count = n < size_ - position_ ? n : size_ - position_;
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int CMemFile::unget(int /*value*/) {
  if (position_ > 0) --position_;
  return position_;
}

void CMemFile::seek(int /*offset*/, int /*origin*/) {}

int CMemFile::tell() { return position_; }

uint32_t CMemFile::getTime() { return time_; }

int CMemFile::getSize() { return size_; }

// Formats the whole text whatever its length: a dump line holding a long text value must not be
// cut, or the save it belongs to no longer rebuilds. Short texts use the stack buffer only.
int CMemFile::vprintf(const char* format, va_list args) {
  char local[8192];
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  if (n < 0) {
    va_end(again);
    return 0;
  }
  if (static_cast<size_t>(n) < sizeof local) {
    va_end(again);
    return write(local, n);
  }
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  return write(text.data(), n);
}
