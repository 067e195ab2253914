#include "platform/util/QelMem.h"

#include <cstdlib>
#include <cstring>

void qelDebugMessage(const char*, ...) {}

void* qelMemAlloc(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) qelDebugMessage("qelMemAlloc: %zu bytes failed\n", size);
  return p;
}

void* qelMemAllocZero(size_t size) {
  void* p = std::calloc(1, size ? size : 1);
  if (!p) qelDebugMessage("qelMemAllocZero: %zu bytes failed\n", size);
  return p;
}

void qelMemFree(void* block) { std::free(block); }
void* qelMemSet(void* block, int byte, size_t size) { return std::memset(block, byte, size); }
void* qelMemCopy(void* dst, const void* src, size_t size) { return std::memcpy(dst, src, size); }
void* qelMemMove(void* dst, const void* src, size_t size) { return std::memmove(dst, src, size); }
