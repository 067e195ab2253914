// Memory wrappers of the platform library. Every platform allocation goes through these, so a
// failed allocation is reported in one place (qelDebugMessage) and callers only test for null.
#pragma once
#include <cstddef>

void* qelMemAlloc(size_t size);        // block or null
void* qelMemAllocZero(size_t size);    // zero-filled block or null
void qelMemFree(void* block);          // null allowed
void* qelMemSet(void* block, int byte, size_t size);
void* qelMemCopy(void* dst, const void* src, size_t size);  // areas must not overlap
void* qelMemMove(void* dst, const void* src, size_t size);  // overlapping areas allowed

// Maps the whole pages of a block its caller is about to write whole, in one call, when the block
// is fresh memory (its first or last whole page not yet present): each page would otherwise
// fault on its first write, and a fault costs some microseconds. Memory already in use is left
// alone, since walking present pages again only costs time. Contents never change; where the
// kernel cannot populate, nothing happens.
void qelMemPrefault(void* block, size_t size);

// A zero-filled block (or null) that its caller is about to write whole, such as pixels: fresh
// memory comes with its pages mapped in one go (qelMemPrefault), and a block of about a whole
// number of huge pages or more is placed on huge pages where the kernel has them. Freed with
// qelMemFree.
void* qelMemAllocZeroForWrite(size_t size);

// Sink for the library's own debug messages; its body does nothing on purpose.
void qelDebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
