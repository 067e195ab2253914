// The stage's sounds, sound tracks and voices as an author meets their files: the lengths a scene
// script asks for, and what the log says when a file is missing or cannot be played.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "scenario/sound/VNSoundTrack.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/sound/SoundGameFixture.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

// Music in "bgm", effects in "se", a mode in the game folder itself, voices in "voice"; the
// reference tables add the sounds "theme" (theme_intro, then theme_loop) and "door" (se_door),
// and the prefix "se_".
const std::string kRows = std::string(kSoundModeTable) +
                          "insert into soundMode values (1, 'bgm', 0, 0, NULL, 'music');"
                          "insert into soundMode values (2, 'se', 2, 1, 256, 'effects');"
                          "insert into soundMode values (3, NULL, 0, 1, NULL, 'here');"
                          "insert into soundMode values (9999, 'voice', 1, 2, 256, 'voice');"
                          "insert into envSound values ('loopOnly', NULL, 'theme_loop', 1, 1, NULL, NULL, 0),"
                          "('lostIntro', 'gone', 'theme_loop', 1, 1, NULL, NULL, 0),"
                          "('badIntro', 'bad_intro', 'theme_loop', 1, 1, NULL, NULL, 0);";

class SoundFilesTest : public EnvironmentFixture {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    useTestSound();
    writeToneOgg(game_, "bgm", "theme_intro", 44100 / 2);  // 500 ms
    writeToneOgg(game_, "bgm", "theme_loop", 44100);       // 1000 ms
    writeToneOgg(game_, "se", "se_door", 44100 * 3 / 10);  // 300 ms
    std::ofstream(game_ + "bgm/bad_intro.ogg", std::ios::binary) << std::string(3000, 'x');
    std::ofstream(game_ + "se/se_bad.ogg", std::ios::binary) << std::string(3000, 'x');
    std::filesystem::create_directories(game_ + "voice");
    std::ofstream(game_ + "voice/narrator000002.ogg", std::ios::binary);  // empty
    env_ = makeEnvironment<VNEnvironment>(kRows);
  }
  void TearDown() override {
    EnvironmentFixture::TearDown();
    dropTestSound();
  }
  // Where every file is looked for, as the messages say it.
  std::string everywhere() const { return game_ + " (each with the archives of its folders)"; }

  VNEnvironment* env_ = nullptr;
};

