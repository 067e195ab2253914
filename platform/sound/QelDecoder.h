// Decoders of the stream buffer: encoded bytes in, 16-bit PCM out. The stream buffer offers the
// readable input regions and the writable PCM space in a job, asks plan what to do next and runs
// decode when plan says a block is ready. A decoder never reads outside the regions it is given.
//
// Two decoders, chosen by the name's extension from a fixed table: "ogg" (Ogg Vorbis on libogg
// and libvorbis) and "adp" (an ADPCM format of this system). A handle belongs to one stream and is
// used by one thread at a time.
#pragma once
#include <cstdint>

// Loop parameters of a stream. The decoder may rewrite start and end into its own sample units.
struct QelLoopParams {
  int mode;   // 0 none, 1 whole, 2 range in samples, 3 range in milliseconds
  int start;
  int end;
  int rate;   // unit of start and end in samples per second; -1 or 0 = the file's own rate
};

struct QelDecodeJob {
  const uint8_t* in1;    // readable input, first region
  const uint8_t* in2;    // and the second (after the wrap)
  uint8_t* out;          // contiguous PCM space
  int len1;
  int len2;
  intptr_t reserved;     // left alone by the decoders
  int consume;           // input bytes the next decode takes
  int produce;           // PCM bytes the next decode gives
  int inputFinished;     // set by the stream buffer: the input has ended and none is left
};

// plan results besides n > 0 (take, or wait for, n input bytes).
enum : int {
  kQelPlanReady = 0,     // consume and produce are set; decode may run
  kQelPlanIdle = -1,     // nothing to do now
  kQelPlanEnded = -2,    // the stream has ended
};

struct QelDecoder {
  int (*moduleInit)();
  void (*moduleTerm)();
  void* (*open)(const uint8_t* data, int length, QelLoopParams* loop, int* headerBytes);
  void (*close)(void* handle);
  int (*plan)(void* handle, QelDecodeJob* job);
  int (*decode)(void* handle, QelDecodeJob* job);       // PCM bytes produced
  int (*query)(void* handle, int code);
  void (*reset)(void* handle);
  void (*loopPoints)(void* handle, int64_t* fileOffset, int64_t* bytesBefore);
  int (*bitRate)(void* handle);
  // The stream's own length in frames, -1 when the decoder cannot tell: from the file's size and,
  // for a decoder with tailBytes > 0, the last bytes of the file (at most tailBytes of them).
  int64_t (*frames)(void* handle, int64_t fileSize, const uint8_t* tail, int tailLength);
  int tailBytes;
};

extern const QelDecoder qelOggDecoder;
extern const QelDecoder qelAdpDecoder;

struct QelDecoderRow {
  const QelDecoder* ops;
  const char* extension;
};
extern const QelDecoderRow kQelDecoders[2];  // "ogg", "adp"

// The row whose extension is the text after the name's last '.' (the whole name without one),
// compared without case; -1 when none.
int qelDecoderLookup(const char* name);

// Range-loop points of a decoder's open from the loop's rate into the file's: a rate of 0 or less
// is the file's own; below 1000 the conversion is integer, (v x fileRate + rate / 2) / rate; from
// 1000 on floating point, v x (fileRate / rate) + 0.5, truncated. Only mode 2 is converted; the
// rate becomes the file's.
void qelDecoderConvertLoop(QelLoopParams* loop, int fileRate);

// The formats a decoder may hand on: what a mixer track can resample. The track's step (input
// frames per output frame in 8.24 fixed point) must fit 32 bits at its highest speed, 400 %, for
// every mixer rate from 8000 Hz; the writers take one or two channels. A decoder refuses a header
// outside these with a log line naming `kind`; 1 when the format is fine.
constexpr int kQelSoundMinRate = 1;
constexpr int kQelSoundMaxRate = 384000;
int qelDecoderFormatSupported(const char* kind, long rate, int channels);

// Runs every decoder's moduleInit once per process; safe from any thread.
void qelStreamDecodersInit();
