// Stream buffers: the rings, the worker and its handlers (stop, fill, open), the decode loop and
// the range loop.
//
// Ring rules. Data lie in [read, write) when read <= write, else in [read, limit) and [0, write);
// read == write is empty, so one byte always stays free. The PCM ring gives the decoder contiguous
// space: where a block does not fit before the wrap point, the limit is raised or the ring wraps
// early (limit = write, write = 0). An empty ring starts again at 0, so an early wrap can never
// leave the readable data behind an empty first region.
//
// The lock guards names, loop parameters, flags and every ring position. The worker reads files
// and decodes without it; the audio thread holds it only to move positions.
#include "platform/sound/QelStreamBuffer.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/log/QelLog.h"
#include "platform/sound/QelByteSource.h"
#include "platform/util/QelMem.h"

namespace {

enum : unsigned {
  kEnded = 1u << 0,        // no more samples will come
  kInputEnded = 1u << 1,   // the byte source delivered less than asked
  kWholeLoop = 0x100,
  kRangeLoop = 0x200,
};

struct Ring {
  uint8_t* base;
  size_t read, write, capacity, limit;

  size_t readable() const { return read <= write ? write - read : (limit - read) + write; }
  // The first contiguous readable region.
  size_t firstReadable() const { return read <= write ? write - read : limit - read; }
  void writable(size_t& at1, size_t& n1, size_t& n2) const {
    at1 = write;
    if (write < read) {
      n1 = read - write - 1;
      n2 = 0;
    } else {
      n1 = limit - write;
      n2 = read > 0 ? read - 1 : 0;
      if (read == 0 && n1 > 0) --n1;  // writing up to the limit would wrap onto read
    }
  }
  size_t free() const {
    size_t at, n1, n2;
    writable(at, n1, n2);
    return n1 + n2;
  }
  void normalize() {
    if (read == write) {
      read = write = 0;
      limit = capacity;
    } else if (read == limit) {
      read = 0;
    }
  }
  void commit(size_t n) {
    write += n;
    if (write >= limit && read <= limit) write -= limit;  // reaches the wrap point: back to base
    normalize();
  }
  void consume(size_t n) {
    const size_t have = readable();
    if (n > have) n = have;
    const size_t first = firstReadable();
    if (n < first || read <= write) {
      read += n;
    } else {
      read = n - first;  // across the limit back to base
    }
    normalize();
  }
  void clear() {
    read = write = 0;
    limit = capacity;
  }
  // Offset of n contiguous bytes the decoder may write, or -1 when refused.
  int64_t reserve(size_t n) {
    if (write < read) return n < read - write ? static_cast<int64_t>(write) : -1;
    if (write + n < limit || (write + n == limit && read > 0)) return static_cast<int64_t>(write);
    if (capacity - write >= n) {
      if (read == 0) return -1;  // raising the limit to write + n would wrap onto read
      limit = write + n;
      return static_cast<int64_t>(write);
    }
    if (read == 0) return -1;
    limit = write;
    write = 0;
    return n < read ? 0 : -1;
  }
};

}  // namespace

// Fields written by the worker are written under the lock when another thread reads them (flags,
// source, decoder, the cached facts); the worker reads its own without it.
struct QelStreamBuffer {
  unsigned flags;                     // changed only under the lock
  void* decoder;
  const QelDecoder* decoderOps;
  void* source;
  const QelByteSource* sourceOps;
  // Synchronisation: requests are counted per group; the worker takes all posted ones of a group
  // at once and marks them done.
  const QelStreamWorker* worker;
  std::mutex lock;
  std::condition_variable wake;       // the worker waits here for requests
  std::condition_variable finished;   // callers wait here for done counts
  bool running;
  bool busy;                          // a handler is running
  uint64_t requested[3], taken[3], done[3];
  std::thread thread;
  Ring input;
  Ring pcm;
  // Range loop, in PCM bytes.
  int64_t position, rangeLimit, loopLength, startBytes, skip;
  QelLoopParams requestedLoop, activeLoop;
  int decoderIndex;
  char name[1024];
  char logName[1024];
  // The audio thread's locked region and what it knows of the decoder.
  bool locked;                        // the audio thread holds a PCM region
  size_t lockStart, lockBytes;
  bool discardLocked;                 // the ring was emptied under a locked region
  int rate, channels, bitRate;        // the format of the samples at the read position
  // The files of a chain may differ in rate and channels, so the ring may hold samples of several
  // formats: each change is marked at its position, counted in bytes since the ring was last
  // emptied, and a locked region never crosses a mark. The worker stops decoding while the marks
  // are all in use.
  struct FormatMark {
    uint64_t at;
    int rate, channels;
  };
  static constexpr int kMarks = 8;
  FormatMark marks[kMarks];
  int markCount;
  uint64_t pcmRead, pcmWritten;       // bytes given up and committed since the ring was emptied
  int writeRate, writeChannels;       // the format of the last committed samples (worker)
  int64_t sourceSize;
  int64_t frames;                     // the stream's own length, -1 when unknown
  std::atomic<int64_t> underruns;
};

