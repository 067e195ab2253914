#include "scenario/sound/VNSoundSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/scenario/sound/SoundGameFixture.h"

namespace {

class SoundSystemTest : public SoundGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    writeModes();
    writeOgg("bgm", "bgm01", 44100 * 2);
    writeOgg("se", "hit", 44100 * 2);
  }
};

// The modes are mode 0 and the table's rows; a NULL volume is 256. The player's volume and enable
// flag of every mode are kept in user.db and read back by the next start.
TEST_F(SoundSystemTest, ModesComeFromTheTableAndKeepThePlayersSettings) {
  open();
  ASSERT_NE(sound(), nullptr);
  ASSERT_NE(sound()->getMode(0, false), nullptr);
  EXPECT_EQ(sound()->getMode(0, false)->folder, "");
  EXPECT_EQ(sound()->getMode(1, false)->folder, "bgm");
  EXPECT_EQ(sound()->getMode(3, false)->folder, "");
  EXPECT_EQ(sound()->getDefaultVolume(1), 256);
  EXPECT_EQ(sound()->getDefaultVolume(2), 200);
  EXPECT_EQ(sound()->getVolume(2), 200);
  EXPECT_EQ(sound()->getPlayMode(2), 1);
  EXPECT_EQ(sound()->getMode(9999, false)->skipLevel, 1);
  lua("sound.setVolume(2, 77); sound.setEnable(1, false)"
      "v2 = sound.getVolume(2); e1 = tostring(sound.getEnable(1)); d2 = sound.getDefaultVolume(2)");
  EXPECT_EQ(global("v2"), "77");
  EXPECT_EQ(global("e1"), "false");
  EXPECT_EQ(global("d2"), "200");
  engine_.reset();

  open();
  EXPECT_EQ(sound()->getVolume(2), 77);
  EXPECT_FALSE(sound()->getEnable(1));
  EXPECT_TRUE(sound()->getEnable(2));
  EXPECT_EQ(sound()->getDefaultVolume(2), 200);
}

// A mode without a record answers the defaults, is never stored, and ignores the setters; a track
// made on it plays from the game folder and is never skipped.
TEST_F(SoundSystemTest, UnknownModesGetTransientDefaults) {
  open();
  lua("sound.setVolume(5, 10); sound.setEnable(5, false)"
      "v5 = sound.getVolume(5); e5 = tostring(sound.getEnable(5)); p5 = sound.getDefaultVolume(5)"
      "t = engine.createObject('SoundTrack', 5, 't')");
  EXPECT_EQ(global("v5"), "256");
  EXPECT_EQ(global("e5"), "true");
  EXPECT_EQ(global("p5"), "256");
  EXPECT_EQ(sound()->getPlayMode(5), 0);
  EXPECT_EQ(sound()->getMode(5, false), nullptr);
  EXPECT_EQ(track("t")->folder(), "");
  EXPECT_EQ(track("t")->skipLevel(), 0);
  EXPECT_EQ(track("t")->volume(), 256);
  engine_.reset();

  open();
  int stored = -1;
  engine_->getUserInt("soundVolume5", &stored, -1);
  EXPECT_EQ(stored, -1);
  engine_->getUserInt("soundVolume1", &stored, -1);
  EXPECT_EQ(stored, 256);
}

// A mode's volume reaches its own tracks; mode 0 reaches every track, whatever its mode.
TEST_F(SoundSystemTest, VolumeOfAModeAndOfModeZero) {
  open();
  lua("m = engine.createObject('SoundTrack', 1, 'm'); e = engine.createObject('SoundTrack', 2, 'e'); e.play('hit')");
  EXPECT_EQ(track("e")->volume(), 200);
  lua("sound.setVolume(1, 64)");
  EXPECT_EQ(track("m")->volume(), 64);
  EXPECT_EQ(track("e")->volume(), 200);
  lua("sound.setVolume(0, 128)");
  EXPECT_EQ(track("m")->volume(), 128);
  EXPECT_EQ(track("e")->volume(), 128);
  pullMs(30);
  EXPECT_EQ(track("e")->channel()->master, 128);
}

