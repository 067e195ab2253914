/*
 * Wraps a stream buffer as a QelSoundSource: create allocates a source with a StreamInstance,
 * opens the buffer by name with the loop parameters and points the source's slots at functions
 * that forward to the buffer. A track reads through lockRead, consumeAndLock and consume, which
 * hand the buffer the reader's data pointer so it can release what was played. At most one track
 * owns a stream at a time, and destroy makes that track drop the source before the buffer is
 * freed. The destroy slot and the tag together let the length and buffer queries tell a stream
 * from other sources.
 */
#include "platform/sound/QelSoundStream.h"

#include <cstdint>
#include <cstring>

#include "platform/sound/QelSoundTrack.h"
#include "platform/sound/QelStreamBuffer.h"
#include "platform/util/QelSoundSourceAlloc.h"

namespace {

// Written into every instance by create and compared by isStream; four bytes with no terminator.
constexpr char kTag[4] = {'T', 'D', 'M', 's'};

struct StreamInstance {
  QelSoundTrack* owner;        // the track it feeds, or null
  QelStreamBuffer* buffer;
  size_t capacity;             // PCM bytes
  int loopMode;
  char tag[4];                 // "TDMs"
};

StreamInstance* instance(QelSoundSource* s) { return static_cast<StreamInstance*>(s->instance); }
int streamDestroy(QelSoundSource* s);

// Returns false for null, for a source without ops and for any source whose destroy slot is not
// this file's, so the memcmp is reached only for streams.
bool isStream(QelSoundSource* s) {
  // The slot first: the tag lies beyond the instance of smaller sources.
  return s && s->ops && s->ops->destroy == streamDestroy && std::memcmp(instance(s)->tag, kTag, 4) == 0;
}

int streamLockRead(QelSoundSource* s, void* reader) {
  return qelStreamBufferLockRead(instance(s)->buffer, static_cast<const int16_t**>(reader));
}

// Releases the region the reader has played up to, then locks the next one; returns its sample
// count as lockRead does.
int streamConsumeAndLock(QelSoundSource* s, void* reader) {
  qelStreamBufferConsume(instance(s)->buffer, *static_cast<const int16_t**>(reader));
  return streamLockRead(s, reader);
}

void streamConsume(QelSoundSource* s, void* data) {
  qelStreamBufferConsume(instance(s)->buffer, static_cast<const int16_t*>(data));
}

// Only one track may own the stream: a second attach is refused with -1 while the first still
// holds it.
int streamAttach(QelSoundSource* s, void* track) {
  StreamInstance* st = instance(s);
  if (st->owner) return -1;
  st->owner = static_cast<QelSoundTrack*>(track);
  return 0;
}

// A detach from a track that is not the owner changes nothing, so a stale track cannot clear the
// real owner.
void streamDetach(QelSoundSource* s, void* track) {
  StreamInstance* st = instance(s);
  if (st->owner == track) st->owner = nullptr;
}

// Codes 0 to 2 go to the buffer; any other code answers -1 without reaching it.
int streamQuery(QelSoundSource* s, int code) {
  if (code < 0 || code > 2) return -1;
  return qelStreamBufferQuery(instance(s)->buffer, code);
}

int streamReset(QelSoundSource* s) {
  qelStreamBufferRestart(instance(s)->buffer);
  return 0;
}

// The owner's removeSource runs first; it calls detach, which clears owner before the buffer is
// destroyed beneath it.
int streamDestroy(QelSoundSource* s) {
  if (!s) return 0;
  StreamInstance* st = instance(s);
  if (st->owner) st->owner->ops->removeSource(st->owner);
  qelStreamBufferDestroy(st->buffer);
  return qelSoundSourceFree(s);
}

}  // namespace

// Invalid loop modes fall back to 0. Even when the name does not open, the source is still
// returned. Null comes only when the buffer or the source allocation fails, and on the second
// failure the buffer is destroyed again.
QelSoundSource* qelSoundStreamCreate(const char* name, int loopMode, int loopStart, int loopEnd) {
  qelStreamDecodersInit();
  if (loopMode < 0 || loopMode > 3) loopMode = 0;
  QelStreamBuffer* buffer = qelStreamBufferCreate(nullptr);
  if (!buffer) return nullptr;
  QelSoundSource* s = qelSoundSourceAlloc(sizeof(QelSoundSource), sizeof(QelSoundSourceOps), sizeof(StreamInstance));
  if (!s) {
    qelStreamBufferDestroy(buffer);
    return nullptr;
  }
  const QelLoopParams loop{loopMode, loopStart, loopEnd, 0};
  qelStreamBufferOpen(buffer, name, &loop);
  StreamInstance* st = instance(s);
  st->buffer = buffer;
  st->capacity = qelStreamBufferGetCapacity(buffer);
  st->loopMode = loopMode;
  std::memcpy(st->tag, kTag, 4);
  s->ops->destroy = streamDestroy;
  s->lockRead = streamLockRead;
  s->consumeAndLock = streamConsumeAndLock;
  s->consume = streamConsume;
  s->attach = streamAttach;
  s->detach = streamDetach;
  s->query = streamQuery;
  s->reset = streamReset;
  return s;
}

// Returns 0 for non-streams and looping streams. With a known frame count, 441000 frames at 44100
// Hz gives 441000 * 1000 / 44100 = 10000 ms, clamped to INT32_MAX. Otherwise it estimates from
// size and nominal bit rate: 1000000 bytes at 128000 gives 1000000 * 8000 / 128000 = 62500 ms.
int qelSoundStreamGetLength(QelSoundSource* s) {
  if (!isStream(s) || instance(s)->loopMode != 0) return 0;
  const int64_t frames = qelStreamBufferFrames(instance(s)->buffer);
  const int rate = qelStreamBufferQuery(instance(s)->buffer, 0);
  if (frames >= 0 && rate > 0) {
    const int64_t ms = frames * 1000 / rate;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
  }
  // A file whose length the decoder cannot tell: its size at the nominal bit rate.
  const int bitRate = qelStreamBufferBitRate(instance(s)->buffer);
  const int64_t size = qelStreamBufferSourceSize(instance(s)->buffer);
  if (bitRate <= 0 || size <= 0) return 0;
  return static_cast<int>(static_cast<double>(size) * 8000.0 / bitRate);
}

// Null for any source that isStream rejects.
QelStreamBuffer* qelSoundStreamBuffer(QelSoundSource* s) { return isStream(s) ? instance(s)->buffer : nullptr; }
