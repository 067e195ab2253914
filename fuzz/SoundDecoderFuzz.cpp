// Feeds arbitrary bytes to the "ogg" and "adp" decoders as the stream buffer would (open on the
// first bytes, then plan and decode over two input regions), with range-loop tracking on, so every
// damaged header, page and word reaches them. Then the same bytes play as a stream on a mixer
// track, at a speed the input chooses, so that whatever rate and channel count a header passes
// on reaches the track's resampling too. Everything runs on this thread: the stream on the inline
// worker, the mixer on the pulled null device.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/QelNullSound.h"
#include "platform/log/QelLog.h"
#include "platform/sound/QelByteSource.h"
#include "platform/sound/QelMixer.h"
#include "platform/sound/QelSoundStream.h"
#include "platform/sound/QelSoundTrack.h"
#include "platform/sound/QelStreamBuffer.h"
#include "platform/util/QelSoundSourceAlloc.h"
#include "tests/platform/sound/DecodeHarness.h"

namespace {

constexpr int kBuffers = 48;  // about a second of output

void playOnTrack(const std::vector<uint8_t>& bytes, bool adp, int speed) {
  const int id = qelMemorySoundRegister(bytes.data(), bytes.size());
  if (id < 0) return;
  const std::string name = "*mem:" + std::to_string(id) + (adp ? ".adp" : ".ogg");
  static QelMixer* mixer = [] {
    qelSoundUseEnv(&qelNullSoundEnv);
    return qelMixerCreate(44100, 2, nullptr);
  }();
  QelSoundSource* stream = qelSoundStreamCreate(name.c_str(), 0, 0, 0);
  QelSoundTrack* track = qelSoundTrackCreate();
  if (stream && track && mixer) {
    mixer->ops->attachTrack(mixer, track);
    track->ops->setSource(track, stream);
    track->ops->control(track, kQelTrackSpeed, 0, speed);
    track->ops->control(track, kQelTrackPlay, 0, 0);
    std::vector<int16_t> out(qelNullSoundSamplesPerBuffer(mixer));
    for (int i = 0; i < kBuffers && stream->query(stream, 2) <= 0; ++i) qelNullSoundPull(mixer, out.data());
  }
  if (track) track->ops->destroy(track);
  if (stream) stream->ops->destroy(stream);
  qelMemorySoundUnregister(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    qelLogSetSink(kQelLogSlotDefault, nullptr);
    qelStreamBufferUseWorker(&qelInlineStreamWorker);
    return true;
  }();
  (void)quiet;
  if (size < 3) return 0;
  const bool adp = data[0] & 1;
  const QelDecoder& decoder = adp ? qelAdpDecoder : qelOggDecoder;
  const size_t firstOffer = 64 + static_cast<size_t>(data[1]) * 256;
  const int speed = data[2] * 2;  // 0..510: the track clamps above 400
  std::vector<uint8_t> bytes(data + 3, data + size);
  QelLoopParams loop{data[0] & 2 ? 2 : 0, 1000, 5000, data[0] >> 2};
  decodeAll(decoder, bytes, &loop, firstOffer);
  playOnTrack(bytes, adp, speed);
  return 0;
}