// Switching a mode off closes its tracks' streams and keeps their names; switching it on reopens
// the looping ones from the start and leaves the others silent. A play on a mode that is off only
// remembers the name.
TEST_F(SoundSystemTest, DisablingAModeClosesItsTracksAndEnablingReopensLoops) {
  open();
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01', true)"
      "o = engine.createObject('SoundTrack', 1, 'o'); o.play('bgm01')"
      "e = engine.createObject('SoundTrack', 2, 'e'); e.play('hit')");
  lua("sound.setEnable(1, false)");
  EXPECT_FALSE(track("m")->hasStream());
  EXPECT_FALSE(track("o")->hasStream());
  EXPECT_TRUE(track("e")->isPlaying());
  EXPECT_EQ(track("m")->fileName(), "*chain:bgm/bgm01<bgm/bgm01>.ogg");
  lua("o.play('bgm01')");
  EXPECT_FALSE(track("o")->hasStream());
  EXPECT_EQ(track("o")->fileName(), "bgm/bgm01.ogg");
  lua("sound.setEnable(1, true)");
  EXPECT_TRUE(track("m")->isPlaying());
  EXPECT_FALSE(track("o")->hasStream());
}

// stop, pause and restart of the system reach the tracks of the mode, or all of them.
TEST_F(SoundSystemTest, StopPauseAndRestartReachTheTracks) {
  open();
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01', true)"
      "e = engine.createObject('SoundTrack', 2, 'e'); e.play('hit')");
  lua("sound.pause()");
  EXPECT_FALSE(track("m")->isPlaying());
  EXPECT_FALSE(track("e")->isPlaying());
  EXPECT_EQ(rms(pullMs(100), 0), 0);
  lua("sound.restart()");
  EXPECT_TRUE(track("m")->isPlaying());
  EXPECT_GT(rms(pullMs(100), 0), 1000);
  lua("sound.stop(2)");
  tick(*engine_);
  EXPECT_FALSE(track("e")->hasStream());
  EXPECT_TRUE(track("m")->isPlaying());
  lua("sound.stop()");
  tick(*engine_);
  EXPECT_FALSE(track("m")->hasStream());
}

// A track held past the system is stopped and cut loose when the system goes, and can still be
// used and released afterwards.
TEST_F(SoundSystemTest, TracksOutlivingTheSystemAreDetached) {
  open();
  auto* kept = new VNSoundTrack(engine_.get(), 1, "kept");
  ASSERT_TRUE(kept->play(nullptr, "bgm01", nullptr, true, 0, true));
  engine_.reset();
  EXPECT_FALSE(kept->hasStream());
  EXPECT_TRUE(kept->play(nullptr, "bgm01", nullptr, false, 0, true));
  EXPECT_FALSE(kept->hasStream());
  kept->release();
}

// Without a sound device every play is accepted and silent, and a wait on a track ends at once.
TEST_F(SoundSystemTest, WithoutADeviceTracksStaySilent) {
  static QelSoundEnv failing = qelNullSoundEnv;
  failing.open = [](QelMixer*) { return -1; };
  qelSoundUseEnv(&failing);
  open();
  ASSERT_NE(sound(), nullptr);
  EXPECT_EQ(sound()->mixer(), nullptr);
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01'); m.setFade(100, 1000); m.autoPan(true, 0, 10, 256, 10)"
      "fork(function() m.wait(); waited = 1 end)");
  tick(*engine_);
  EXPECT_EQ(global("waited"), "1");
  EXPECT_EQ(track("m")->fileName(), "bgm/bgm01.ogg");
  lua("m.stop()");
  tick(*engine_);
  EXPECT_EQ(track("m")->fileName(), "");
}

}  // namespace

