// The engine's file interface. Its only implementation is the in-memory file (CMemFile), which
// receives database dumps and carries save data; integers are big-endian on this interface.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <exception>

// Thrown by the integer getters when fewer bytes remain than they need; nothing inspects it.
class FileException : public std::exception {
 public:
  const char* what() const noexcept override { return "read past the end of the file"; }
};

// The operations keep their fixed slot order; the destructor comes last so it does not move them.
class IFile {
 public:
  virtual bool open(const char* mode) = 0;              // 'w' in mode discards the data
  virtual void close() = 0;
  virtual void putByte(int value) = 0;                   // low 8 bits
  virtual int putWord(int value) = 0;                    // 16 bits, high byte first; bytes written
  virtual int putLong(int value) = 0;                    // 32 bits, high byte first; bytes written
  virtual int write(const void* data, int n) = 0;        // bytes written
  virtual int getByte() = 0;                             // 0-255
  virtual int getWord() = 0;                             // 0-65535
  virtual int getLong() = 0;
  virtual int read(void* buffer, int n) = 0;             // bytes read; never throws
  virtual int unget(int value) = 0;                      // new position
  virtual void seek(int offset, int origin) = 0;
  virtual int tell() = 0;
  virtual uint32_t getTime() = 0;                        // seconds since 1970
  virtual int getSize() = 0;
  virtual int vprintf(const char* format, va_list args) = 0;  // bytes written
  virtual ~IFile() = default;
};

// printf into a file through its vprintf slot.
inline int vnFilePrintf(IFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline int vnFilePrintf(IFile* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = file->vprintf(format, args);
  va_end(args);
  return n;
}
