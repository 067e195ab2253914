// The native file system: buffered C files behind the stream ops. Names go through the native name
// layer first (UTF-8, '/' separators, any letter case). Each stream owns its FILE, so streams on
// different threads never share state.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <string>

#include "platform/files/files_internal.h"

namespace {

const char* openRule(int mode) {
  switch (mode & QEL_FILE_READWRITE) {
    case QEL_FILE_READ: return "rb";
    case QEL_FILE_WRITE: return "wb";
    case QEL_FILE_READWRITE: return "r+b";
    default: return nullptr;
  }
}

QelStdioStream* asStdio(QelStream* s) { return reinterpret_cast<QelStdioStream*>(s); }

uint32_t clampSize(off_t size) {
  return size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(size);
}

// Opens name by the mode rule; a folder is never a file, although fopen accepts one for reading.
FILE* openNative(const char* name, int mode, struct stat* st) {
  const char* rule = openRule(mode);
  if (!rule) return nullptr;
  std::string path;
  if (!qelFileNativePath(name, (mode & QEL_FILE_READWRITE) == QEL_FILE_WRITE, path)) return nullptr;
  FILE* f = std::fopen(path.c_str(), rule);
  if (!f) return nullptr;
  if (fstat(fileno(f), st) != 0 || S_ISDIR(st->st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int stdioOpen(QelStream* s, const char* name, int mode) {
  QelStdioStream* st = asStdio(s);
  struct stat info;
  FILE* f = openNative(name, mode, &info);
  if (!f) return -1;
  st->file = f;
  if ((mode & QEL_FILE_READWRITE) == QEL_FILE_READ) {
    st->size = clampSize(info.st_size);
    st->mtime = info.st_mtime;
  }
  return 0;
}

int stdioClose(QelStream* s) {
  QelStdioStream* st = asStdio(s);
  if (st->file) std::fclose(st->file);
  st->file = nullptr;
  return st->parentOps->close(s);
}

// A write stream's status is stale until its buffered bytes reach the file.
bool freshStatus(QelStdioStream* st, struct stat* info) {
  if (!st->file) return false;
  std::fflush(st->file);
  return fstat(fileno(st->file), info) == 0;
}

uint32_t stdioSize(QelStream* s) {
  QelStdioStream* st = asStdio(s);
  if (st->size) return st->size;
  struct stat info;
  return freshStatus(st, &info) ? clampSize(info.st_size) : 0;
}

int64_t stdioMtime(QelStream* s) {
  QelStdioStream* st = asStdio(s);
  if (st->mtime) return st->mtime;
  struct stat info;
  return freshStatus(st, &info) ? static_cast<int64_t>(info.st_mtime) : 0;
}

int64_t stdioTell(QelStream* s) {
  QelStdioStream* st = asStdio(s);
  return st->file ? static_cast<int64_t>(ftello(st->file)) : 0;
}

int64_t stdioSeek(QelStream* s, int64_t offset, int whence) {
  QelStdioStream* st = asStdio(s);
  if (!st->file || whence < 0 || whence > 2) return 0;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  fseeko(st->file, static_cast<off_t>(offset), kWhence[whence]);
  return static_cast<int64_t>(ftello(st->file));
}

size_t stdioRead(QelStream* s, void* buffer, size_t n) {
  QelStdioStream* st = asStdio(s);
  if (!buffer || !st->file) return 0;
  return std::fread(buffer, 1, n, st->file);
}

size_t stdioWrite(QelStream* s, const void* buffer, size_t n) {
  QelStdioStream* st = asStdio(s);
  if (!buffer || !st->file) return 0;
  return std::fwrite(buffer, 1, n, st->file);
}

const QelStreamOps kStdioStreamOps = {stdioOpen, stdioClose, stdioSize,  stdioTell,
                                      stdioSeek, stdioRead,  stdioWrite, stdioMtime};

int stdioCreate(const QelFileSystemClass*, const void*, void** user) {
  *user = nullptr;
  return 0;
}

void stdioDestroy(void*) {}

int stdioExists(const char* name, int mode, void*) {
  if (!name) return -1;
  if ((mode & QEL_FILE_READWRITE) == QEL_FILE_READ) {
    std::string path;
    struct stat info;
    if (!qelFileNativePath(name, false, path) || stat(path.c_str(), &info) != 0) return -1;
    if (S_ISDIR(info.st_mode) || access(path.c_str(), R_OK) != 0) return -1;
    return 0;
  }
  // Any other mode is tested by opening, so a write test creates or empties the file.
  struct stat info;
  FILE* f = openNative(name, mode, &info);
  if (!f) return -1;
  std::fclose(f);
  return 0;
}

QelStream* stdioNewStream(const QelFileSystemClass*, const QelFileSystemClass* mostDerived, void*) {
  return qelFileSystemNewStream(&qelStdioFileSystem, mostDerived,
                                offsetof(QelStdioStream, parentOps), nullptr);
}

}  // namespace

const QelFileSystemClass qelStdioFileSystem = {
    &qelNullFileSystem, sizeof(QelStdioStream), &kStdioStreamOps, stdioCreate,
    stdioDestroy,       stdioExists,            stdioNewStream};
