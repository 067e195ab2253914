/*
 * Allocates a sound source as one zeroed block and writes only the default parts that the caller's
 * sizes leave room for. qelSoundSourceFree is both the default destroy slot and the release
 * function: header, ops and instance share one allocation, so one free releases all three.
 */
#include "platform/util/QelSoundSourceAlloc.h"

#include "platform/util/QelMem.h"

namespace {

constexpr size_t kWord = sizeof(void*);
size_t roundToWords(size_t bytes) { return (bytes + kWord - 1) & ~(kWord - 1); }

int defaultLockRead(QelSoundSource*, void*) { return 0; }
int defaultConsumeAndLock(QelSoundSource*, void*) { return 0; }
void defaultConsume(QelSoundSource*, void*) {}
int defaultAttach(QelSoundSource*, void*) { return 0; }
void defaultDetach(QelSoundSource*, void*) {}
int defaultQuery(QelSoundSource*, int) { return -1; }
int defaultReset(QelSoundSource*) { return 0; }

}  // namespace

int qelSoundSourceFree(QelSoundSource* source) {
  qelMemFree(source);
  return 0;
}

QelSoundSource* qelSoundSourceAlloc(size_t headerSize, size_t opsSize, size_t instanceSize) {
  // With 8-byte words, a headerSize of 20 becomes 24, so the ops area starts aligned; instanceSize
  // is not rounded because nothing follows it.
  const size_t header = roundToWords(headerSize);
  const size_t ops = roundToWords(opsSize);
  auto* block = static_cast<unsigned char*>(qelMemAllocZero(header + ops + instanceSize));
  if (!block) return nullptr;
  auto* source = reinterpret_cast<QelSoundSource*>(block);
  auto* opsArea = reinterpret_cast<QelSoundSourceOps*>(block + header);
  // A header too small for a word must not be written to: it would overrun into the ops area.
  if (header >= kWord) source->ops = opsArea;
  // The instance area starts after the rounded ops area; a one-word header leaves no room for this
  // pointer, so the instance area is not linked.
  if (header >= 2 * kWord) source->instance = block + header + ops;
  if (header >= kWord && ops >= sizeof(QelSoundSourceOps)) opsArea->destroy = qelSoundSourceFree;
  // Without room for the whole record, any header words past the first two stay zero.
  if (header >= sizeof(QelSoundSource)) {
    source->lockRead = defaultLockRead;
    source->consumeAndLock = defaultConsumeAndLock;
    source->consume = defaultConsume;
    source->attach = defaultAttach;
    source->detach = defaultDetach;
    source->query = defaultQuery;
    source->reset = defaultReset;
  }
  return source;
}
