#include "scenario/sound/VNSoundTrack.h"

#include <gtest/gtest.h>

#include "engine/event/InputEvent.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/VNTestDisplay.h"
#include "tests/scenario/sound/SoundGameFixture.h"

namespace {

class SoundTrackTest : public SoundGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    writeModes();
    writeOgg("bgm", "bgm01", 44100 * 3);
    writeOgg("bgm", "intro", 44100);
    writeOgg("se", "hit", 4410);
    writeOgg("", "here", 4410);
    writeOgg("voice", "v001", 44100);
    open();
  }
  QelSoundTrack* channel(const char* name) { return track(name)->channel(); }
  void setSkipKey(bool down) { static_cast<VNTestDisplay*>(engine_->display())->setSkipKeyDown(down); }
  // A click, taken at the next tick.
  void click() {
    InputEvent e;
    e.type = MOUSE_PRESS;
    e.param = MOUSE_LEFT;
    engine_->handleInput(e);
  }
};

struct PathCase {
  const char* folder;
  const char* name;
  const char* loopName;
  const char* expected;  // null: no path
};

// The path of a single file or of a chain, with or without a folder; a missing file of either part
// or an empty name gives none.
TEST_F(SoundTrackTest, SoundPathsNameTheFileOrTheChain) {
  const PathCase cases[] = {
      {"bgm", "bgm01", nullptr, "bgm/bgm01.ogg"},
      {"bgm", "intro", "bgm01", "*chain:bgm/intro<bgm/bgm01>.ogg"},
      {"bgm", "bgm01", "bgm01", "*chain:bgm/bgm01<bgm/bgm01>.ogg"},
      {"", "here", "here", "*chain:here<here>.ogg"},
      {"", "here", nullptr, "here.ogg"},
      {"bgm", "intro", "missing", nullptr},
      {"bgm", "missing", "bgm01", nullptr},
      {"bgm", "", nullptr, nullptr},
      {"se", "bgm01", nullptr, nullptr},
  };
  for (const PathCase& c : cases) {
    std::string path = "left over";
    EXPECT_EQ(VNSoundTrack::buildSoundPath(c.folder, c.name, c.loopName, &path), c.expected != nullptr) << c.name;
    EXPECT_EQ(path, c.expected ? c.expected : "") << c.folder << "/" << c.name;
  }
}

// A looping play goes through a chain of the file itself; on a mode without a folder too.
TEST_F(SoundTrackTest, LoopingPlayOpensAChainOfItself) {
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01', true)"
      "h = engine.createObject('SoundTrack', 3, 'h'); h.play('here', true)"
      "o = engine.createObject('SoundTrack', 1, 'o'); o.play('bgm01')");
  EXPECT_EQ(track("m")->fileName(), "*chain:bgm/bgm01<bgm/bgm01>.ogg");
  EXPECT_TRUE(track("m")->isLooping());
  EXPECT_EQ(track("h")->fileName(), "*chain:here<here>.ogg");
  EXPECT_EQ(track("o")->fileName(), "bgm/bgm01.ogg");
  EXPECT_TRUE(track("o")->isPlaying());
  // Only a sound that ends has a length: its own sample count (3 s of samples in bgm01).
  EXPECT_EQ(track("m")->getLength(), -1);
  EXPECT_EQ(track("o")->getLength(), 3000);
  lua("o.stop()");
  tick(*engine_);
  EXPECT_EQ(track("o")->getLength(), -1);
}

struct ChainFormatCase {
  int introChannels, introRate;
  int loopChannels, loopRate;
};

