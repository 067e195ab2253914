// Directory listings. On this platform a listing is read whole at the first next() and handed out
// in sorted order (ASCII letters without case, then bytes), so results never depend on the order
// the file system keeps; names that cannot be written in CP932 are left out.
#pragma once
#include <cstdint>

// Skips the entries "." and "..".
constexpr int QEL_DIR_SKIP_DOTS = 0x10000;

struct QelDir;

struct QelDirOps {
  QelDir* (*open)(const char* path, int flags);  // null when the path does not fit
  int (*close)(QelDir* dir);                      // ends the listing, frees it; 0
  const char* (*next)(QelDir* dir);               // the next entry's name, or null at the end
};

struct QelDirListing;

// One listing, one allocation.
struct QelDir {
  const QelDirOps* ops;
  char name[1024];        // the search pattern, then the current entry's name (CP932)
  int isDirectory;        // 0 or 1, of the current entry
  int64_t mtime;          // seconds since 1970, of the current entry
  int flags;
  QelDirListing* find;    // null before the first entry; the failed marker when that failed
};

extern const QelDirOps qelDirOps;

// Resolves path against the module folder and opens a listing of it.
QelDir* qelDirOpen(const char* path, int flags);
