#include "platform/sound/QelMixer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/app/QelModule.h"
#include "tests/common/LogCapture.h"
#include "tests/platform/sound/SoundTestFixture.h"
#include "tests/common/ProcessScopes.h"

using Mixer = SoundTest;

TEST_F(Mixer, DeviceFormatAndOptions) {
  open();
  EXPECT_EQ(mixer->ops->getRate(mixer), 44100);
  EXPECT_EQ(mixer->ops->getChannels(mixer), 2);
  EXPECT_EQ(mixer->ops->setFormat(mixer, 22050, 1), -1);
  EXPECT_EQ(mixer->rate, 44100);
  for (int code = 0; code < 4; ++code) EXPECT_EQ(mixer->ops->option(mixer, code, 1), -1) << code;
  EXPECT_EQ(mixer->ops->option(mixer, 4, 1), 0);
  EXPECT_EQ(mixer->ops->option(mixer, -1, 1), 0);
  // 10 buffers of 1024 frames at 44100 Hz, 23.2 ms each.
  EXPECT_EQ(qelNullSoundSamplesPerBuffer(mixer), 2048);
  EXPECT_EQ(mixer->env->query(mixer, 0), 232);
  EXPECT_EQ(mixer->env->query(mixer, 1), 0);
  EXPECT_EQ(mixer->env->query(mixer, 2), -1);
}

TEST(MixerBuffers, FramesPerBufferByRate) {
  struct Case { int rate, frames, duration; };
  for (Case c : {Case{44100, 1024, 232}, Case{22050, 512, 232}, Case{48000, 1024, 213}, Case{11025, 256, 232},
                 Case{8000, 256, 320}, Case{96000, 2048, 213}}) {
    EXPECT_EQ(qelSoundFramesPerBuffer(c.rate), c.frames) << c.rate;
    EXPECT_EQ(qelSoundBufferDuration(c.frames, c.rate), c.duration) << c.rate;
  }
}

TEST_F(Mixer, NoTracksOrSilentTracksGiveSilence) {
  open();
  EXPECT_EQ(pull(), std::vector<int16_t>(2048, 0));
  track(&pcm(constantPcm(1000, 10000)));  // attached, never played
  track(nullptr);
  EXPECT_EQ(pull(), std::vector<int16_t>(2048, 0));
}

// The mix answers how many tracks still play afterwards, which tells a device when it may rest:
// attached tracks that were never played, stopped ones and ones whose source ended in this very
// mix do not count.
TEST_F(Mixer, MixCountsTheTracksStillPlaying) {
  open(44100, 1);
  std::vector<int16_t> buffer(1024);
  EXPECT_EQ(qelMixerMix(mixer, buffer.data(), 1024), 0);
  QelSoundTrack* a = track(&pcm(constantPcm(100, 100000)));
  QelSoundTrack* b = track(&pcm(constantPcm(200, 100)));
  Codes codes;
  watch(b, &codes);
  EXPECT_EQ(qelMixerMix(mixer, buffer.data(), 1024), 0);
  for (QelSoundTrack* t : {a, b}) t->ops->control(t, kQelTrackPlay, 0, 0);
  EXPECT_EQ(qelSoundTrackIsPlaying(b), 1);
  EXPECT_EQ(qelMixerMix(mixer, buffer.data(), 1024), 1) << "b ended in this mix";
  EXPECT_EQ(codes.codes.back(), kQelTrackEnded);
  EXPECT_EQ(qelMixerMix(mixer, buffer.data(), 1024), 1);
  a->ops->control(a, kQelTrackStop, 0, 0);
  EXPECT_EQ(qelMixerMix(mixer, buffer.data(), 1024), 0);
  a->ops->control(a, kQelTrackPlay, 0, 0);
  EXPECT_EQ(qelMixerMix(mixer, buffer.data(), 1024), 1);
}

TEST_F(Mixer, NewestTrackStoresOlderOnesAddAndSaturate) {
  open(44100, 1);
  QelSoundTrack* a = track(&pcm(constantPcm(-20000, 4096)));
  QelSoundTrack* b = track(&pcm(constantPcm(15000, 4096)));
  QelSoundTrack* c = track(&pcm(constantPcm(30000, 100)));  // shorter than a buffer
  for (QelSoundTrack* t : {a, b, c}) t->ops->control(t, kQelTrackPlay, 0, 0);
  std::vector<int16_t> out = pull();
  // c stores its 100 samples and the rest is cleared; b adds, saturating at each addition (30000 +
  // 15000 is 32767, not 45000), then a adds.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], 12767) << i;
  for (int i = 100; i < 1024; ++i) ASSERT_EQ(out[i], -5000) << i;
  // With c used up, b stores and a adds.
  out = pull();
  EXPECT_EQ(out, std::vector<int16_t>(1024, -5000));
}

TEST_F(Mixer, TwoFullScalePositiveTracksGiveFullScale) {
  open();
  for (QelSoundTrack* t : {track(&pcm(constantPcm(32767, 4096), 2)), track(&pcm(constantPcm(32767, 4096), 2))}) t->ops->control(t, kQelTrackPlay, 0, 0);
  EXPECT_EQ(pull(), std::vector<int16_t>(2048, 32767));
}