// The files of a chain may differ in channels and rate: each part plays at its own pitch, the
// intro first and then, over and over, the loop (all tones 440 Hz).
TEST_F(SoundTrackTest, ChainPartsPlayAtTheirOwnFormat) {
  const ChainFormatCase cases[] = {
      {1, 44100, 2, 44100},
      {1, 44100, 1, 22050},
      {2, 22050, 1, 48000},
      {2, 48000, 2, 96000},
  };
  int n = 0;
  for (const ChainFormatCase& c : cases) {
    const std::string intro = "intro" + std::to_string(n), loop = "loop" + std::to_string(n);
    const std::string where = std::to_string(c.introChannels) + " ch " + std::to_string(c.introRate) + " Hz, then " +
                              std::to_string(c.loopChannels) + " ch " + std::to_string(c.loopRate) + " Hz";
    ++n;
    writeSineOgg(game_, "bgm", intro, c.introRate * 3 / 10, c.introChannels, c.introRate);
    writeSineOgg(game_, "bgm", loop, c.loopRate / 2, c.loopChannels, c.loopRate);
    const std::string name = "c" + std::to_string(n);
    lua(name + " = engine.createObject('SoundTrack', 1, '" + name + "'); " + name + ".playChain('" + intro + "', '" + loop +
        "', true)");
    ASSERT_TRUE(track(name)->isPlaying()) << where;
    const std::vector<int16_t> introPart = pullMs(250);
    EXPECT_NEAR(pitchOf(introPart, 0), 440, 12) << where << ": the intro";
    pullMs(150);
    const std::vector<int16_t> loopPart = pullMs(1200);
    EXPECT_NEAR(pitchOf(loopPart, 0), 440, 12) << where << ": the loop";
    EXPECT_NEAR(pitchOf(loopPart, 1), 440, 12) << where << ": the loop";
    EXPECT_GT(rms(loopPart, 0), 8000) << where;
    lua(name + ".stop()");
    tick(*engine_);
  }
}

// A missing file plays nothing and prints the message with the one or two names.
TEST_F(SoundTrackTest, MissingFilesPrintTheirNames) {
  LogCapture log;
  lua("t = engine.createObject('SoundTrack', 1, 't'); t.playChain('intro', 'gone'); t.play('nothing')");
  EXPECT_FALSE(track("t")->hasStream());
  EXPECT_NE(log.text().find("音声ファイル intro:gone を開くことができません。"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("音声ファイル nothing を開くことができません。"), std::string::npos) << log.text();
}

// What a track plays reaches the device; pan 0 sends it to the left alone, 256 to the right.
TEST_F(SoundTrackTest, PlayedSoundReachesTheDeviceAndPans) {
  EXPECT_EQ(rms(pullMs(100), 0), 0);
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01')");
  const std::vector<int16_t> centre = pullMs(200);
  EXPECT_GT(rms(centre, 0), 1000);
  EXPECT_NEAR(rms(centre, 0), rms(centre, 1), 1);
  lua("m.setPan(0)");
  const std::vector<int16_t> left = pullMs(200);
  EXPECT_GT(rms(left, 0), 1000);
  EXPECT_EQ(rms(left, 1), 0);
  lua("m.setPan(256)");
  const std::vector<int16_t> right = pullMs(200);
  EXPECT_EQ(rms(right, 0), 0);
  EXPECT_GT(rms(right, 1), 1000);
  EXPECT_EQ(channel("m")->pan, 256);
}

// setFade with a negative level sets 200 at once; a timed one ramps from the level before.
TEST_F(SoundTrackTest, FadesAreImmediateOrRampFromThePreviousLevel) {
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01'); m.setFade(50)");
  pullMs(30);
  EXPECT_EQ(channel("m")->volume, 50);
  lua("m.setFade(-5)");
  pullMs(30);
  EXPECT_EQ(channel("m")->volume, 200);
  EXPECT_EQ(track("m")->fade(), 200);
  const double loud = rms(pullMs(100), 0);
  lua("m.setFade(100, 1000)");
  const QelSoundRamp& ramp = channel("m")->pendingRamps[0];
  EXPECT_EQ(ramp.start, 200);
  EXPECT_EQ(ramp.target, 100);
  EXPECT_EQ(ramp.duration, 44100 / 25 * 1000);
  pullMs(500);
  EXPECT_GT(channel("m")->volume, 100);
  EXPECT_LT(channel("m")->volume, 200);
  pullMs(600);
  EXPECT_EQ(channel("m")->volume, 100);
  EXPECT_NEAR(rms(pullMs(100), 0) / loud, 0.5, 0.02);

  // A fade-in ramps from 0 to the fade level; one that is not positive sets the level at once.
  lua("m.play('bgm01', false, 400)");
  EXPECT_EQ(channel("m")->pendingRamps[0].start, 0);
  EXPECT_EQ(channel("m")->pendingRamps[0].target, 100);
  EXPECT_EQ(channel("m")->pendingRamps[0].duration, 44100 / 25 * 400);
  lua("m.stop(100)");
  pullMs(200);
  tick(*engine_);
  EXPECT_FALSE(track("m")->hasStream());
  lua("m.play('bgm01', false, -300)");
  pullMs(30);
  EXPECT_EQ(channel("m")->volume, 100);
}

// The master volume is the volume times tune / 100; tempo goes to the channel's speed.
TEST_F(SoundTrackTest, VolumeTuneAndTempoReachTheChannel) {
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01'); m.setVolume(128); m.setTempo(150)");
  pullMs(30);
  EXPECT_EQ(channel("m")->master, 128);
  EXPECT_EQ(channel("m")->speed, 150);
  track("m")->setTune(50);
  track("m")->setVolume(200);
  pullMs(30);
  EXPECT_EQ(channel("m")->master, 100);
  lua("m.setVolume()");  // without an argument nothing changes
  EXPECT_EQ(track("m")->volume(), 200);
}

// stop(500) fades out over 500 ms; the next tick after the fade stops the track and its waiter
// goes on.
TEST_F(SoundTrackTest, StopWithAFadeEndsTheWaitAfterTheFade) {
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01')"
      "fork(function() m.stop(500); m.wait(); stopped = 1 end)");
  tick(*engine_, 0);
  pullMs(250);
  tick(*engine_);
  EXPECT_EQ(global("stopped"), "nil");
  EXPECT_TRUE(track("m")->hasStream());
  pullMs(300);
  EXPECT_EQ(channel("m")->volume, 0);
  tick(*engine_);
  tick(*engine_);
  EXPECT_EQ(global("stopped"), "1");
  EXPECT_FALSE(track("m")->hasStream());
  EXPECT_EQ(track("m")->fileName(), "");
}

