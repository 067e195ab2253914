// The SDL device end to end: SDL's disk driver writes what the device receives to a file, which
// the test reads back and measures as a listener would.
#if ENGINE_SDL_AUDIO
#include "platform/sdl/QelSdlSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/sound/QelMixer.h"
#include "platform/sound/QelSoundTrack.h"
#include "platform/util/QelSoundSourceAlloc.h"
#include "tests/engine/TestTempDir.h"
#include "tests/common/ProcessScopes.h"

namespace {

// An endless 1000 Hz tone: ten periods are exactly 441 samples at 44100 Hz. Counts the buffers
// the device pulls, so the test waits for them instead of sleeping.
struct Tone {
  int16_t period[441];
  size_t position = 0;
  std::mutex lock;
  std::condition_variable pulled;
  int pulls = 0;
};

Tone* toneOf(QelSoundSource* s) { return *static_cast<Tone**>(s->instance); }

QelSoundSource* toneSource(Tone* tone) {
  for (int i = 0; i < 441; ++i) tone->period[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * i / 44.1)));
  QelSoundSource* s = qelSoundSourceAlloc(sizeof(QelSoundSource), sizeof(QelSoundSourceOps), sizeof(Tone*));
  *static_cast<Tone**>(s->instance) = tone;
  s->lockRead = [](QelSoundSource* src, void* reader) -> int {
    Tone* t = toneOf(src);
    {
      std::lock_guard<std::mutex> g(t->lock);
      ++t->pulls;
    }
    t->pulled.notify_all();
    *static_cast<const int16_t**>(reader) = t->period + t->position;
    return static_cast<int>(441 - t->position);
  };
  s->consume = [](QelSoundSource* src, void* data) {
    Tone* t = toneOf(src);
    t->position = (static_cast<const int16_t*>(data) - t->period) % 441;
  };
  s->consumeAndLock = [](QelSoundSource* src, void* reader) -> int {
    src->consume(src, *static_cast<void**>(reader));
    Tone* t = toneOf(src);
    *static_cast<const int16_t**>(reader) = t->period + t->position;
    return static_cast<int>(441 - t->position);
  };
  s->query = [](QelSoundSource*, int code) -> int { return code == 0 ? 44100 : code == 1 ? 1 : code == 2 ? 0 : -1; };
  return s;
}

}  // namespace

TEST(SdlSound, DiskDriverReceivesTheMixedTone) {
  const std::filesystem::path dir = vnTestTempDir("qel_sdl_");
  const std::filesystem::path file = dir / "out.raw";
  EnvScope disk("SDL_AUDIODRIVER", "disk");
  disk.set("SDL_DISKAUDIOFILE", file.c_str());
  disk.set("SDL_DISKAUDIODELAY", "0");  // as fast as the mixer gives
  ASSERT_EQ(qelSdlSoundAvailable(), 1);
  qelSoundUseEnv(&qelSdlSoundEnv);
  QelMixer* mixer = qelMixerCreate(44100, 2, nullptr);
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->env->query(mixer, 0), 232);
  Tone tone;
  QelSoundSource* source = toneSource(&tone);
  QelSoundTrack* track = qelSoundTrackCreate();
  mixer->ops->attachTrack(mixer, track);
  track->ops->setSource(track, source);
  track->ops->control(track, kQelTrackVolume, 0, 128);
  track->ops->control(track, kQelTrackPan, 0, 64);
  track->ops->control(track, kQelTrackPlay, 0, 0);
  {
    std::unique_lock<std::mutex> g(tone.lock);
    tone.pulled.wait(g, [&] { return tone.pulls >= 40; });
  }
  mixer->ops->destroy(mixer);  // closes the device: no callback runs after this
  track->ops->destroy(track);
  source->ops->destroy(source);
  qelSdlSoundEnv.moduleTerm();
  qelSoundUseEnv(nullptr);

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 30u * 4096);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  size_t first = 0;
  while (first < pcm.size() && pcm[first] == 0 && pcm[first + 1] == 0) first += 2;
  ASSERT_LT(first + 2 * 20 * 1024, pcm.size());
  // Exactly the tone at volume 128 and pan 64: left gain 0x8000 x 10703 >> 13, right x 4553 >> 13.
  const int64_t left = (int64_t{128 << 8} * kQelPanTable[64]) >> 13;
  const int64_t right = (int64_t{128 << 8} * kQelPanTable[192]) >> 13;
  for (size_t i = 0; i < 20 * 1024; ++i) {
    const int16_t s = tone.period[(i + 1) % 441];  // the first sample of the tone is 0
    ASSERT_EQ(pcm[first + 2 * i], (s * left) >> 16) << i;
    ASSERT_EQ(pcm[first + 2 * i + 1], (s * right) >> 16) << i;
  }
  // As a listener hears it: 1000 Hz (upward zero crossings per second), peaks near the gains.
  int crossings = 0, peak = 0;
  const size_t frames = 20 * 1024;
  for (size_t i = 1; i < frames; ++i) {
    if (pcm[first + 2 * (i - 1)] < 0 && pcm[first + 2 * i] >= 0) ++crossings;
    peak = std::max(peak, std::abs(static_cast<int>(pcm[first + 2 * i])));
  }
  EXPECT_NEAR(crossings * 44100.0 / frames, 1000.0, 5.0);
  EXPECT_NEAR(peak, 10000 * left / 65536.0, 2.0);
  std::filesystem::remove_all(dir);
}
#endif
