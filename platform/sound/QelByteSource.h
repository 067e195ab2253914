// Where a stream's encoded bytes come from, tried in this order: a memory block ("*mem:" names), a
// chain of files ("*chain:" names), a file through the file layer (every other name). The prefixes
// match in either case. Each is used by one stream's worker thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

struct QelByteSource {
  void* (*open)(const char* name);                          // handle or null
  void (*close)(void* handle);
  size_t (*read)(void* buffer, size_t length, void* handle);  // bytes read
  int64_t (*seek)(void* handle, int64_t offset);            // from the start; the new offset
  int (*matches)(const char* name);                         // 1 when it serves names of this form
  int64_t (*size)(void* handle);                            // total bytes, or 0
};

extern const QelByteSource qelMemoryByteSource;
extern const QelByteSource qelChainByteSource;
extern const QelByteSource qelFileByteSource;

// The first source of the three whose matches() is true (the file source matches every name).
const QelByteSource* qelByteSourceFor(const char* name);

// Memory blocks are served only once registered, by number: "*mem:<id>.ogg" names the block (the
// extension chooses the decoder); a name can never point at memory of its own choosing. The block must stay valid until unregistered and
// no stream reads it any more.
int qelMemorySoundRegister(const void* data, size_t length);  // id > 0, or -1
void qelMemorySoundUnregister(int id);