// A paused track cannot fade, so a timed stop stops it at the next tick. A stop while an automation
// list runs lets the list run out first.
TEST_F(SoundTrackTest, StopsOfPausedTracksAndOfRunningLists) {
  lua("p = engine.createObject('SoundTrack', 1, 'p'); p.play('bgm01'); p.pause(); p.stop(500)"
      "a = engine.createObject('SoundTrack', 1, 'a'); a.play('bgm01', true); a.autoPan(true, 0, 200, 256, 200)"
      "a.autoTempo(false, 90); a.autoFade(true, 50); a.stop()");
  EXPECT_EQ(track("a")->tempo(), 100);  // lists shorter than a pair send nothing
  tick(*engine_);
  EXPECT_FALSE(track("p")->hasStream());
  EXPECT_TRUE(track("a")->isPlaying());
  pullMs(250);
  tick(*engine_);
  EXPECT_TRUE(track("a")->isPlaying());
  pullMs(500);
  tick(*engine_);
  EXPECT_FALSE(track("a")->hasStream());
  EXPECT_EQ(channel("a")->pan, 256);
}

// A sound that ends by itself stops at the next tick and wakes its waiter; a wait on a track that
// does not play ends at once.
TEST_F(SoundTrackTest, EndOfASoundWakesItsWaiters) {
  lua("e = engine.createObject('SoundTrack', 2, 'e'); e.play('hit')"
      "fork(function() e.wait(); ended = 1 end)"
      "q = engine.createObject('SoundTrack', 2, 'q')"
      "fork(function() q.wait(); quiet = 1 end)");
  tick(*engine_);
  EXPECT_EQ(global("quiet"), "1");
  EXPECT_EQ(global("ended"), "nil");
  pullMs(300);
  tick(*engine_);
  tick(*engine_);
  EXPECT_EQ(global("ended"), "1");
  EXPECT_FALSE(track("e")->hasStream());
}