namespace {

const QelStreamWorker* gWorker = &qelThreadStreamWorker;

// ---- handlers (worker) -----------------------------------------------------------------------

int channelShift(QelStreamBuffer* b) { return b->channels >= 2 ? 2 : 1; }

// The ring is empty (or about to be): positions and marks start again, in the decoder's format.
void restartFormats(QelStreamBuffer* b, uint64_t kept) {
  b->markCount = 0;
  b->pcmRead = 0;
  b->pcmWritten = kept;
  b->writeRate = b->rate;
  b->writeChannels = b->channels;
}

// Commits n decoded bytes of the PCM ring (lock held).
void commitPcm(QelStreamBuffer* b, size_t n) {
  b->pcm.commit(n);
  b->pcmWritten += n;
}

// The decoder is about to give samples of this format: a change is marked where they begin. False
// when no mark is free: the samples wait in the decoder until the reader has passed one.
bool noteFormat(QelStreamBuffer* b, int rate, int channels) {
  if (rate == b->writeRate && channels == b->writeChannels) return true;
  std::lock_guard<std::mutex> g(b->lock);
  if (b->pcmWritten == b->pcmRead) {
    b->rate = rate;  // nothing of the old format is left to read
    b->channels = channels;
  } else if (b->markCount < QelStreamBuffer::kMarks) {
    b->marks[b->markCount++] = {b->pcmWritten, rate, channels};
  } else {
    return false;
  }
  b->writeRate = rate;
  b->writeChannels = channels;
  return true;
}

// The reader has reached the marks at or before its position (lock held).
void passFormatMarks(QelStreamBuffer* b) {
  int passed = 0;
  while (passed < b->markCount && b->marks[passed].at <= b->pcmRead) {
    b->rate = b->marks[passed].rate;
    b->channels = b->marks[passed].channels;
    ++passed;
  }
  if (passed == 0) return;
  for (int i = passed; i < b->markCount; ++i) b->marks[i - passed] = b->marks[i];
  b->markCount -= passed;
}

void changeFlags(QelStreamBuffer* b, unsigned set, unsigned clear = 0) {
  std::lock_guard<std::mutex> g(b->lock);
  b->flags = (b->flags & ~clear) | set;
}

int64_t dataOffset(QelStreamBuffer* b) {
  if (b->decoder) return b->decoderOps->query(b->decoder, 0);
  return b->decoderIndex == 1 ? 8 : 0;
}

void fillInput(QelStreamBuffer* b, size_t maximum) {
  if ((b->flags & kInputEnded) || !b->source) return;
  size_t at, n1, n2;
  {
    std::lock_guard<std::mutex> g(b->lock);
    b->input.writable(at, n1, n2);
  }
  if (maximum > n1 + n2) maximum = n1 + n2;
  if (maximum == 0) return;
  size_t first = n1 < maximum ? n1 : maximum;
  size_t got = first ? b->sourceOps->read(b->input.base + at, first, b->source) : 0;
  if (got == first && maximum > first && n2 > 0) {
    size_t second = maximum - first < n2 ? maximum - first : n2;
    got += b->sourceOps->read(b->input.base, second, b->source);
  }
  {
    std::lock_guard<std::mutex> g(b->lock);
    b->input.commit(got);
  }
  if (got < maximum) {
    if (b->flags & kWholeLoop) {
      b->sourceOps->seek(b->source, dataOffset(b));
    } else {
      changeFlags(b, kInputEnded);
    }
  }
}

void topUp(QelStreamBuffer* b, size_t want) {
  size_t half, freeBytes;
  {
    std::lock_guard<std::mutex> g(b->lock);
    half = b->input.limit / 2;
    freeBytes = b->input.free();
  }
  if (want > half) {
    fillInput(b, want);
  } else if (freeBytes >= half) {
    fillInput(b, half);
  }
}

void closeDecoder(QelStreamBuffer* b) {
  if (b->decoder) b->decoderOps->close(b->decoder);
  std::lock_guard<std::mutex> g(b->lock);
  b->decoder = nullptr;
  b->rate = b->channels = -1;
  b->bitRate = 0;
}

void openDecoder(QelStreamBuffer* b, int index, QelLoopParams loop) {
  closeDecoder(b);
  if (index < 0 || index > 1) return;
  if (loop.mode == 3) {
    loop.mode = 2;
    loop.rate = 1000;
  }
  const uint8_t* region;
  size_t length;
  {
    std::lock_guard<std::mutex> g(b->lock);
    region = b->input.base + b->input.read;
    length = b->input.firstReadable();
  }
  if (length == 0) {
    qelLogPrintf(0, "sound: %s is empty; it ends at once\n", b->logName);
    return;
  }
  const QelDecoder* ops = kQelDecoders[index].ops;
  int header = 0;
  void* handle = ops->open(region, static_cast<int>(length), &loop, &header);
  if (!handle) {
    qelLogPrintf(0, "sound: %s cannot be decoded; it ends at once\n", b->logName);
    return;
  }
  std::lock_guard<std::mutex> g(b->lock);
  b->input.consume(static_cast<size_t>(header));
  b->decoder = handle;
  b->decoderOps = ops;
  b->rate = ops->query(handle, 1);
  b->channels = ops->query(handle, 2);
  b->writeRate = b->rate;
  b->writeChannels = b->channels;
  b->markCount = 0;
  b->bitRate = ops->bitRate(handle);
  b->flags &= ~(kWholeLoop | kRangeLoop);
  if (loop.mode == 1) b->flags |= kWholeLoop;
  // A range whose end is not after its start plays as no loop: it would jump on every block.
  if (loop.mode == 2 && loop.end > loop.start && loop.start >= 0) {
    const int c = channelShift(b);
    b->position = 0;
    b->startBytes = static_cast<int64_t>(loop.start) << c;
    b->rangeLimit = static_cast<int64_t>(loop.end) << c;
    b->loopLength = b->rangeLimit - b->startBytes;
    b->skip = 0;
    b->flags |= kRangeLoop;
  }
  b->activeLoop = loop;
}

// The loop end is reached: back to the decoder's loop point, then skip to the loop start.
void jumpToLoopStart(QelStreamBuffer* b) {
  {
    std::lock_guard<std::mutex> g(b->lock);
    b->input.clear();
  }
  int64_t offset = 0, before = 0;
  b->decoderOps->loopPoints(b->decoder, &offset, &before);
  b->sourceOps->seek(b->source, offset);
  changeFlags(b, 0, kInputEnded);
  fillInput(b, b->input.capacity / 2);
  b->decoderOps->reset(b->decoder);
  b->skip = b->startBytes - before > 0 ? b->startBytes - before : 0;
  b->position = 0;
  b->rangeLimit = b->loopLength;
}

// Commits a decoded block at ring offset `at`; returns the bytes committed, and sets `jumped`.
size_t commitBlock(QelStreamBuffer* b, size_t at, size_t n, bool& jumped) {
  jumped = false;
  uint8_t* block = b->pcm.base + at;
  if (!(b->flags & kRangeLoop)) {
    std::lock_guard<std::mutex> g(b->lock);
    commitPcm(b, n);
    return n;
  }
  if (b->skip > 0) {
    if (static_cast<int64_t>(n) <= b->skip) {
      b->skip -= n;
      std::lock_guard<std::mutex> g(b->lock);
      b->pcm.commit(0);
      return 0;
    }
    const size_t tail = n - static_cast<size_t>(b->skip);
    std::memmove(block, block + b->skip, tail);
    b->skip = 0;
    n = tail;
  }
  size_t keep = n;
  if (b->position + static_cast<int64_t>(n) > b->rangeLimit) {
    keep = static_cast<size_t>(b->rangeLimit - b->position);
    jumped = true;
  }
  b->position += keep;
  {
    std::lock_guard<std::mutex> g(b->lock);
    commitPcm(b, keep);
  }
  if (jumped) jumpToLoopStart(b);
  return keep;
}

void decode(QelStreamBuffer* b, size_t target) {
  if ((b->flags & kEnded) || !b->decoder) return;
  size_t produced = 0, want = 0;
  int idleJumps = 0;
  while (produced < target) {
    QelDecodeJob job{};
    size_t inputHeld;
    {
      std::lock_guard<std::mutex> g(b->lock);
      const Ring& in = b->input;
      inputHeld = in.readable();
      job.in1 = in.base + in.read;
      job.len1 = static_cast<int>(in.firstReadable());
      job.in2 = in.base;
      job.len2 = static_cast<int>(inputHeld - job.len1);
      job.inputFinished = (b->flags & kInputEnded) && inputHeld == 0;
    }
    const int plan = b->decoderOps->plan(b->decoder, &job);
    const size_t needed = plan > 0 ? static_cast<size_t>(plan) : static_cast<size_t>(job.consume);
    if (plan == kQelPlanEnded) {
      changeFlags(b, kEnded);
      break;
    }
    if (plan < 0) break;
    if (needed > inputHeld) {
      if (b->flags & kInputEnded) {
        changeFlags(b, kEnded);
      } else {
        want = needed;
      }
      break;
    }
    if (plan > 0) {
      std::lock_guard<std::mutex> g(b->lock);
      b->input.consume(needed);
      continue;
    }
    if (!noteFormat(b, b->decoderOps->query(b->decoder, 1), b->decoderOps->query(b->decoder, 2))) break;
    int64_t at;
    {
      std::lock_guard<std::mutex> g(b->lock);
      at = b->pcm.reserve(static_cast<size_t>(job.produce));
    }
    if (at < 0) break;
    job.out = b->pcm.base + at;
    const int bytes = b->decoderOps->decode(b->decoder, &job);
    {
      std::lock_guard<std::mutex> g(b->lock);
      b->input.consume(static_cast<size_t>(job.consume));
    }
    if (bytes <= 0) {
      changeFlags(b, kEnded);
      break;
    }
    bool jumped;
    const size_t kept = commitBlock(b, static_cast<size_t>(at), static_cast<size_t>(bytes), jumped);
    produced += kept;
    if (jumped && kept == 0 && ++idleJumps > 2) break;  // a loop that gives nothing
    if (kept) idleJumps = 0;
    topUp(b, 0);
  }
  topUp(b, want);
}

void closeSource(QelStreamBuffer* b) {
  void* source;
  {
    std::lock_guard<std::mutex> g(b->lock);
    source = b->source;
    b->source = nullptr;
    b->sourceSize = 0;
    b->frames = -1;
  }
  if (source) b->sourceOps->close(source);
}

// The last bytes of a freshly opened source, for a decoder that reads its length there; the
// source is left at its start. 0 (and no block) when the decoder needs none or the size is unknown.
int readTail(QelStreamBuffer* b, uint8_t** out) {
  *out = nullptr;
  const int want = kQelDecoders[b->decoderIndex].ops->tailBytes;
  if (want <= 0 || b->sourceSize <= 0) return 0;
  const int n = b->sourceSize < want ? static_cast<int>(b->sourceSize) : want;
  auto* tail = static_cast<uint8_t*>(qelMemAlloc(static_cast<size_t>(n)));
  if (!tail) return 0;
  b->sourceOps->seek(b->source, b->sourceSize - n);
  const size_t got = b->sourceOps->read(tail, static_cast<size_t>(n), b->source);
  b->sourceOps->seek(b->source, 0);
  *out = tail;
  return static_cast<int>(got);
}

int handleStop(QelStreamBuffer* b) {
  closeDecoder(b);
  closeSource(b);
  return 0;
}

int handleFill(QelStreamBuffer* b) {
  decode(b, b->pcm.capacity / 2);
  return 1;
}

int handleOpen(QelStreamBuffer* b) {
  char name[1024];
  QelLoopParams loop;
  {
    std::lock_guard<std::mutex> g(b->lock);
    std::memcpy(name, b->name, sizeof name);
    loop = b->requestedLoop;
  }
  bool ok = true;
  bool fresh = false;
  if (b->source && name[0] == '\0' && b->decoderIndex >= 0) {
    b->sourceOps->seek(b->source, 0);  // a restart of the same file
  } else {
    closeSource(b);
    b->decoderIndex = qelDecoderLookup(name);
    const QelByteSource* ops = qelByteSourceFor(name);
    void* source = nullptr;
    const char* shown = name[0] ? name : b->logName;
    if (b->decoderIndex < 0) {
      qelLogPrintf(0, "sound: %s has no decoder for its extension; it ends at once\n", shown);
      ok = false;
    } else if (!(source = ops->open(name))) {
      qelLogPrintf(0, "sound: %s does not open; it ends at once\n", shown);
      ok = false;
    } else {
      const int64_t size = ops->size(source);
      std::lock_guard<std::mutex> g(b->lock);
      b->source = source;
      b->sourceOps = ops;
      b->sourceSize = size;
      fresh = true;
    }
  }
  {
    std::lock_guard<std::mutex> g(b->lock);
    b->input.clear();
    b->flags &= ~(kEnded | kInputEnded | kWholeLoop | kRangeLoop);
    // The loop flags come first: a file shorter than the first fill must rewind, not end.
    if (loop.mode == 1) b->flags |= kWholeLoop;
    // Emptying under a region the audio thread still reads would let new samples overwrite it:
    // the ring keeps exactly that region until it is given up.
    if (b->locked) {
      b->pcm.read = b->lockStart;
      b->pcm.write = b->lockStart + b->lockBytes;
      if (b->pcm.write >= b->pcm.limit) b->pcm.write -= b->pcm.limit;
      b->discardLocked = true;
      restartFormats(b, b->lockBytes);
    } else {
      b->pcm.clear();
      restartFormats(b, 0);
    }
    b->activeLoop = loop;
    if (name[0]) std::memcpy(b->logName, name, sizeof name);
  }
  // A stream without a decoder delivers nothing, ever: it is marked ended, or a track on it would
  // play silence until stopped and whoever waits for its end would wait for good.
  if (!ok) {
    closeDecoder(b);
    changeFlags(b, kEnded);
    return 1;
  }
  // A restart keeps the length found when the file was opened.
  uint8_t* tail = nullptr;
  const int tailLength = fresh ? readTail(b, &tail) : 0;
  fillInput(b, b->input.capacity / 2);
  openDecoder(b, b->decoderIndex, loop);
  if (!b->decoder) changeFlags(b, kEnded);
  if (fresh && b->decoder) {
    const int64_t frames = b->decoderOps->frames(b->decoder, b->sourceSize, tail, tailLength);
    std::lock_guard<std::mutex> g(b->lock);
    b->frames = frames;
  }
  qelMemFree(tail);
  decode(b, b->pcm.capacity / 2);
  decode(b, b->pcm.capacity / 4);
  return 1;
}

int runHandler(QelStreamBuffer* b, int request) {
  switch (request) {
    case kQelStreamStop:
      return handleStop(b);
    case kQelStreamOpen:
      return handleOpen(b);
    default:
      return handleFill(b);
  }
}

// ---- the threaded worker ---------------------------------------------------------------------

void workerLoop(QelStreamBuffer* b) {
  pthread_setname_np(pthread_self(), "qel-decode");
  std::unique_lock<std::mutex> g(b->lock);
  for (;;) {
    auto pending = [b] {
      for (int i = 0; i < 3; ++i) {
        if (b->requested[i] > b->taken[i]) return i;
      }
      return -1;
    };
    int request = pending();
    if (request < 0) {
      b->wake.wait_for(g, std::chrono::milliseconds(500), [&] { return pending() >= 0; });
      request = pending();
      if (request < 0) request = kQelStreamFill;  // the wait ran out
    }
    const uint64_t ticket = b->requested[request];
    b->taken[request] = ticket;
    b->busy = true;
    g.unlock();
    const int again = runHandler(b, request);
    g.lock();
    b->busy = false;
    if (ticket > b->done[request]) b->done[request] = ticket;
    b->finished.notify_all();
    if (!again) break;
  }
  b->running = false;
  b->finished.notify_all();
}

int threadCreate(QelStreamBuffer*) { return 0; }
int threadStart(QelStreamBuffer* b) {
  b->running = true;
  try {
    b->thread = std::thread(workerLoop, b);
  } catch (...) {  // no exception leaves the platform library
    b->running = false;
    qelLogPrintf(0, "sound: no thread for a stream's decoder\n");
    return -1;
  }
  return 0;
}
void threadPost(QelStreamBuffer* b, int request) {
  {
    std::lock_guard<std::mutex> g(b->lock);
    ++b->requested[request];
  }
  b->wake.notify_one();
}
void threadRequestSync(QelStreamBuffer* b, int request) {
  std::unique_lock<std::mutex> g(b->lock);
  if (!b->running) return;
  const uint64_t ticket = ++b->requested[request];
  b->wake.notify_one();
  b->finished.wait(g, [&] { return b->done[request] >= ticket || !b->running; });
}
void threadDestroy(QelStreamBuffer* b) {
  threadRequestSync(b, kQelStreamStop);
  if (b->thread.joinable()) b->thread.join();
}
void bufferLock(QelStreamBuffer* b) { b->lock.lock(); }
void bufferUnlock(QelStreamBuffer* b) { b->lock.unlock(); }

// ---- the inline worker -----------------------------------------------------------------------

int inlineStart(QelStreamBuffer* b) {
  b->running = true;
  return 0;
}
void inlineRun(QelStreamBuffer* b, int request) {
  if (!b->running) return;
  if (!runHandler(b, request)) b->running = false;
}
void inlineDestroy(QelStreamBuffer* b) { inlineRun(b, kQelStreamStop); }

}  // namespace

