#include "platform/util/QelMem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // the kernel's value since 5.14; older headers lack the name
#endif

// Below this a block's first writes fault a few pages only, which costs less than the check.
constexpr size_t kPrefaultFrom = 64 * 1024;
// A huge page of x86-64 (and of most 4 KB-page machines): one fault maps it instead of 512. A
// block less than 1/8 of one short of a multiple of it is rounded up to that multiple (a screen
// of 800 x 600 32-bit pixels takes 1.83 MB of 2), any larger block gets huge pages for its whole
// multiples; smaller ones keep small pages.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeSlack = kHugePage / 8;

// Set once a kernel answers that it does not know the request, so later blocks skip the call.
std::atomic<bool> gCannotPopulate{false};

uintptr_t pageBytes() {
  static const uintptr_t bytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

// Whether the block of whole pages [from, to) holds fresh memory: its first or its last page not
// yet present. The allocator hands out fresh mappings, untouched, and memory it has handed out
// before, which was written then, or such memory that runs on into the untouched end of its heap.
bool isFresh(uintptr_t from, uintptr_t to) {
  unsigned char first = 0, last = 0;
  uintptr_t page = pageBytes();
  return (mincore(reinterpret_cast<void*>(from), page, &first) == 0 && !(first & 1)) ||
         (mincore(reinterpret_cast<void*>(to - page), page, &last) == 0 && !(last & 1));
}

// Maps the pages of [from, to) (page-aligned) in one call; contents do not change.
void populate(uintptr_t from, uintptr_t to) {
  int saved = errno;
  if (madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite) != 0 && errno == EINVAL)
    gCannotPopulate.store(true, std::memory_order_relaxed);
  errno = saved;
}

// Bytes to allocate for a block of size bytes that gets huge pages, or 0 for one that does not.
size_t hugeBytes(size_t size) {
  if (size > std::numeric_limits<size_t>::max() - kHugePage) return 0;
  size_t tail = size % kHugePage;
  if (tail == 0 || tail >= kHugePage - kHugeSlack) return size - tail + (tail ? kHugePage : 0);
  return size > kHugePage ? size : 0;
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
  if (size < page || to <= from || !isFresh(from, to)) return;
  populate(from, to);
}

void* qelMemAllocZeroForWrite(size_t size) {
  if (size < kPrefaultFrom) return qelMemAllocZero(size);
  // Not calloc: it cannot place a block on a huge-page boundary, and it would clear a reused
  // block, faulting in its fresh pages one by one, before they could be mapped in one call.
  size_t huge = hugeBytes(size);
  void* p = nullptr;
  if (huge ? posix_memalign(&p, kHugePage, huge) != 0 : !(p = std::malloc(size))) {
    qelDebugMessage("qelMemAllocZeroForWrite: %zu bytes failed\n", size);
    return nullptr;
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t end = (start + (huge ? huge : size)) & ~(pageBytes() - 1);
  if (huge && isFresh(start, end)) {
    // Advice only: without huge pages the block keeps small ones.
    madvise(p, huge - huge % kHugePage, MADV_HUGEPAGE);
    if (!gCannotPopulate.load(std::memory_order_relaxed)) populate(start, end);
  } else if (!huge) {
    qelMemPrefault(p, size);
  }
  return std::memset(p, 0, size);
}