// An automation list steps from the audio thread: a looping one swings for ever, one without the
// loop flag ends after its last step.
TEST_F(SoundTrackTest, AutoPanStepsThroughItsList) {
  lua("a = engine.createObject('SoundTrack', 1, 'a'); a.play('bgm01', true); a.autoPan(true, 0, 1000, 256, 1000)"
      "b = engine.createObject('SoundTrack', 1, 'b'); b.play('bgm01', true); b.autoPan(false, 0, 1000, 256, 1000, 7)");
  // The turning points each pan reaches, buffer by buffer over 4.5 s.
  std::vector<int> turnsA, turnsB;
  auto note = [](std::vector<int>& turns, int pan) {
    if ((pan == 0 || pan == 256) && (turns.empty() || turns.back() != pan)) turns.push_back(pan);
  };
  for (int i = 0; i < 4500 / 23; ++i) {
    pullMs(23);
    note(turnsA, channel("a")->pan);
    note(turnsB, channel("b")->pan);
  }
  EXPECT_EQ(turnsA, (std::vector<int>{0, 256, 0, 256}));
  EXPECT_EQ(turnsB, (std::vector<int>{0, 256}));
  EXPECT_EQ(channel("b")->pan, 256);
}

// While skipping: an effect that does not loop on a mode that is always skipped stops at the next
// tick; music (never skipped) plays on; a caller that skips does not even start a new effect,
// unless it loops.
TEST_F(SoundTrackTest, SkippingStopsSkippableEffects) {
  lua("m = engine.createObject('SoundTrack', 1, 'm'); m.play('bgm01', true)"
      "e = engine.createObject('SoundTrack', 2, 'e'); e.play('hit')"
      "o = engine.createObject('SoundTrack', 1, 'o'); o.play('bgm01')");
  setSkipKey(true);
  tick(*engine_);
  EXPECT_FALSE(track("e")->hasStream());
  EXPECT_TRUE(track("m")->isPlaying());
  EXPECT_TRUE(track("o")->isPlaying());
  // The caller's scene answers whether it skips; a script outside a scene never does.
  struct SkippingCaller : ScriptArgs {
    bool isSkipping() override { return true; }
  } skipping;
  EXPECT_TRUE(track("e")->play(&skipping, "hit", nullptr, false, 0, true));
  EXPECT_FALSE(track("e")->hasStream());
  EXPECT_TRUE(track("o")->play(&skipping, "bgm01", nullptr, false, 0, true));
  EXPECT_TRUE(track("o")->isPlaying());
  EXPECT_TRUE(track("e")->play(&skipping, "hit", nullptr, true, 0, true));
  EXPECT_TRUE(track("e")->isPlaying());
  setSkipKey(false);
  lua("e.play('hit')");
  EXPECT_TRUE(track("e")->isPlaying());
  EXPECT_FALSE(track("e")->isLooping());
}

// The skip rules as a player meets them, one engine tick of skipping or of a click: a sound plays
// once or loops on a mode of skip level 0, 1 or 2 with skipSound on or off, with or without a
// script waiting on it with INTERRUPT_NONE, INTERRUPT_SKIP or INTERRUPT_CLICK. Skipping stops a
// sound that does not loop on level 2, or 1 with skipSound; a skip or a click also stops, on levels
// 1 and 2, a sound a script waited on, provided the mode lets its waits end (level 2, or skipSound
// on). A looping sound nobody waits on plays on; so does one waited on at INTERRUPT_SKIP through a
// click. The waiting script goes on when the skip or click ends its wait (a skip ends waits of
// INTERRUPT_SKIP and up, a click those of INTERRUPT_CLICK) or when the sound stops.
struct SkipCase {
  int skipLevel;
  bool skipSound;
  int waitLevel;        // -1: nobody waits; else the interrupt level of the wait
  bool stops[2][2];     // [skipping, click][plays once, loops]
  bool released[2][2];  // the same: the waiting script goes on in that tick
};