const QelStreamWorker qelThreadStreamWorker = {threadCreate, threadStart, threadDestroy, threadPost,
                                               threadRequestSync, bufferLock, bufferUnlock};
const QelStreamWorker qelInlineStreamWorker = {threadCreate, inlineStart, inlineDestroy, inlineRun,
                                               inlineRun, bufferLock, bufferUnlock};

void qelStreamBufferUseWorker(const QelStreamWorker* worker) { gWorker = worker ? worker : &qelThreadStreamWorker; }

QelStreamBuffer* qelStreamBufferCreate(const QelStreamBufferSizes* sizes) {
  const size_t pcmBytes = sizes && sizes->pcmBytes ? sizes->pcmBytes : 0x8000;
  const size_t inputBytes = sizes && sizes->inputBytes ? sizes->inputBytes : 0x10000;
  const size_t header = (sizeof(QelStreamBuffer) + 15) & ~size_t{15};
  void* memory = qelMemAllocZero(header + pcmBytes + inputBytes);
  if (!memory) return nullptr;
  auto* b = new (memory) QelStreamBuffer{};
  b->pcm = Ring{static_cast<uint8_t*>(memory) + header, 0, 0, pcmBytes, pcmBytes};
  b->input = Ring{static_cast<uint8_t*>(memory) + header + pcmBytes, 0, 0, inputBytes, inputBytes};
  b->decoderIndex = -1;
  b->rate = b->channels = -1;
  b->frames = -1;
  b->worker = gWorker;
  if (b->worker->create(b) != 0 || b->worker->start(b) != 0) {
    b->~QelStreamBuffer();
    qelMemFree(memory);
    return nullptr;
  }
  return b;
}

