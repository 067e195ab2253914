#include "platform/sound/QelSoundTrack.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/platform/sound/SoundTestFixture.h"

using Track = SoundTest;

namespace {

// 0, 1, 2, ...: each output sample names the input frame it came from.
std::vector<int16_t> counting(size_t frames, int channels = 1) {
  std::vector<int16_t> v(frames * channels);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(i / channels);
  return v;
}

std::vector<int16_t> alternating(int16_t value, size_t samples) {
  std::vector<int16_t> v(samples);
  for (size_t i = 0; i < samples; ++i) v[i] = static_cast<int16_t>(i % 2 ? -value : value);
  return v;
}

// Every sample of a stereo buffer from frame `from` on equals `value`.
void expectAll(const std::vector<int16_t>& out, int16_t value, const char* what, size_t from = 0) {
  for (size_t i = from; i < out.size(); ++i) ASSERT_EQ(out[i], value) << what << " at " << i;
}

}  // namespace

TEST(PanTable, FollowsTheCosineLaw) {
  EXPECT_EQ(kQelPanTable[0], 11585);
  EXPECT_EQ(kQelPanTable[128], 8192);
  EXPECT_EQ(kQelPanTable[256], 0);
  for (int i = 0; i <= 256; ++i) {
    ASSERT_EQ(kQelPanTable[i], std::lround(8192 * std::sqrt(2.0) * std::cos(M_PI * i / 512))) << i;
  }
}

// Gains: base = volume << 8 (0x10000 at 256), pan by the table >> 13, master >> 8; samples times
// gains >> 16 in 64 bits. A mono source takes the left gain to the left and the right gain to the
// right.
TEST_F(Track, VolumePanAndMasterGainsOnMonoAndStereoSources) {
  struct Case { int volume, pan, master; int16_t lPos, rPos, lNeg, rNeg; };
  const Case cases[] = {
      {256, 128, 256, 12345, 12345, -12345, -12345}, {128, 128, 256, 6172, 6172, -6173, -6173},
      {256, 0, 256, 17458, 0, -17459, 0},            {256, 256, 256, 0, 17458, 0, -17459},
      {256, 64, 256, 16128, 6680, -16129, -6681},    {200, 200, 100, 1794, 5016, -1795, -5017},
      {1, 128, 256, 48, 48, -49, -49},               {0, 128, 256, 0, 0, 0, 0},
      {256, 128, 0, 0, 0, 0, 0},                     {100, 30, 255, 6678, 1243, -6679, -1244},
  };
  open();
  for (const Case& c : cases) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.volume << "/" << c.pan << "/" << c.master << " channels " << channels);
      QelSoundTrack* t = track(&pcm(alternating(12345, 8192), channels));
      t->ops->control(t, kQelTrackVolume, 0, c.volume);
      t->ops->control(t, kQelTrackPan, 0, c.pan);
      t->ops->control(t, kQelTrackMaster, 0, c.master);
      t->ops->control(t, kQelTrackPlay, 0, 0);
      std::vector<int16_t> out = pull();
      if (channels == 1) {  // frames +s, -s
        EXPECT_EQ(out[0], c.lPos);
        EXPECT_EQ(out[1], c.rPos);
        EXPECT_EQ(out[2], c.lNeg);
        EXPECT_EQ(out[3], c.rNeg);
      } else {  // each frame is (+s, -s)
        EXPECT_EQ(out[0], c.lPos);
        EXPECT_EQ(out[1], c.rNeg);
      }
      t->ops->control(t, kQelTrackStop, 0, 0);
    }
  }
}

TEST_F(Track, PannedFullScaleSaturates) {
  open();
  QelSoundTrack* t = track(&pcm(alternating(30000, 4096)));
  t->ops->control(t, kQelTrackPan, 0, 0);  // left gain 1.414: 30000 would be 42425
  t->ops->control(t, kQelTrackPlay, 0, 0);
  std::vector<int16_t> out = pull();
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], -32768);
}

TEST_F(Track, MonoOutputAveragesStereoInStoreAndAddMode) {
  open(44100, 1);
  std::vector<int16_t> frames = {1001, 3000, -7, -2, 32767, 32767};
  std::vector<int16_t> stereo;
  for (int i = 0; i < 400; ++i) stereo.insert(stereo.end(), frames.begin(), frames.end());
  QelSoundTrack* older = track(&pcm(stereo, 2));
  QelSoundTrack* newer = track(&pcm(constantPcm(10, 4096)));
  older->ops->control(older, kQelTrackPlay, 0, 0);
  newer->ops->control(newer, kQelTrackPlay, 0, 0);
  std::vector<int16_t> out = pull();
  EXPECT_EQ(out[0], 10 + 2000);
  EXPECT_EQ(out[1], 10 + (-9 >> 1));  // -5: the shift rounds down
  EXPECT_EQ(out[2], 32767);
  newer->ops->control(newer, kQelTrackStop, 0, 0);
  out = pull();  // the older track now stores, from frame 1024 (1024 % 3 = 1)
  EXPECT_EQ(out[0], -5);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[2], 2000);
}

