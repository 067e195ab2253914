// Shared inside platform/files only: the native stream record that derived classes extend, the
// CP932-aware name helpers, and the native name layer (CP932 text to an existing Linux path).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files/QelFile.h"

// The native stream; archive and indexed-folder streams begin with it.
struct QelStdioStream {
  QelStream base;
  const QelStreamOps* parentOps;  // the null class's ops, saved by qelFileSystemNewStream
  FILE* file;                     // null until opened
  uint32_t size;                  // bytes; cached for read-only opens, else 0
  int64_t mtime;                  // seconds since 1970; cached like size
};

// The last '/' or '\' of a CP932 name, never the trail byte of a double-byte character.
const char* qelFilesLastSeparator(const char* name);

// ASCII letters compare without case; double-byte characters compare exactly (folding a trail
// byte would make "ア" 83 41 equal "ヂ" 83 61). <0, 0 or >0 like strcmp.
int qelFilesCompareNoCase(const char* a, const char* b);
// Sum of (byte & 0xDF): equal under the comparison above implies equal sums.
uint32_t qelFilesHashNoCase(const char* text);

// Drops every cached folder listing (tests; a remount).
void qelNativePathForgetCache();
// The stat calls the native name layer has made so far, over every thread (tests).
uint64_t qelNativePathStatCount();

// Archive members are unscrambled with the widest vector XOR the CPU runs. This limits the
// choice to vectors of at most `widest` bytes (64 is the widest, 0 the portable loop) and returns
// the width now in use, so that tests can check every path this CPU has.
int qelArchiveUseXorUpTo(int widest);
