/*
 * Holds the decoder table and the helpers every decoder shares: finding a row by a name's
 * extension, checking a header's rate and channel count, running each moduleInit once, and
 * converting range-loop points into the file's rate.
 */
#include "platform/sound/QelDecoder.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/log/QelLog.h"

const QelDecoderRow kQelDecoders[2] = {
    {&qelOggDecoder, "ogg"},
    {&qelAdpDecoder, "adp"},
};

int qelDecoderLookup(const char* name) {
  if (!name) return -1;
  const char* dot = std::strrchr(name, '.');
  // For "a.b.OGG" the text after the last dot, "OGG", finds row 0; a name without a dot is
  // compared whole.
  const char* extension = dot ? dot + 1 : name;
  for (int i = 0; i < 2; ++i) {
    if (strcasecmp(extension, kQelDecoders[i].extension) == 0) return i;
  }
  return -1;
}

int qelDecoderFormatSupported(const char* kind, long rate, int channels) {
  if (rate < kQelSoundMinRate || rate > kQelSoundMaxRate) {
    qelLogPrintf(0, "sound: %s stream at %ld Hz refused (%d..%d Hz play)\n", kind, rate, kQelSoundMinRate,
                 kQelSoundMaxRate);
    return 0;
  }
  if (channels < 1 || channels > 2) {
    qelLogPrintf(0, "sound: %s stream with %d channels refused\n", kind, channels);
    return 0;
  }
  return 1;
}

void qelStreamDecodersInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const QelDecoderRow& row : kQelDecoders) row.ops->moduleInit();
  });
}

namespace {

int64_t convertLoopPoint(int64_t value, int fileRate, int rate) {
  if (rate <= 0) return value;
  // For example a rate of 441 with a 44100 Hz file turns 3 into (132300 + 220) / 441 = 300.
  if (rate < 1000) return (value * fileRate + rate / 2) / rate;
  // For example a rate of 48000 with a 44100 Hz file turns 48000 into 44100.5, truncated to 44100.
  return static_cast<int64_t>(static_cast<double>(value) * (static_cast<double>(fileRate) / rate) + 0.5);
}

int clampToInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int>(v)); }

}  // namespace

void qelDecoderConvertLoop(QelLoopParams* loop, int fileRate) {
  // Mode 3, in milliseconds, is left as given.
  if (!loop || loop->mode != 2) return;
  loop->start = clampToInt(convertLoopPoint(loop->start, fileRate, loop->rate));
  loop->end = clampToInt(convertLoopPoint(loop->end, fileRate, loop->rate));
  // The points now count the file's own samples.
  loop->rate = fileRate;
}