void qelStreamBufferOpen(QelStreamBuffer* b, const char* name, const QelLoopParams* loop) {
  {
    std::lock_guard<std::mutex> g(b->lock);
    std::strncpy(b->name, name ? name : "", sizeof b->name - 1);
    b->name[sizeof b->name - 1] = '\0';
    b->requestedLoop = loop ? *loop : QelLoopParams{};
  }
  b->worker->requestSync(b, kQelStreamOpen);
}

void qelStreamBufferDestroy(QelStreamBuffer* b) {
  if (!b) return;
  b->worker->destroy(b);
  b->~QelStreamBuffer();
  qelMemFree(b);
}

size_t qelStreamBufferGetCapacity(QelStreamBuffer* b) { return b->pcm.capacity; }

int qelStreamBufferLockRead(QelStreamBuffer* b, const int16_t** data) {
  int samples = 0;
  bool fill;
  {
    std::lock_guard<std::mutex> g(b->lock);
    // The worker is asked for more only once the decoded samples fall below half the ring: a
    // fill decodes up to half of it, so each wake of the worker has a whole fill's work, and the
    // half left still covers many device buffers while it runs. An ended stream needs nothing.
    fill = b->decoder && !(b->flags & kEnded) && b->pcm.readable() < b->pcm.capacity / 2;
    if (b->locked) return 0;
    size_t bytes = b->pcm.firstReadable() & ~size_t{1};
    // Up to the next change of format, which the reader learns from query once it is there.
    passFormatMarks(b);
    if (b->markCount > 0 && b->marks[0].at - b->pcmRead < bytes) bytes = static_cast<size_t>(b->marks[0].at - b->pcmRead);
    if (bytes > 0) {
      b->locked = true;
      b->lockStart = b->pcm.read;
      b->lockBytes = bytes;
      *data = reinterpret_cast<const int16_t*>(b->pcm.base + b->pcm.read);
      samples = static_cast<int>(bytes / 2);
    } else if (b->decoder && !(b->flags & kEnded)) {
      b->underruns.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (fill) b->worker->post(b, kQelStreamFill);
  return samples;
}

void qelStreamBufferConsume(QelStreamBuffer* b, const int16_t* data) {
  std::lock_guard<std::mutex> g(b->lock);
  if (!b->locked) return;
  const auto* start = b->pcm.base + b->lockStart;
  const auto* at = reinterpret_cast<const uint8_t*>(data);
  size_t bytes = at >= start ? static_cast<size_t>(at - start) & ~size_t{1} : 0;
  if (bytes > b->lockBytes) bytes = b->lockBytes;
  if (b->discardLocked) bytes = b->lockBytes;  // the ring was emptied: the rest of it goes too
  b->discardLocked = false;
  b->pcm.consume(bytes);
  b->pcmRead += bytes;
  passFormatMarks(b);
  b->locked = false;
}

int qelStreamBufferQuery(QelStreamBuffer* b, int code) {
  std::lock_guard<std::mutex> g(b->lock);
  switch (code) {
    case 0:
      return b->rate;
    case 1:
      return b->channels;
    case 2:
      // Ended only once the last block has been read, so a track does not cut the sound's tail.
      return (b->flags & kEnded) && b->pcm.readable() == 0 ? 1 : 0;
    default:
      return -1;
  }
}

void qelStreamBufferRestart(QelStreamBuffer* b) {
  {
    std::lock_guard<std::mutex> g(b->lock);
    b->name[0] = '\0';
  }
  b->worker->post(b, kQelStreamOpen);
}

int64_t qelStreamBufferUnderruns(QelStreamBuffer* b) { return b->underruns.load(std::memory_order_relaxed); }

void qelStreamBufferWaitIdle(QelStreamBuffer* b) {
  std::unique_lock<std::mutex> g(b->lock);
  b->finished.wait(g, [b] {
    if (!b->running) return true;
    for (int i = 0; i < 3; ++i) {
      if (b->done[i] < b->requested[i]) return false;
    }
    return !b->busy;
  });
}

int64_t qelStreamBufferSourceSize(QelStreamBuffer* b) {
  std::lock_guard<std::mutex> g(b->lock);
  return b->sourceSize;
}

int qelStreamBufferBitRate(QelStreamBuffer* b) {
  std::lock_guard<std::mutex> g(b->lock);
  return b->bitRate;
}

int64_t qelStreamBufferFrames(QelStreamBuffer* b) {
  std::lock_guard<std::mutex> g(b->lock);
  return b->frames;
}
