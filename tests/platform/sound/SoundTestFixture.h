// A mixer on the pulled null device, and tracks over in-memory sources, for the sound tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/headless/QelNullSound.h"
#include "platform/sound/QelMixer.h"
#include "platform/sound/QelSoundTrack.h"
#include "tests/platform/sound/TestPcmSource.h"

class SoundTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QelSoundTrack* t : tracks_) t->ops->destroy(t);
    for (QelSoundSource* s : sources_) s->ops->destroy(s);
    if (mixer) mixer->ops->destroy(mixer);
    qelSoundUseEnv(nullptr);
  }

  void open(int rate = 44100, int channels = 2) {
    qelSoundUseEnv(&qelNullSoundEnv);
    mixer = qelMixerCreate(rate, channels, nullptr);
    ASSERT_NE(mixer, nullptr);
  }

  // Samples that live as long as the test's tracks.
  TestPcm& pcm(std::vector<int16_t> samples = {}, int channels = 1, int rate = 44100) {
    pcms_.push_back(std::make_unique<TestPcm>());
    TestPcm& p = *pcms_.back();
    p.samples = std::move(samples);
    p.channels = channels;
    p.rate = rate;
    return p;
  }

  // A track attached to the mixer and fed from `pcm`, not yet playing.
  QelSoundTrack* track(TestPcm* pcm) {
    QelSoundTrack* t = qelSoundTrackCreate();
    tracks_.push_back(t);
    mixer->ops->attachTrack(mixer, t);
    if (pcm) {
      QelSoundSource* s = testPcmSource(pcm);
      sources_.push_back(s);
      t->ops->setSource(t, s);
    }
    return t;
  }

  std::vector<int16_t> pull() {
    std::vector<int16_t> out(qelNullSoundSamplesPerBuffer(mixer), 0x5555);
    EXPECT_EQ(qelNullSoundPull(mixer, out.data()), static_cast<int>(out.size()));
    return out;
  }

  // Records every callback code of the tracks given it.
  struct Codes {
    std::vector<int> codes;
    static void record(QelSoundTrack*, int code, intptr_t user) {
      reinterpret_cast<Codes*>(user)->codes.push_back(code);
    }
  };
  void watch(QelSoundTrack* t, Codes* codes) { t->ops->setCallback(t, Codes::record, reinterpret_cast<intptr_t>(codes)); }

  QelMixer* mixer = nullptr;

 private:
  std::vector<std::unique_ptr<TestPcm>> pcms_;
  std::vector<QelSoundTrack*> tracks_;
  std::vector<QelSoundSource*> sources_;
};

inline std::vector<int16_t> constantPcm(int16_t value, size_t samples) { return std::vector<int16_t>(samples, value); }