// The step is 2^24 x (speed x source rate / 100) / mixer rate; each output frame holds the input
// frame the step has reached.
TEST_F(Track, SpeedStepsThroughTheInput) {
  struct Case { int speed, sourceRate; std::vector<int16_t> first; };
  const Case cases[] = {
      {100, 44100, {0, 1, 2, 3, 4, 5}},        {200, 44100, {0, 2, 4, 6, 8, 10}},
      {150, 44100, {0, 1, 3, 4, 6, 7}},        {50, 44100, {0, 0, 1, 1, 2, 2}},
      {400, 44100, {0, 4, 8, 12, 16, 20}},     {1000, 44100, {0, 4, 8, 12, 16, 20}},  // clamped to 400
      {33, 44100, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3}},
      {100, 22050, {0, 0, 1, 1, 2, 2}},        {0, 44100, {0, 0, 0, 0, 0, 0}},
      // A rate no decoder passes on, from a source of another kind: held to 255 frames a step.
      {100, INT32_MAX, {0, 255, 510, 765, 1020, 1275}},
  };
  open(44100, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " at " << c.sourceRate);
    QelSoundTrack* t = track(&pcm(counting(8192), 1, c.sourceRate));
    t->ops->control(t, kQelTrackSpeed, 0, c.speed);
    t->ops->control(t, kQelTrackPlay, 0, 0);
    std::vector<int16_t> out = pull();
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + c.first.size()), c.first);
    t->ops->control(t, kQelTrackStop, 0, 0);
  }
}

// A fast step that carries past the end of a locked region continues in the next region at the
// right frame, and never reads beyond what was locked.
TEST_F(Track, FastStepAcrossSmallRegions) {
  open(44100, 1);
  TestPcm& p = pcm(counting(6000, 2), 2);
  p.region = 6;  // three stereo frames per region
  QelSoundTrack* t = track(&p);
  t->ops->control(t, kQelTrackSpeed, 0, 400);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  std::vector<int16_t> out = pull();
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i], 4 * i) << i;
  EXPECT_EQ(p.position, 2u * 4096);
}

// A fade from 256 to 0 over 300 ms at 44100 Hz: ticks every 2205 frames (50 ms); the first buffer
// after play gives nothing (its first tick allows no samples); each tick sets
// 256 + (0 - 256) x (position >> 1) / (duration >> 1), with position 40 x 2205 per tick and the
// duration 1764 x 300, and the gains apply from the start of the frames that lead up to the tick.
TEST_F(Track, VolumeFadeStepsAtTicks) {
  open();
  QelSoundTrack* t = track(&pcm(constantPcm(12345, 1 << 16)));
  Codes codes;
  watch(t, &codes);
  EXPECT_EQ(t->ops->control(t, kQelTrackVolume, 300, (256 << 16) | 0), 256);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  // Volume v gives (12345 x (v << 8)) >> 16.
  const int16_t v214 = 10319, v171 = 8246, v128 = 6172, v86 = 4147, v43 = 2073;
  const int16_t expected[] = {0, 12345, 12345, v214, v214, v171, v171, v128, v128, v86, v86, v43, v43, 0, 0};
  for (size_t b = 0; b < sizeof expected / sizeof expected[0]; ++b) {
    SCOPED_TRACE(testing::Message() << "buffer " << b);
    expectAll(pull(), expected[b], "fade");
  }
  EXPECT_EQ(codes.codes, (std::vector<int>{kQelTrackPlaying, kQelTrackVolumeDone}));
  EXPECT_EQ(t->volume, 0);
}

