// The allocation of sound sources. A source is one zeroed block [header | ops area | instance]:
// the header links to the other two parts and, when it is large enough, carries the source slots
// inline so that the mixer calls them without a second indirection.
#pragma once
#include <cstddef>

struct QelSoundSource;

struct QelSoundSourceOps {
  int (*destroy)(QelSoundSource* source);  // slot 0; qelSoundSourceFree by default
};

// Header layout. Words 0 and 1 exist in every source; the slots 2-8 only when the caller's header
// size covers the whole record.
struct QelSoundSource {
  QelSoundSourceOps* ops;                                              // 0: the ops area
  void* instance;                                                      // 1: the instance area
  int (*lockRead)(QelSoundSource* source, void* readerState);          // 2: samples available
  int (*consumeAndLock)(QelSoundSource* source, void* readerState);    // 3
  void (*consume)(QelSoundSource* source, void* dataPointer);          // 4
  int (*attach)(QelSoundSource* source, void* track);                  // 5
  void (*detach)(QelSoundSource* source, void* track);                 // 6
  int (*query)(QelSoundSource* source, int code);                      // 7: -1 unknown code
  int (*reset)(QelSoundSource* source);                                // 8
};

// Sizes are in bytes; header and ops sizes are rounded up to whole pointer-sized words. Word 0 and 1
// and ops slot 0 are written only when their areas hold them. Null when the allocation fails.
QelSoundSource* qelSoundSourceAlloc(size_t headerSize, size_t opsSize, size_t instanceSize);
int qelSoundSourceFree(QelSoundSource* source);  // null allowed; returns 0
