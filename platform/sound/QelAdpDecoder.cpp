// The "adp" decoder: an 8-byte header ("ADPx", a 24-bit rate, the channel count) and then 32-bit
// little-endian words, each six 5-bit codes (code k in bits 5k..5k+4) and a 2-bit step selector
// in bits 30..31. Stereo words alternate left, right.
//
// Per word and channel: the selector moves the step index first; then each code is a signed 5-bit
// value times the step, shifted right by 2, added to the predictor with 16-bit wrapping (no
// saturation), and moves the index by its own amount. Code 16 is +16 at the odd positions and -16
// at the even ones, which gives the format one more positive level. The predictor and index run
// on across a whole loop.
#include <cstring>
#include <new>

#include "platform/log/QelLog.h"
#include "platform/sound/QelDecoder.h"
#include "platform/util/QelMem.h"

namespace {

// The Dialogic (OKI) ADPCM step sizes.
constexpr int16_t kSteps[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,  50,  55,  60,  66,  73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552,
};
constexpr int kSelectorAdjust[4] = {0, 2, -2, -4};
constexpr int kIndexAdjust[32] = {
    -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 3, 4, 5, 6, 7, 8,
    8,  7,  6,  5,  4,  3,  2,  1,  -1, -1, -1, -1, -1, -1, -1, -1,
};

// Index values -8..56 to 0..48; every index change goes through it.
int8_t gClamp[65];
int clampIndex(int index) { return gClamp[index + 8]; }

constexpr int kWordsPerCall = 64;  // per channel

struct Channel {
  int index;
  int16_t predictor;
};

struct AdpState {
  int rate;
  int channels;
  Channel channel[2];
  uint8_t work[kWordsPerCall * 4 * 2];
};

int adpModuleInit() {
  for (int i = -8; i <= 56; ++i) gClamp[i + 8] = static_cast<int8_t>(i < 0 ? 0 : (i > 48 ? 48 : i));
  return 0;
}
void adpModuleTerm() {}

uint32_t readWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void* adpOpen(const uint8_t* data, int length, QelLoopParams* loop, int* headerBytes) {
  if (!data || length < 8 || std::memcmp(data, "\x41\x44\x50\x78", 4) != 0) {
    qelLogPrintf(0, "sound: not an adp stream (no ADPx header)\n");
    return nullptr;
  }
  const int channels = data[7];
  const int rate = data[4] | data[5] << 8 | data[6] << 16;
  if (!qelDecoderFormatSupported("adp", rate, channels)) return nullptr;
  void* memory = qelMemAllocZero(sizeof(AdpState));
  if (!memory) return nullptr;
  auto* s = new (memory) AdpState{};
  s->rate = rate;
  s->channels = channels;
  qelDecoderConvertLoop(loop, s->rate);
  if (headerBytes) *headerBytes = 8;
  return s;
}

void adpClose(void* handle) { qelMemFree(handle); }

int adpPlan(void* handle, QelDecodeJob* job) {
  auto* s = static_cast<AdpState*>(handle);
  const int shift = s->channels + 1;
  const int words = (job->len1 + job->len2) >> shift;
  if (words == 0) return 256;
  job->consume = (words < kWordsPerCall ? words : kWordsPerCall) << shift;
  job->produce = 3 * job->consume;
  return kQelPlanReady;
}

// One word of one channel: six samples, written `stride` samples apart.
void decodeWord(Channel& c, uint32_t word, int16_t* out, int stride) {
  c.index = clampIndex(c.index + kSelectorAdjust[word >> 30]);
  for (int k = 0; k < 6; ++k) {
    const int code = static_cast<int>((word >> (5 * k)) & 31);
    const int value = code < 16 ? code : (code == 16 ? ((k & 1) ? 16 : -16) : code - 32);
    const int delta = (value * kSteps[c.index]) >> 2;  // arithmetic: rounds toward minus infinity
    c.predictor = static_cast<int16_t>(static_cast<uint16_t>(c.predictor + delta));
    out[k * stride] = c.predictor;
    c.index = clampIndex(c.index + kIndexAdjust[code]);
  }
}

int adpDecode(void* handle, QelDecodeJob* job) {
  auto* s = static_cast<AdpState*>(handle);
  const int bytes = job->consume;
  const int first = bytes < job->len1 ? bytes : job->len1;
  if (bytes - first > job->len2 || bytes > static_cast<int>(sizeof s->work) || bytes < 0) {
    job->consume = job->produce = 0;
    return 0;
  }
  std::memcpy(s->work, job->in1, first);
  if (bytes > first) std::memcpy(s->work + first, job->in2, bytes - first);
  auto* out = reinterpret_cast<int16_t*>(job->out);
  const int words = bytes / 4;
  if (s->channels == 1) {
    for (int w = 0; w < words; ++w) decodeWord(s->channel[0], readWord(s->work + 4 * w), out + 6 * w, 1);
  } else {
    for (int w = 0; w + 1 < words; w += 2) {
      decodeWord(s->channel[0], readWord(s->work + 4 * w), out + 6 * w, 2);
      decodeWord(s->channel[1], readWord(s->work + 4 * w + 4), out + 6 * w + 1, 2);
    }
  }
  return words * 6 * 2;
}

int adpQuery(void* handle, int code) {
  auto* s = static_cast<AdpState*>(handle);
  return code == 0 ? 8 : code == 1 ? s->rate : code == 2 ? s->channels : -1;
}

// A range loop goes back to the first data word with a fresh state and skips up to the loop
// start, which decodes the same samples as the first pass did.
void adpReset(void* handle) {
  auto* s = static_cast<AdpState*>(handle);
  s->channel[0] = s->channel[1] = Channel{};
}

void adpLoopPoints(void*, int64_t* fileOffset, int64_t* bytesBefore) {
  if (fileOffset) *fileOffset = 8;
  if (bytesBefore) *bytesBefore = 0;
}

int adpBitRate(void*) { return 0; }

// Whole data words per channel make six frames each; a last partial word is never decoded.
int64_t adpFrames(void* handle, int64_t fileSize, const uint8_t*, int) {
  auto* s = static_cast<AdpState*>(handle);
  if (fileSize < 8) return -1;
  return ((fileSize - 8) >> (s->channels + 1)) * 6;
}

}  // namespace

const QelDecoder qelAdpDecoder = {adpModuleInit, adpModuleTerm, adpOpen,  adpClose,      adpPlan,   adpDecode,
                                  adpQuery,      adpReset,      adpLoopPoints, adpBitRate, adpFrames, 0};