// A ramp whose start is 0xFFFF starts from the value in force when the audio thread applies it; on
// a track that is already playing it does not drop a buffer.
TEST_F(Track, FadeFromTheValueInForceOnAPlayingTrack) {
  open();
  QelSoundTrack* t = track(&pcm(constantPcm(12345, 1 << 16)));
  t->ops->control(t, kQelTrackVolume, 0, 100);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  const int16_t v100 = (12345 * 100) >> 8, v150 = (12345 * 150) >> 8;
  expectAll(pull(), v100, "direct");
  EXPECT_EQ(t->ops->control(t, kQelTrackVolume, 100, (0xFFFF << 16) | 200), 100);
  EXPECT_EQ(t->ops->control(t, kQelTrackVolume, -1, 0), 100);  // the value in force
  // The clock's countdown is still 0 from play: a tick at the start of this buffer sets the start
  // value, the next comes 2205 frames later and applies from the start of the 157 frames that
  // lead up to it, which begin this third buffer.
  const int16_t v200 = (12345 * 200) >> 8;
  const int16_t expected[] = {v100, v100, v150, v150, v200, v200};
  for (size_t b = 0; b < sizeof expected / sizeof expected[0]; ++b) {
    SCOPED_TRACE(testing::Message() << "buffer " << b);
    expectAll(pull(), expected[b], "ramp");
  }
}

// Speed 100 to 200 over 100 ms: 150 from the first tick, 200 (code 4) from the second.
TEST_F(Track, SpeedRampMovesTheStep) {
  open(44100, 1);
  QelSoundTrack* t = track(&pcm(counting(30000)));
  Codes codes;
  watch(t, &codes);
  t->ops->control(t, kQelTrackSpeed, 100, (100 << 16) | 200);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  EXPECT_EQ(pull(), std::vector<int16_t>(1024, 0));  // nothing written: the first tick
  std::vector<int16_t> out = pull();
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1023], 1023);
  pull();
  out = pull();  // from input frame 2048, at 1.5 frames per frame
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 6), (std::vector<int16_t>{2048, 2049, 2051, 2052, 2054, 2055}));
  pull();
  out = pull();
  EXPECT_EQ(out[1] - out[0], 2);
  EXPECT_EQ(out[1023] - out[0], 2046);
  EXPECT_EQ(codes.codes, (std::vector<int>{kQelTrackPlaying, kQelTrackSpeedDone}));
}

// Which value a query answers: a posted direct value, else a posted ramp's start when it is set,
// else the value in force. Targets are clamped to each kind's maximum; 0xFFFF as a direct target
// is that maximum.
TEST_F(Track, RequestsAnswerThePreviousRequestedValue) {
  open();
  QelSoundTrack* t = track(&pcm(constantPcm(1, 100000)));
  auto vol = [&](int a, int b) { return t->ops->control(t, kQelTrackVolume, a, b); };
  EXPECT_EQ(vol(-1, 0), 256);
  EXPECT_EQ(vol(0, 100), 256);
  EXPECT_EQ(vol(-1, 0), 100);
  EXPECT_EQ(vol(500, (50 << 16) | 200), 100);  // the ramp withdraws the direct value
  EXPECT_EQ(vol(-1, 0), 50);
  EXPECT_EQ(vol(500, (0xFFFF << 16) | 200), 50);
  EXPECT_EQ(vol(-1, 0), 256);  // start unset: the value in force
  EXPECT_EQ(vol(0, (77 << 16) | 0xFFFF), 256);
  EXPECT_EQ(vol(-1, 0), 256);
  EXPECT_EQ(vol(0, 300), 256);
  EXPECT_EQ(vol(-1, 0), 256);
  EXPECT_EQ(t->ops->control(t, kQelTrackPan, 0, 999), 128);
  EXPECT_EQ(t->ops->control(t, kQelTrackPan, -1, 0), 256);
  EXPECT_EQ(t->ops->control(t, kQelTrackSpeed, 0, 0xFFFF), 100);
  EXPECT_EQ(t->ops->control(t, kQelTrackSpeed, -1, 0), 400);
  EXPECT_EQ(t->ops->control(t, kQelTrackSpeed, 10, (1000 << 16) | 1000), 400);
  EXPECT_EQ(t->ops->control(t, kQelTrackSpeed, -1, 0), 400);
  // Master: the value in force before; posted values are clamped to 0..256.
  EXPECT_EQ(t->ops->control(t, kQelTrackMaster, -1, 0), 256);
  EXPECT_EQ(t->ops->control(t, kQelTrackMaster, 0, 999), 256);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  pull();
  EXPECT_EQ(t->ops->control(t, kQelTrackMaster, 0, -5), 256);
  pull();
  EXPECT_EQ(t->ops->control(t, kQelTrackMaster, -1, 0), 0);
  EXPECT_EQ(t->ops->control(t, 99, 1, 1), 0);
  // The ramp durations: (rate / 25) x ms, the shift by size.
  t->ops->control(t, kQelTrackPan, 1, 0);
  EXPECT_EQ(t->pendingRamps[1].duration, 1764);
  EXPECT_EQ(t->pendingRamps[1].shift, 1);
  t->ops->control(t, kQelTrackPan, 1000, 0);
  EXPECT_EQ(t->pendingRamps[1].shift, 4);
  t->ops->control(t, kQelTrackPan, 20000, 0);
  EXPECT_EQ(t->pendingRamps[1].shift, 8);
  t->ops->control(t, kQelTrackPan, 200000, 0);
  EXPECT_EQ(t->pendingRamps[1].shift, 12);
  t->ops->control(t, kQelTrackPan, 0x7FFFFFFF, 0);  // kept within range, not overflowing
  EXPECT_GT(t->pendingRamps[1].duration, 0);
}

