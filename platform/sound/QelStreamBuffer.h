// The worker-driven buffer behind a streamed sound. Its worker thread reads encoded bytes from a
// byte source into an input ring, runs the decoder and keeps a PCM ring filled ahead of the audio
// thread, which only takes short locks to read positions: it never decodes and never waits on the
// file layer.
//
// Requests reach the worker as stop (0), fill (1) and open (2); when several wait, the lower number
// wins, and a wait of 500 ms with none counts as a fill. A synchronous request waits until the
// worker has run it: handlers run on the worker alone, so decoder and byte source are never used
// from two threads, and the buffer is freed only after its worker has ended.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sound/QelDecoder.h"

struct QelStreamBuffer;

struct QelStreamBufferSizes {
  size_t pcmBytes;     // 0x8000 by default
  size_t inputBytes;   // 0x10000 by default
};

enum : int {
  kQelStreamStop = 0,
  kQelStreamFill = 1,
  kQelStreamOpen = 2,
};

// How requests are run: on a thread of the buffer's own (the default), or inline on the caller's
// thread, which makes every step of a stream deterministic for tests.
struct QelStreamWorker {
  int (*create)(QelStreamBuffer* buffer);
  int (*start)(QelStreamBuffer* buffer);
  void (*destroy)(QelStreamBuffer* buffer);              // ends and joins the worker
  void (*post)(QelStreamBuffer* buffer, int request);    // returns at once
  void (*requestSync)(QelStreamBuffer* buffer, int request);  // returns when it has run
  void (*lock)(QelStreamBuffer* buffer);
  void (*unlock)(QelStreamBuffer* buffer);
};
extern const QelStreamWorker qelThreadStreamWorker;
extern const QelStreamWorker qelInlineStreamWorker;
// The worker of buffers created afterwards; null restores the threaded one.
void qelStreamBufferUseWorker(const QelStreamWorker* worker);

QelStreamBuffer* qelStreamBufferCreate(const QelStreamBufferSizes* sizes);
// Copies the name (1023 bytes at most) and loop parameters (null = none), then opens synchronously.
void qelStreamBufferOpen(QelStreamBuffer* buffer, const char* name, const QelLoopParams* loop);
void qelStreamBufferDestroy(QelStreamBuffer* buffer);
size_t qelStreamBufferGetCapacity(QelStreamBuffer* buffer);

// The audio thread's side. lockRead takes the first contiguous readable region of decoded samples
// (none while one is locked) and, once less than half the ring is decoded, asks the worker for a
// fill; consume gives up the samples before
// `data` and unlocks. Samples are 16-bit.
int qelStreamBufferLockRead(QelStreamBuffer* buffer, const int16_t** data);
void qelStreamBufferConsume(QelStreamBuffer* buffer, const int16_t* data);
// 0 rate, 1 channels of the samples at the read position (-1 without a decoder): the files of a
// chain may differ, and a locked region never holds samples of two formats; 2: 1 once the end has
// come and every sample is read.
int qelStreamBufferQuery(QelStreamBuffer* buffer, int code);
// Re-opens the same byte source from its start without waiting.
void qelStreamBufferRestart(QelStreamBuffer* buffer);

// Diagnostics: lockRead calls that found nothing while more was to come; blocks until the worker
// has no request left (tests on the virtual clock); the byte size of the open source (0 without).
int64_t qelStreamBufferUnderruns(QelStreamBuffer* buffer);
void qelStreamBufferWaitIdle(QelStreamBuffer* buffer);
int64_t qelStreamBufferSourceSize(QelStreamBuffer* buffer);
int qelStreamBufferBitRate(QelStreamBuffer* buffer);
// The open stream's own length in frames, found when its file was opened; -1 when unknown.
int64_t qelStreamBufferFrames(QelStreamBuffer* buffer);