TEST_F(Mixer, DetachedAndDestroyedTracksLeaveTheList) {
  open();
  TestPcm& samples = pcm(constantPcm(5, 100000));
  QelSoundTrack* t = track(&samples);
  EXPECT_EQ(t->mixer, mixer);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  EXPECT_EQ(pull()[0], 5);
  mixer->ops->detachTrack(mixer, t);
  EXPECT_EQ(t->mixer, nullptr);
  EXPECT_EQ(mixer->tracks, nullptr);
  EXPECT_EQ(pull()[0], 0);
  // A track still attached when the mixer goes is detached by it.
  QelSoundTrack* u = track(&samples);
  mixer->ops->destroy(mixer);
  mixer = nullptr;
  EXPECT_EQ(u->mixer, nullptr);
}

namespace {
int refuseOpen(QelMixer*) { return -1; }
}  // namespace

TEST(MixerDevice, DeviceThatDoesNotOpenGivesNoMixerAndALogLine) {
  LogCapture log;
  QelSoundEnv broken = qelNullSoundEnv;
  broken.open = refuseOpen;
  broken.name = "broken";
  qelSoundUseEnv(&broken);
  EXPECT_EQ(qelMixerCreate(44100, 2, nullptr), nullptr);
  EXPECT_NE(log.text().find("sound: the broken device did not open"), std::string::npos) << log.text();
  qelSoundUseEnv(nullptr);
}

TEST(MixerDevice, OptionWordIsKept) {
  qelSoundUseEnv(&qelNullSoundEnv);
  intptr_t option = 77;
  QelMixer* m = qelMixerCreate(22050, 1, &option);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->option, 77);
  EXPECT_EQ(qelNullSoundSamplesPerBuffer(m), 512);
  m->ops->destroy(m);
  qelSoundUseEnv(nullptr);
}

namespace {

// Polls until the timed device's buffer count stands still for 100 ms (true) or 3 s pass.
// In real time, counted in sleeps: the device's thread is paced by it, whatever clock the tests set.
bool restsWithin3s(QelMixer* m) {
  int64_t before = qelTimedNullSoundBuffers(m);
  for (int i = 0; i < 30; ++i) {
    usleep(100000);
    const int64_t now = qelTimedNullSoundBuffers(m);
    if (now == before) return true;
    before = now;
  }
  return false;
}

// Polls until the count grows past `than` (true) or 3 s pass.
bool pullsPastWithin3s(QelMixer* m, int64_t than) {
  for (int i = 0; i < 600; ++i) {
    if (qelTimedNullSoundBuffers(m) > than + 2) return true;
    usleep(5000);
  }
  return false;
}

}  // namespace

// The timed null device rests while no track plays, and a track that starts makes it pull again;
// so does one started by a request from the audio thread itself (a track's callback).
TEST(MixerDevice, TimedNullDeviceRestsWhileNothingPlays) {
  qelSoundUseEnv(&qelTimedNullSoundEnv);
  QelMixer* m = qelMixerCreate(44100, 2, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(restsWithin3s(m)) << "no track: the device stops pulling";
  std::vector<int16_t> samples(44100 * 60, 1000);
  TestPcm pcm;
  pcm.samples = samples;
  QelSoundSource* source = testPcmSource(&pcm);
  QelSoundTrack* t = qelSoundTrackCreate();
  m->ops->attachTrack(m, t);
  t->ops->setSource(t, source);
  int64_t rested = qelTimedNullSoundBuffers(m);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  EXPECT_TRUE(pullsPastWithin3s(m, rested)) << "a playing track wakes it";
  EXPECT_TRUE(pullsPastWithin3s(m, qelTimedNullSoundBuffers(m))) << "it goes on while the track plays";
  t->ops->control(t, kQelTrackStop, 0, 0);
  EXPECT_TRUE(restsWithin3s(m)) << "stopped: it rests again";
  rested = qelTimedNullSoundBuffers(m);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  EXPECT_TRUE(pullsPastWithin3s(m, rested));
  m->ops->destroy(m);  // joins the device thread
  t->ops->destroy(t);
  source->ops->destroy(source);
  qelSoundUseEnv(nullptr);
}

// QEL_SOUND=null (as the tests run) starts the timed null device: a thread pulls the mixer on its
// own, so the main thread never pumps sound. An unknown name falls back to the first available.
TEST(MixerDevice, SoundModuleChoosesTheDeviceByName) {
  LogCapture log;
  EnvScope device("QEL_SOUND", "null");
  QelModule* table[] = {&qelSoundModule};
  qelModuleUseTable(table, 1);
  qelSoundModule.state = 0;
  EXPECT_EQ(qelModuleStartAll(), 0);
  EXPECT_EQ(gsQelsndeenEnv, &qelTimedNullSoundEnv);
  EXPECT_NE(log.text().find("sound: null\n"), std::string::npos);
  QelMixer* m = qelMixerCreate(44100, 2, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_GE(qelTimedNullSoundBuffers(m), 0);
  EXPECT_EQ(m->env->query(m, 0), 232);
  m->ops->destroy(m);  // joins the device thread
  qelModuleStopAll();
  qelModuleUseTable(nullptr, 0);
  qelSoundModule.state = 0;

  device.set("QEL_SOUND", "nosuch");
  EXPECT_EQ(qelSoundModuleStart(), 0);
  EXPECT_NE(log.text().find("sound: no back end named nosuch"), std::string::npos);
  EXPECT_NE(gsQelsndeenEnv, nullptr);
  qelSoundModuleStop();
  qelSoundUseEnv(nullptr);
}