// A direct value set while a fade runs ends the fade, so the fade's next step does not undo it.
TEST_F(Track, DirectValueEndsARunningRamp) {
  open();
  QelSoundTrack* t = track(&pcm(constantPcm(12345, 1 << 17)));
  t->ops->control(t, kQelTrackVolume, 1000, (256 << 16) | 0);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  for (int i = 0; i < 4; ++i) pull();
  t->ops->control(t, kQelTrackVolume, 0, 128);
  for (int i = 0; i < 6; ++i) expectAll(pull(), 6172, "direct");
}

TEST_F(Track, PlayNeedsASourceAndAMixer) {
  open();
  QelSoundTrack* bare = track(nullptr);
  EXPECT_EQ(bare->ops->control(bare, kQelTrackPlay, 0, 0), -1);
  EXPECT_EQ(bare->ops->control(bare, kQelTrackResetSource, 0, 0), 0);
  QelSoundTrack* loose = qelSoundTrackCreate();
  QelSoundSource* s = testPcmSource(&pcm(constantPcm(1, 10)));
  EXPECT_EQ(loose->ops->setSource(loose, s), 0);
  EXPECT_EQ(loose->ops->control(loose, kQelTrackPlay, 0, 0), -1);
  EXPECT_EQ(loose->ops->setSource(nullptr, s), -1);
  loose->ops->destroy(loose);
  EXPECT_EQ(testPcm(s)->detaches, 1);
  s->ops->destroy(s);
}

// The source's end: its last samples are written, code 0 follows and the track goes silent; stop
// keeps the position, and a reset source plays again from its start after play.
TEST_F(Track, SourceEndStopAndReset) {
  open(44100, 1);
  TestPcm& p = pcm(counting(1500));
  QelSoundTrack* t = track(&p);
  Codes codes;
  watch(t, &codes);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  std::vector<int16_t> out = pull();
  EXPECT_EQ(out[1023], 1023);
  t->ops->control(t, kQelTrackStop, 0, 0);
  expectAll(pull(), 0, "stopped");
  t->ops->control(t, kQelTrackPlay, 0, 0);
  out = pull();
  EXPECT_EQ(out[0], 1024);
  EXPECT_EQ(out[475], 1499);
  expectAll(std::vector<int16_t>(out.begin() + 476, out.end()), 0, "after the end");
  EXPECT_EQ(codes.codes, (std::vector<int>{kQelTrackPlaying, kQelTrackPlaying, kQelTrackEnded}));
  expectAll(pull(), 0, "silent");
  EXPECT_EQ(t->ops->control(t, kQelTrackResetSource, 0, 0), 1);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  EXPECT_EQ(pull()[5], 5);
}

// The callback runs on the audio thread with the track's lock held: a request for its own track
// is taken at once (the lock is re-entrant) and applied at the next mix; it may even take the
// source away.
TEST_F(Track, CallbackRequestsForItsOwnTrack) {
  open();
  QelSoundTrack* t = track(&pcm(constantPcm(12345, 1 << 18)));
  struct Chain {
    int done = 0;
    static void next(QelSoundTrack* track, int code, intptr_t user) {
      auto* self = reinterpret_cast<Chain*>(user);
      if (code != kQelTrackVolumeDone) return;
      if (++self->done == 1) {
        track->ops->control(track, kQelTrackVolume, 50, (0xFFFF << 16) | 0);
      } else {
        track->ops->removeSource(track);
      }
    }
  } chain;
  t->ops->setCallback(t, Chain::next, reinterpret_cast<intptr_t>(&chain));
  t->ops->control(t, kQelTrackVolume, 50, (0 << 16) | 256);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  for (int i = 0; i < 30; ++i) pull();
  EXPECT_EQ(chain.done, 2);
  EXPECT_EQ(t->source, nullptr);
  expectAll(pull(), 0, "no source");
  QelSoundTrackCallback fn;
  intptr_t user;
  t->ops->getCallback(t, &fn, &user);
  EXPECT_EQ(fn, Chain::next);
  EXPECT_EQ(user, reinterpret_cast<intptr_t>(&chain));
  t->ops->getCallback(t, nullptr, nullptr);
}
