// A headless test game with sound: an engine over a fresh game folder whose sound system is the
// real one on the pulled null device, streams decoded inline, Ogg files made by oggenc from
// generated tones, and readers of what the device was given.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/object/VNTypeRegistry.h"
#include "platform/files/QelFile.h"
#include "platform/headless/QelNullSound.h"
#include "platform/sound/QelMixer.h"
#include "platform/sound/QelSoundTrack.h"
#include "platform/sound/QelStreamBuffer.h"
#include "scenario/sound/VNSoundSystem.h"
#include "scenario/sound/VNSoundTrack.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"
#include "tests/platform/sound/OggFixtures.h"

// The soundMode table of system.db.
inline const char* const kSoundModeTable =
    "create table soundMode (mode INTEGER PRIMARY KEY, folder TEXT, skipLevel INTEGER, playMode INTEGER,"
    " volume INTEGER, name TEXT);";

// The real sound system on the null device, streams decoded inline, for the engines made next;
// dropTestSound undoes it once they are gone.
inline void useTestSound() {
  qelSoundUseEnv(&qelNullSoundEnv);
  qelStreamBufferUseWorker(&qelInlineStreamWorker);
  vnRegisterAllTypes();
  vnInstallSound();
}
inline void dropTestSound() {
  qelStreamBufferUseWorker(nullptr);
  qelSoundUseEnv(nullptr);
}

// A mono 44100 Hz tone of `frames` frames as "game/folder/stem.ogg".
inline void writeToneOgg(const std::string& game, const std::string& folder, const std::string& stem, int frames) {
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(game) : std::filesystem::path(game) / folder;
  std::filesystem::create_directories(dir);
  ASSERT_FALSE(encodeOgg(dir, stem, tone(frames, 1, 44100, 0.5, 0.0), 1, 44100).empty()) << "oggenc failed";
}

// A pure sine of `hz` on every channel, `frames` frames at `rate`, as "game/folder/stem.ogg".
inline void writeSineOgg(const std::string& game, const std::string& folder, const std::string& stem, int frames,
                         int channels, int rate, double hz = 440) {
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(game) : std::filesystem::path(game) / folder;
  std::filesystem::create_directories(dir);
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) pcm[static_cast<size_t>(i) * channels + c] = v;
  }
  ASSERT_FALSE(encodeOgg(dir, stem, pcm, channels, rate).empty()) << "oggenc failed";
}

// The pitch of one channel of interleaved stereo samples at 44100 Hz: its upward zero crossings
// per second.
inline double pitchOf(const std::vector<int16_t>& samples, int channel) {
  int crossings = 0;
  for (size_t i = channel + 2; i < samples.size(); i += 2) crossings += samples[i - 2] < 0 && samples[i] >= 0;
  return crossings * 44100.0 / static_cast<double>(samples.size() / 2);
}

// The next device buffers covering at least ms milliseconds, interleaved stereo.
inline std::vector<int16_t> pullDeviceMs(QelMixer* mixer, int ms) {
  const int samples = qelNullSoundSamplesPerBuffer(mixer);
  const int buffers = (ms * 441 / 10 * 2 + samples - 1) / samples;
  std::vector<int16_t> out(static_cast<size_t>(buffers) * samples);
  for (int i = 0; i < buffers; ++i) EXPECT_EQ(qelNullSoundPull(mixer, out.data() + static_cast<size_t>(i) * samples), samples);
  return out;
}

// Root mean square of one channel (0 left, 1 right) of interleaved stereo samples.
inline double rmsOf(const std::vector<int16_t>& samples, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = channel; i < samples.size(); i += 2, ++n) sum += static_cast<double>(samples[i]) * samples[i];
  return n ? std::sqrt(sum / n) : 0;
}

class SoundGame : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    useGameFolder();
    useTestSound();
  }
  void TearDown() override {
    engine_.reset();
    dropTestSound();
    EngineFixture::TearDown();
  }

  // Modes 1 music ("bgm", never skipped), 2 effects ("se", always skipped while skipping), 3 a
  // mode in the game folder itself, 9999 voices (skipped with the skipSound setting).
  void writeModes() {
    writeSystemDb(std::string(kSoundModeTable) +
                  "insert into soundMode values (1, 'bgm', 0, 0, NULL, 'music');"
                  "insert into soundMode values (2, 'se', 2, 1, 200, 'effects');"
                  "insert into soundMode values (3, NULL, 0, 0, NULL, 'here');"
                  "insert into soundMode values (9999, 'voice', 1, 2, 256, 'voice');");
  }
  // A mono 44100 Hz tone of `frames` frames as "folder/stem.ogg".
  void writeOgg(const std::string& folder, const std::string& stem, int frames) { writeToneOgg(game_, folder, stem, frames); }

  VNEngine& open() {
    engine_ = std::make_unique<VNEngine>(game_);
    return *engine_;
  }
  VNSoundSystem* sound() const { return vnSoundSystemOf(engine_.get()); }
  // The live track of that name (made by a script), or null.
  VNSoundTrack* track(const std::string& name) const {
    for (VNSoundTrack* t : sound()->tracks()) {
      if (t->name() == name) return t;
    }
    return nullptr;
  }
  // Runs inline Lua text through the engine and gives it one tick.
  void lua(const std::string& code) {
    ASSERT_TRUE(engine_->runScript((code + "\n").c_str(), nullptr, false));
    tick(*engine_, 0);
  }
  std::string global(const char* name) { return scriptGlobal(*engine_, name); }

  // The next device buffers covering at least ms milliseconds, interleaved stereo.
  std::vector<int16_t> pullMs(int ms) { return pullDeviceMs(sound()->mixer(), ms); }
  static double rms(const std::vector<int16_t>& samples, int channel) { return rmsOf(samples, channel); }

  std::unique_ptr<VNEngine> engine_;
};