namespace {

// On the device that pulls from its own thread, with streams decoded by their worker threads, the
// audio thread steps the lists while the main thread replaces them, stops and plays again: no
// deadlock, and every track ends stopped.
TEST_F(SoundSystemTest, ListsChangeFromBothThreadsOnAPacedDevice) {
  qelSoundUseEnv(&qelTimedNullSoundEnv);
  qelStreamBufferUseWorker(nullptr);
  open();
  ASSERT_NE(sound()->mixer(), nullptr);
  lua("a = engine.createObject('SoundTrack', 1, 'a'); b = engine.createObject('SoundTrack', 2, 'b')");
  VNSoundTrack* a = track("a");
  VNSoundTrack* b = track("b");
  const int64_t start = qelTimedNullSoundBuffers(sound()->mixer());
  for (int round = 0; round < 40; ++round) {
    a->play(nullptr, "bgm01", nullptr, true, 5, true);
    a->autoPan(true, {0, 5, 256, 5});
    a->autoTempo(true, {150, 7, 80, 3});
    b->play(nullptr, "hit", nullptr, false, 0, true);
    b->autoFade(round % 2 == 0, {50, 3, 200, 4});
    usleep(10000);
    a->autoFade(false, {100, 2});
    a->stop(round % 3);
    b->stop(0);
    tick(*engine_, 10);
  }
  // Let every list run out, then nothing plays any more.
  for (int i = 0; i < 100 && (a->hasStream() || b->hasStream()); ++i) {
    usleep(10000);
    tick(*engine_, 10);
  }
  EXPECT_FALSE(a->hasStream());
  EXPECT_FALSE(b->hasStream());
  EXPECT_GT(qelTimedNullSoundBuffers(sound()->mixer()), start);
}

}  // namespace

namespace {

struct HeardCase {
  int rate, channels, ms;
};

// The silent device of headless play takes what a sound card takes, from the moment a sound
// starts (after the device rested): a wait on an effect ends once the effect has been heard
// whole, within a buffer (23 ms) after its length, whatever the file's rate, channels and length.
// With music playing all along, the device's buffers run at their own pace, and an effect ends
// within a buffer of its length either way. On the virtual clock, one tick per millisecond.
TEST_F(SoundSystemTest, WaitsOnTheSilentDeviceEndWhenTheSoundHasBeenHeard) {
  qelSoundUseEnv(&qelTimedNullSoundEnv);
  const HeardCase cases[] = {
      {8000, 1, 67}, {11025, 2, 120}, {22050, 1, 333}, {44100, 2, 1000},
      {48000, 1, 250}, {48000, 2, 6000}, {96000, 2, 700}, {96000, 1, 90},
  };
  for (const HeardCase& c : cases) {
    writeSineOgg(game_, "se", "e" + std::to_string(c.rate) + "_" + std::to_string(c.ms), c.rate * c.ms / 1000,
                 c.channels, c.rate);
  }
  open();
  ASSERT_NE(sound()->mixer(), nullptr);
  QelMixer* mixer = sound()->mixer();
  int n = 0;
  // Plays the case's effect with a script waiting on it; the ms from the play to the wait's end.
  auto heardAfter = [&](const HeardCase& c) {
    const std::string name = "e" + std::to_string(n++);
    const std::string file = "e" + std::to_string(c.rate) + "_" + std::to_string(c.ms);
    const uint32_t start = qelClockNow();
    lua(name + " = engine.createObject('SoundTrack', 2, '" + name + "'); " + name + ".play('" + file + "')"
        "fork(function() " + name + ".wait(); " + name + "_heard = 1 end)");
    for (int ms = 0; ms < c.ms + 500; ++ms) {
      EXPECT_EQ(qelTimedNullSoundSettle(mixer), 0);
      if (global((name + "_heard").c_str()) == "1") return static_cast<int>(qelClockNow() - start);
      qelClockAdvance(1);
      EXPECT_EQ(qelTimedNullSoundSettle(mixer), 0);
      engine_->update(1);
    }
    return -1;
  };
  for (const HeardCase& c : cases) {
    const std::string where = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " + std::to_string(c.ms) + " ms";
    const int heard = heardAfter(c);
    EXPECT_GE(heard, c.ms) << where;
    EXPECT_LE(heard, c.ms + 24) << where;
    // The effect is gone: the device takes one more buffer of silence and rests.
    qelClockAdvance(50);
    EXPECT_EQ(qelTimedNullSoundSettle(mixer), 0);
  }
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01', true)");
  qelClockAdvance(7);  // the music's buffers run at another phase than the effect's start
  for (const HeardCase& c : {HeardCase{22050, 1, 333}, HeardCase{48000, 1, 250}}) {
    const std::string where = std::to_string(c.rate) + " Hz with music";
    const int heard = heardAfter(c);
    EXPECT_GE(heard, c.ms - 24) << where;
    EXPECT_LE(heard, c.ms + 24) << where;
  }
}

}  // namespace