TEST_F(SoundTrackTest, SkipRulesByLevelLoopSettingAndWaiter) {
  const SkipCase cases[] = {
      {0, false, -1, {{false, false}, {false, false}}, {{false, false}, {false, false}}},
      {0, true, -1, {{false, false}, {false, false}}, {{false, false}, {false, false}}},
      {0, false, 2, {{false, false}, {false, false}}, {{true, true}, {true, true}}},
      {0, true, 2, {{false, false}, {false, false}}, {{true, true}, {true, true}}},
      {0, true, 0, {{false, false}, {false, false}}, {{false, false}, {false, false}}},
      {1, false, -1, {{false, false}, {false, false}}, {{false, false}, {false, false}}},
      {1, true, -1, {{true, false}, {false, false}}, {{false, false}, {false, false}}},
      {1, false, 2, {{false, false}, {false, false}}, {{true, true}, {true, true}}},
      {1, true, 2, {{true, true}, {true, true}}, {{true, true}, {true, true}}},
      {1, true, 1, {{true, false}, {false, false}}, {{true, true}, {false, false}}},
      {1, true, 0, {{true, false}, {false, false}}, {{true, false}, {false, false}}},
      {2, false, -1, {{true, false}, {false, false}}, {{false, false}, {false, false}}},
      {2, true, -1, {{true, false}, {false, false}}, {{false, false}, {false, false}}},
      {2, false, 2, {{true, true}, {true, true}}, {{true, true}, {true, true}}},
      {2, true, 2, {{true, true}, {true, true}}, {{true, true}, {true, true}}},
      {2, false, 1, {{true, false}, {false, false}}, {{true, true}, {false, false}}},
      {2, false, 0, {{true, false}, {false, false}}, {{true, false}, {false, false}}},
  };
  const int modes[] = {1, 9999, 2};
  const char* files[] = {"bgm01", "v001", "hit"};
  int n = 0;
  for (const SkipCase& c : cases) {
    for (int skipping = 0; skipping < 2; ++skipping) {
      for (int loop = 0; loop < 2; ++loop) {
        engine_->settings().skipSound = c.skipSound;
        const std::string name = "t" + std::to_string(n++);
        const std::string went = name + "_went";
        const std::string where = name + ": level " + std::to_string(c.skipLevel) + (c.skipSound ? ", skipSound" : "") +
                                  ", wait " + std::to_string(c.waitLevel) + (skipping == 0 ? ", skipping" : ", click") +
                                  (loop ? ", looping" : "");
        lua(name + " = engine.createObject('SoundTrack', " + std::to_string(modes[c.skipLevel]) + ", '" + name + "'); " +
            name + ".play('" + files[c.skipLevel] + "', " + (loop ? "true" : "false") + ")");
        if (c.waitLevel >= 0) {
          lua("fork(function() " + name + ".wait(-1, " + std::to_string(c.waitLevel) + "); " + went + " = 1 end)");
          tick(*engine_);
          ASSERT_EQ(global(went.c_str()), "nil") << where << ": the script waits";
        }
        ASSERT_TRUE(track(name)->isPlaying()) << where;
        if (skipping == 0) {
          setSkipKey(true);
        } else {
          click();
        }
        tick(*engine_);
        setSkipKey(false);
        EXPECT_EQ(!track(name)->hasStream(), c.stops[skipping][loop]) << where;
        EXPECT_EQ(global(went.c_str()) == "1", c.released[skipping][loop]) << where << ": the script goes on";
        lua(name + ".stop()");
        tick(*engine_);
      }
    }
  }
}

// A click on a mode that is skipped with the setting releases the waiters of a click wait, and the
// track stops.
TEST_F(SoundTrackTest, ClicksReleaseClickWaitsOnVoices) {
  lua("v = engine.createObject('SoundTrack', 9999, 'v'); v.play('v001')"
      "fork(function() v.wait(-1, INTERRUPT_CLICK); released = 1 end)");
  tick(*engine_);
  EXPECT_EQ(global("released"), "nil");
  sound()->update(false, true);
  EXPECT_FALSE(track("v")->hasStream());
  tick(*engine_);
  EXPECT_EQ(global("released"), "1");
}

}  // namespace