// The intro's length plus loops times the loop part's, where either may be missing; a missing
// part, a part that does not play and a negative loop count add nothing.
TEST_F(SoundFilesTest, SoundLengthsAreTheIntroPlusLoopsTimesTheLoopPart) {
  const struct {
    const char* name;
    int loops;
    int ms;
  } cases[] = {
      {"theme", 0, 500},   {"theme", 2, 2500},    {"theme", -1, 500},     {"loopOnly", 0, 0},
      {"loopOnly", 1, 1000}, {"loopOnly", 3, 3000}, {"lostIntro", 2, 2000}, {"badIntro", 1, 1000},
      {"door", 4, 300},    {"se_none", 1, 0},     {"nosuch", 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(env_->getSoundLength(c.name, c.loops), c.ms) << c.name << " x" << c.loops;
}

// Each message gives its own text first, then the sound mode's folder and the files looked for
// and where (each search folder with its archives): the missing ones marked, or why found files
// did not play. A voice that does not play says so too.
TEST_F(SoundFilesTest, MessagesNameTheModeFolderAndTheFilesTried) {
  auto stageSound = [this](const char* name) {
    return [this, name] {
      StageCaller caller;
      EXPECT_TRUE(env_->playSound(&caller, name, 0, -1, -1, -1, false));
      env_->change(&caller, false, false, true);
      return caller.messages;
    };
  };
  auto trackCall = [this](int mode, int method, std::vector<ScriptArgs::Arg> args) {
    return [this, mode, method, args] {
      auto* track = new VNSoundTrack(engine_.get(), mode, "t");
      ScriptArgs call(args);
      track->invoke(&call, method);
      track->release();
      return call.messages;
    };
  };
  auto voice = [this](const char* file) {
    return [this, file] {
      LogCapture log;
      env_->setFile(file, -1, -1);
      env_->load();
      // The engine's log may open with its notice: the voice's line is the last one.
      const std::string text = log.text();
      const size_t end = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
      return Log{end == std::string::npos ? text : text.substr(end + 1)};
    };
  };
  using A = ScriptArgs;
  const std::string bgm = "sound mode 1, folder 'bgm': ";
  const struct {
    std::function<Log()> run;
    std::string message;
  } cases[] = {
      {stageSound("lostIntro"), "サウンド lostIntro(gone:theme_loop) が再生できません。 " + bgm +
                                    "tried bgm/gone.ogg (not found), bgm/theme_loop.ogg in " + everywhere()},
      {stageSound("se_none"), "サウンド se_none(se_none:) が再生できません。 sound mode 2, folder 'se': tried "
                              "se/se_none.ogg (not found) in " + everywhere()},
      {stageSound("se_bad"), "サウンド se_bad(se_bad:) が再生できません。 sound mode 2, folder 'se': found "
                             "se/se_bad.ogg in " + everywhere() + ", but it has nothing to play (an empty file, or "
                             "not Ogg Vorbis)"},
      {trackCall(1, VNSoundTrack::METHOD_PLAY, {A::s("gone")}),
       "音声ファイル gone を開くことができません。 " + bgm + "tried bgm/gone.ogg (not found) in " + everywhere()},
      {trackCall(1, VNSoundTrack::METHOD_PLAY, {A::s("bad_intro"), A::b(true)}),
       "音声ファイル bad_intro を開くことができません。 " + bgm + "found bgm/bad_intro.ogg in " + everywhere() +
           ", but it has nothing to play (an empty file, or not Ogg Vorbis)"},
      {trackCall(1, VNSoundTrack::METHOD_PLAY, {A::s("")}), "音声ファイル  を開くことができません。 " + bgm + "no file name"},
      {trackCall(1, VNSoundTrack::METHOD_PLAY_CHAIN, {A::s("theme_intro"), A::s("gone")}),
       "音声ファイル theme_intro:gone を開くことができません。 " + bgm +
           "tried bgm/theme_intro.ogg, bgm/gone.ogg (not found) in " + everywhere()},
      {trackCall(3, VNSoundTrack::METHOD_PLAY, {A::s("gone")}),
       "音声ファイル gone を開くことができません。 sound mode 3, no folder: tried gone.ogg (not found) in " + everywhere()},
      {voice("narrator000001"), "voice narrator000001: sound mode 9999, folder 'voice': tried voice/narrator000001.ogg "
                                "(not found) in " + everywhere() + "; the line goes on without it\r\n"},
      {voice("narrator000002"), "voice narrator000002: sound mode 9999, folder 'voice': found voice/narrator000002.ogg "
                                "in " + everywhere() + ", but it has nothing to play (an empty file, or not Ogg Vorbis)"
                                "; the line goes on without it\r\n"},
  };
  for (const auto& c : cases) {
    const Log got = c.run();
    EXPECT_EQ(got, Log{c.message});
  }
  // A voice that plays says nothing.
  writeToneOgg(game_, "voice", "narrator000003", 4410);
  EXPECT_EQ(voice("narrator000003")(), Log{""});
}

// A track on a file that cannot be played ends at once: the script that waits on it goes on, and
// a looping one does not loop silence.
TEST_F(SoundFilesTest, ASoundThatCannotPlayEndsAtOnce) {
  lua("t = engine.createObject('SoundTrack', 1, 't')\n"
      "fork(function() t.play('bad_intro'); t.wait(); once = 1; t.play('bad_intro', true); t.wait(); looped = 1 end)");
  tick(*engine_, 34);
  tick(*engine_, 34);
  EXPECT_EQ(scriptGlobal(*engine_, "once"), "1");
  EXPECT_EQ(scriptGlobal(*engine_, "looped"), "1");
  lua("t = nil; collectgarbage()");
}

// A loop that could not play is forgotten with it: switching its mode off and on again does not
// try the file once more.
TEST_F(SoundFilesTest, ALoopThatCannotPlayIsNotTriedAgainWhenItsModeComesBack) {
  LogCapture log;
  lua("t = engine.createObject('SoundTrack', 1, 't')\n"
      "t.play('bad_intro', true)");
  tick(*engine_, 34);
  ASSERT_NE(log.taken().find("bad_intro"), std::string::npos);
  lua("sound.setEnable(1, false); sound.setEnable(1, true)");
  tick(*engine_, 34);
  EXPECT_EQ(log.taken().find("bad_intro"), std::string::npos);
  lua("t = nil; collectgarbage()");
}

}  // namespace
