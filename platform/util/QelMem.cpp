#include "platform/util/QelMem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // the kernel's value since 5.14; older headers lack the name
#endif

// Set once a kernel answers that it does not know the request, so later blocks skip the call.
std::atomic<bool> gCannotPopulate{false};

uintptr_t pageBytes() {
  static const uintptr_t bytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

}  // namespace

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

void qelMemPrefault(void* block, size_t size) {
  if (!block || gCannotPopulate.load(std::memory_order_relaxed)) return;
  uintptr_t page = pageBytes();
  uintptr_t start = reinterpret_cast<uintptr_t>(block);
  uintptr_t from = (start + page - 1) & ~(page - 1);
  uintptr_t to = (start + size) & ~(page - 1);
  if (size < page || to <= from) return;
  // One page tells fresh memory from memory in use: the allocator hands out either a fresh
  // mapping, untouched, or memory it has handed out before, which was written then.
  unsigned char present = 0;
  if (mincore(reinterpret_cast<void*>(from), page, &present) != 0 || (present & 1)) return;
  int saved = errno;
  if (madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite) != 0 && errno == EINVAL)
    gCannotPopulate.store(true, std::memory_order_relaxed);
  errno = saved;
}
