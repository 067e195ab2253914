// The stage's sounds and scene scripts by name: a Lua test game on the headless screen and the null
// sound device plays them through the Environment methods, and the request rules are checked on
// the entries themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/script/VNLua.h"
#include "scenario/scene/VNScenePlayer.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/sound/SoundGameFixture.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

constexpr const char* kThemeChain = "*chain:bgm/theme_intro<bgm/theme_loop>.ogg";
constexpr const char* kTownChain = "*chain:bgm/bgm_town<bgm/bgm_town>.ogg";
constexpr const char* kDoor = "se/se_door.ogg";

// Music plays one sound at a time (play mode 0), effects several (play mode 1).
const std::string kModes = std::string(kSoundModeTable) +
                           "insert into soundMode values (1, 'bgm', 0, 0, NULL, 'music');"
                           "insert into soundMode values (2, 'se', 2, 1, 256, 'effects');";

class SoundStage : public VNEnvironment {
 public:
  using VNEnvironment::VNEnvironment;
  const EnvSoundEntry* entry(const std::string& name) const {
    auto it = soundEntries_.find(name);
    return it == soundEntries_.end() ? nullptr : &it->second;
  }
  size_t entries() const { return soundEntries_.size(); }
};

// A calling thread that also keeps what it marks as shown.
class ShowingCaller : public StageCaller {
 public:
  using StageCaller::StageCaller;
  void markShown(int type, const char* name) override { shown.push_back(std::to_string(type) + ":" + name); }
  std::vector<std::string> shown;
};

class EnvironmentSoundTest : public EnvironmentFixture {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    useTestSound();
    writeToneOgg(game_, "bgm", "theme_intro", 44100 / 2);
    writeToneOgg(game_, "bgm", "theme_loop", 44100);
    writeToneOgg(game_, "bgm", "bgm_town", 44100 * 2);
    writeToneOgg(game_, "se", "se_door", 44100);
  }
  void TearDown() override {
    EnvironmentFixture::TearDown();
    dropTestSound();
  }
  void openGame() {
    writeStageDb(kModes);
    open();
  }
  SoundStage* openStage() { return makeEnvironment<SoundStage>(kModes); }

  QelMixer* mixer() const { return vnSoundSystemOf(engine_.get())->mixer(); }
  // The live track that opened that file, or null.
  VNSoundTrack* trackOf(const std::string& file) const {
    for (VNSoundTrack* t : vnSoundSystemOf(engine_.get())->tracks()) {
      if (t->fileName() == file) return t;
    }
    return nullptr;
  }
  // What the device is given in the next ms of engine ticks, the device kept in step with the
  // clock: interleaved stereo.
  std::vector<int16_t> run(int ms) {
    std::vector<int16_t> all;
    for (int done = 0; done < ms; done += 34) {
      clockMs_ += 34;
      while (pulledFrames_ * 1000 / 44100 < clockMs_) {
        const std::vector<int16_t> buffer = pullDeviceMs(mixer(), 1);
        all.insert(all.end(), buffer.begin(), buffer.end());
        pulledFrames_ += static_cast<int64_t>(buffer.size() / 2);
      }
      tick(*engine_, 34);
    }
    return all;
  }
  // The left channel's loudness over the next ms.
  double loudness(int ms) { return rmsOf(run(ms), 0); }
  std::string global(const char* name) { return scriptGlobal(*engine_, name); }
  // A call by script name, from a caller that may be seeking; what it marked as shown.
  std::vector<std::string> call(VNEnvironment* env, const char* method, std::vector<ScriptArgs::Arg> args, bool seeking = false,
                     VNObject* thread = nullptr) {
    ShowingCaller caller(std::move(args), thread);
    caller.seeking = seeking;
    const int id = env->methodIdOf(method);
    EXPECT_GE(id, 0) << method;
    if (id >= 0) env->invoke(&caller, id);
    return caller.shown;
  }
  void change(VNEnvironment* env) {
    StageCaller caller;
    env->change(&caller, false, false, true);
  }

 private:
  int64_t clockMs_ = 0;
  int64_t pulledFrames_ = 0;
};

using A = ScriptArgs;

TEST_F(EnvironmentSoundTest, ALuaSceneDrivesItsSoundsByName) {
  openGame();
  LogCapture log;
  lua("e = engine.createObject('Environment', 'narrator'); e.play('theme')");
  // A request waits for the change.
  EXPECT_EQ(trackOf(kThemeChain), nullptr);
  EXPECT_EQ(loudness(100), 0);
  lua("e.change()");
  VNSoundTrack* theme = trackOf(kThemeChain);
  ASSERT_NE(theme, nullptr);
  EXPECT_TRUE(theme->isLooping());
  EXPECT_GT(loudness(200), 1000);

  // Levels are pending until the change too; pan 0 leaves the right channel silent.
  lua("e.pan('theme', 0); e.fade('theme', 100); e.tempo('theme', 150)");
  EXPECT_EQ(theme->pan(), 128);
  lua("e.change()");
  EXPECT_EQ(theme->pan(), 0);
  EXPECT_EQ(theme->fade(), 100);
  EXPECT_EQ(theme->tempo(), 150);
  EXPECT_EQ(rmsOf(run(102), 1), 0);

  // Pause and restart at the change; "ALL" addresses every sound, other names only their own.
  lua("e.pause('ALL'); e.change()");
  EXPECT_FALSE(theme->isPlaying());
  EXPECT_EQ(loudness(102), 0);
  lua("e.restart('Theme'); e.change()");
  EXPECT_EQ(loudness(102), 0);
  lua("e['再開']('theme'); e.change()");
  EXPECT_GT(loudness(102), 500);

  // A second piece of music fades the first out over its own fade-in; effects play beside it.
  lua("e.play('bgm_town', 500); e.play('door'); e.change()");
  VNSoundTrack* town = trackOf(kTownChain);
  ASSERT_NE(town, nullptr);
  ASSERT_NE(trackOf(kDoor), nullptr);
  EXPECT_TRUE(theme->isFadingToStop());
  EXPECT_TRUE(town->isPlaying());
  run(700);
  EXPECT_FALSE(theme->isPlaying());
  EXPECT_TRUE(town->isPlaying());
  lua("e.change()");
  EXPECT_EQ(trackOf(kThemeChain), nullptr);

  // "all" in lower case fades every sound out over a second, without waiting.
  lua("e.play('door'); e.change(); e.stop('all', 1000, false); e.change()");
  EXPECT_GT(loudness(306), 100);
  run(748);
  EXPECT_EQ(loudness(102), 0);
  lua("e.change()");
  EXPECT_EQ(trackOf(kTownChain), nullptr);
  EXPECT_EQ(trackOf(kDoor), nullptr);

  // No such sound; a sound of a prefix whose file is missing fails at the change.
  lua("e.play('nosuch'); e.play('se_missing'); e.stop('nothing'); e.change()");
  const std::string messages = log.taken();
  EXPECT_NE(messages.find("指定された音声 nosuch を再生できません。"), std::string::npos) << messages;
  EXPECT_NE(messages.find("サウンド se_missing(se_missing:) が再生できません。"), std::string::npos) << messages;
  lua("e = nil; collectgarbage()");
}

// The calling thread waits for a sound to end, and for a stop's fade-out (wait is the default).
TEST_F(EnvironmentSoundTest, ScriptsWaitForSoundsAndTheirFadeOut) {
  openGame();
  lua("e = engine.createObject('Environment', 'narrator')\n"
      "e.play('door'); e.change(); e.waitSound('door'); heard = 1\n"
      "e.play('theme'); e.change(); e.stop('theme', 400); e.change(); stopped = 1");
  run(680);
  EXPECT_EQ(global("heard"), "nil");
  run(476);
  EXPECT_EQ(global("heard"), "1");
  EXPECT_EQ(global("stopped"), "nil");
  run(476);
  EXPECT_EQ(global("stopped"), "1");
  lua("e = nil; collectgarbage()");
}

// Lengths are the intro plus loops x the loop part; an unknown sound has none, and a file that
// does not open counts 0 instead of a negative length.
TEST_F(EnvironmentSoundTest, SoundLengthsAddTheLoopPart) {
  openGame();
  lua("e = engine.createObject('Environment', 'narrator')\n"
      "l0 = e.getSoundLength('theme'); l2 = e.getSoundLength('theme', 2); d = e.getSoundLength('door')\n"
      "x = e.getSoundLength('nosuch'); m = e.getSoundLength('se_missing')\n"
      "f1 = tostring(e.getSoundLoopFile('theme')); f2 = tostring(e.getSoundLoopFile('bgm_town'))");
  auto length = [&](int mode, const char* file) {
    auto* t = new VNSoundTrack(engine_.get(), mode, "probe");
    EXPECT_TRUE(t->play(nullptr, file, nullptr, false, 0, false));
    const int ms = t->getLength();
    t->release();
    return ms;
  };
  const int intro = length(1, "theme_intro");
  const int loop = length(1, "theme_loop");
  EXPECT_GT(intro, 0);
  EXPECT_GT(loop, 0);
  EXPECT_EQ(global("l0"), std::to_string(intro));
  EXPECT_EQ(global("l2"), std::to_string(intro + 2 * loop));
  EXPECT_EQ(global("d"), std::to_string(length(2, "se_door")));
  EXPECT_EQ(global("x"), "0");
  EXPECT_EQ(global("m"), "0");
  EXPECT_EQ(global("f1"), "true");
  EXPECT_EQ(global("f2"), "false");
  lua("e = nil; collectgarbage()");
}

struct InfoCase {
  const char* name;
  int mode;
  const char* intro;
  const char* loop;
  bool loops;
  bool titled;
};

// Exact names first (letter case counts), then prefixes without letter case, the name itself
// being the file; a name shorter than a prefix is no match.
TEST_F(EnvironmentSoundTest, NamesResolveExactlyThenByPrefix) {
  SoundStage* env = openStage();
  const InfoCase cases[] = {
      {"theme", 1, "theme_intro", "theme_loop", true, true},
      {"door", 2, "se_door", "", false, false},
      {"SE_Hit", 2, "SE_Hit", "", false, false},
      {"bgm_town", 1, "bgm_town", "", true, false},
      {"Theme", 0, "", "", false, false},
      {"bgm", 0, "", "", false, false},
      {"", 0, "", "", false, false},
  };
  for (const InfoCase& c : cases) {
    int mode = -1;
    std::string intro = "x", loop = "x";
    bool loops = true, titled = true;
    EXPECT_EQ(env->getSoundInfo(c.name, &mode, &intro, &loop, &loops, &titled), c.mode > 0) << c.name;
    EXPECT_EQ(mode, c.mode) << c.name;
    EXPECT_EQ(intro, c.intro) << c.name;
    EXPECT_EQ(loop, c.loop) << c.name;
    EXPECT_EQ(loops, c.loops) << c.name;
    EXPECT_EQ(titled, c.titled) << c.name;
  }
  // A titled sound is marked as heard when it is requested.
  EXPECT_EQ(call(env, "play", {A::s("theme")}), std::vector<std::string>{"1:theme"});
  EXPECT_TRUE(call(env, "play", {A::s("door")}).empty());
}

// Music that already loops goes on; playOnce starts it again without the loop; a request during a
// fade-out to its stop starts it again instead of letting the fade end it.
TEST_F(EnvironmentSoundTest, RequestsOfAPlayingSound) {
  SoundStage* env = openStage();
  call(env, "play", {A::s("theme")});
  change(env);
  VNSoundTrack* first = env->entry("theme")->track;
  ASSERT_NE(first, nullptr);
  // Held, so that a new track cannot be given the address of the one it replaces.
  first->addRef();
  const std::unique_ptr<VNObject, Release> holdFirst(first);
  call(env, "play", {A::s("theme"), A::i(0), A::i(120)});
  EXPECT_EQ(env->entry("theme")->state, EnvSoundEntry::PLAYING);
  change(env);
  EXPECT_EQ(env->entry("theme")->track, first);
  EXPECT_EQ(first->fade(), 120);

  call(env, "playOnce", {A::s("theme")});
  EXPECT_EQ(env->entry("theme")->state, EnvSoundEntry::START);
  change(env);
  VNSoundTrack* once = env->entry("theme")->track;
  EXPECT_NE(once, first);
  EXPECT_FALSE(once->isLooping());

  call(env, "play", {A::s("theme")});
  change(env);
  call(env, "stop", {A::s("theme"), A::i(1000), A::b(false)});
  change(env);
  ASSERT_EQ(env->entry("theme")->state, EnvSoundEntry::STOPPING);
  run(200);
  call(env, "play", {A::s("theme")});
  EXPECT_EQ(env->entry("theme")->state, EnvSoundEntry::START);
  change(env);
  VNSoundTrack* again = env->entry("theme")->track;
  EXPECT_FALSE(again->isFadingToStop());
  run(1200);
  EXPECT_TRUE(again->isPlaying());
  EXPECT_GT(loudness(100), 1000);
}

// While seeking only looping music is registered, a stop is immediate and nothing is waited for;
// requests of a change without caller wait for one with a caller; a reset stops everything there.
TEST_F(EnvironmentSoundTest, SeekingResetsAndChangesWithoutCaller) {
  SoundStage* env = openStage();
  auto* thread = new EngineThread(engine_.get(), "scene");
  thread->start();
  call(env, "play", {A::s("door")}, true);
  call(env, "playOnce", {A::s("theme")}, true);
  EXPECT_EQ(env->entries(), 0u);
  call(env, "play", {A::s("theme"), A::i(300)}, true);
  ASSERT_NE(env->entry("theme"), nullptr);
  env->change(nullptr, false, false, true);
  EXPECT_EQ(env->entry("theme")->track, nullptr);
  change(env);
  ASSERT_NE(env->entry("theme")->track, nullptr);
  call(env, "waitSound", {A::s("theme")}, true, thread);
  EXPECT_FALSE(thread->isWaiting());
  call(env, "stop", {A::s("THEME")}, false, thread);
  EXPECT_EQ(env->entry("theme")->state, EnvSoundEntry::PLAYING) << "a name addresses its entry exactly";
  call(env, "stop", {A::s("theme"), A::i(1000)}, true, thread);
  EXPECT_EQ(env->entry("theme")->fadeTime, 0);
  EXPECT_FALSE(env->entry("theme")->wait);
  change(env);
  EXPECT_EQ(env->entry("theme"), nullptr);
  EXPECT_FALSE(thread->isWaiting());

  call(env, "play", {A::s("theme")});
  call(env, "play", {A::s("door")});
  call(env, "createScript", {A::s("idle"), A::s("idle = 1;")});
  change(env);
  env->resetAll();
  env->change(nullptr, false, false, true);
  EXPECT_EQ(env->entries(), 2u);
  EXPECT_EQ(env->entry("door")->state, EnvSoundEntry::STOP);
  std::string names;
  env->getScriptNames(&names);
  EXPECT_EQ(names, "idle");
  change(env);
  EXPECT_EQ(env->entries(), 0u);
  env->getScriptNames(&names);
  EXPECT_EQ(names, "");
  // One never started goes with the stage.
  call(env, "createScript", {A::s("never"), A::s("never = 1;")});
  thread->stop();
  thread->release();
}

// Scene scripts start at the change with the arguments after the source, and are listed by name
// until a change removes them; waiting on one ends with it, and one that has ended or is to be
// removed is not waited on.
TEST_F(EnvironmentSoundTest, ScenesRunTheirScriptsByName) {
  openGame();
  lua("e = engine.createObject('Environment', 'narrator')\n"
      "e.createScript('sky', \"local colour, size = ...; sky = engine.createObject('Layer', 0, 0, size, size); "
      "sky.draw(colour, 255, true)\", 0x00FF00, 100)\n"
      "e.createScript('count', 'while true do beats = (beats or 0) + 1; e.waitTime(100) end')");
  tick(*engine_, 34);
  EXPECT_EQ(shown(50, 50), 0x000000u);
  EXPECT_EQ(global("beats"), "nil");
  lua("e.change()");
  tick(*engine_, 34);
  EXPECT_EQ(shown(50, 50), 0x00FF00u);
  EXPECT_EQ(shown(150, 50), 0x000000u);
  run(476);
  EXPECT_EQ(global("beats"), "6");

  // One to be removed is not waited on, though it still runs.
  lua("e.destroyScript('count'); e.waitScript('count'); n1 = e.getScriptNames(); e.change(); n2 = e.getScriptNames()");
  EXPECT_EQ(global("n1"), "count,sky");
  EXPECT_EQ(global("n2"), "sky");
  run(476);
  EXPECT_EQ(global("beats"), "6");

  lua("e.createScript('blink', 'e.waitTime(300); blinked = 1'); e.change(); e.waitScript('blink'); after = blinked\n"
      "e.waitScript('sky'); done = 1");
  run(204);
  EXPECT_EQ(global("after"), "nil");
  run(136);
  EXPECT_EQ(global("after"), "1");
  EXPECT_EQ(global("done"), "1");

  // A new script of a name stops the one it replaces at once.
  lua("e.createScript('tick', 'while true do ticks = (ticks or 0) + 1; e.waitTime(50) end'); e.change()\n"
      "e.createScript('tick', 'replaced = 1;'); e.change()");
  const std::string ticks = global("ticks");
  run(340);
  EXPECT_EQ(global("ticks"), ticks);
  EXPECT_EQ(global("replaced"), "1");
  lua("sky = nil; e = nil; collectgarbage()");
}

// waitTime holds the calling thread for its time in ms of engine ticks; a skipping caller does not
// wait at all.
TEST_F(EnvironmentSoundTest, WaitTimeHoldsTheCallerForItsTime) {
  openGame();
  lua("e = engine.createObject('Environment', 'narrator'); e.waitTime(200); w1 = 1; e['待ち'](); w2 = 1");
  run(170);
  EXPECT_EQ(global("w1"), "nil");
  run(34);
  EXPECT_EQ(global("w1"), "1");
  run(986);
  EXPECT_EQ(global("w2"), "nil");
  run(34);
  EXPECT_EQ(global("w2"), "1");

  ScriptArgs args({A::s("Environment"), A::s("narrator")});
  auto* env = new SoundStage(engine_.get(), &args);
  auto* thread = new EngineThread(engine_.get(), "scene");
  thread->start();
  ShowingCaller skipping({A::i(200)}, thread);
  skipping.skipping = true;
  env->invoke(&skipping, env->methodIdOf("waitTime"));
  EXPECT_FALSE(thread->isWaiting());
  thread->stop();
  thread->release();
  env->release();
  lua("e = nil; collectgarbage()");
}

// Method code as the hex of a blob: items of bytes, big-endian words and NUL-ended texts.
struct Blob {
  std::string hex;
  Blob& byte(int b) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[(b >> 4) & 15];
    hex += digits[b & 15];
    return *this;
  }
  Blob& word(int w) {
    for (int shift = 24; shift >= 0; shift -= 8) byte((w >> shift) & 0xFF);
    return *this;
  }
  Blob& text(const std::string& t) {
    byte(3);
    for (unsigned char c : t) byte(c);
    return byte(0);
  }
  Blob& integer(int v) { return byte(2).word(v); }
};

// A scene plays its sounds and runs its scripts by name: its method-code lines select the stage
// (the empty name), name a sound that is no method, and call the Japanese methods.
TEST_F(EnvironmentSoundTest, AScenePlaysItsSoundsAndScriptsByName) {
  Blob start;
  start.byte(0x40).word(0);
  start.byte(0x81).word(-1).text("theme");
  start.byte(0x84).word(1).text("sky").text(
      "local colour, size = ...; sky = engine.createObject('Layer', 0, 0, size, size); sky.draw(colour, 255, true)");
  start.integer(0x00FF00).integer(100);
  start.byte(0x20);
  Blob end;
  end.byte(0x40).word(0);
  end.byte(0x82).word(2).text("all").integer(300);
  end.byte(0x81).word(3).text("sky");
  end.byte(0x20);
  const std::string sql = "INSERT INTO AtomTable VALUES (1, 'スクリプト'), (2, '停止'), (3, 'スクリプト削除');\n"
                          "INSERT INTO scene VALUES (1, 0, 'stage', NULL, NULL);\n"
                          "INSERT INTO line VALUES (1, 0, 2, X'" + start.hex + "'), (1, 1, 4, 'engine.wait(1000);'),"
                          "  (1, 2, 2, X'" + end.hex + "'), (1, 3, 4, 'engine.wait(1000);');\n";
  const std::string source = (dir_ / "scene.sql").string();
  std::ofstream(source, std::ios::binary) << sql;
  const std::string command =
      "'" + std::string(VN_SOURCE_DIR) + "/scripts/make-scene-db' '" + game_ + "scene.db' '" + source + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  SoundStage* env = openStage();
  auto* player = new VNScenePlayer(engine_.get(), std::make_unique<CScene>(engine_.get(), env));
  LogCapture log;
  player->seekTo(1, 0, false);
  run(68);
  EXPECT_EQ(player->lineNo(), 1);
  ASSERT_NE(trackOf(kThemeChain), nullptr);
  EXPECT_TRUE(player->readState().isShown(1, "theme")) << "a titled sound is recorded as heard";
  const double loud = loudness(204);
  EXPECT_GT(loud, 1000);
  EXPECT_EQ(shown(50, 50), 0x00FF00u);
  EXPECT_EQ(shown(150, 50), 0x000000u);
  std::string names;
  env->getScriptNames(&names);
  EXPECT_EQ(names, "sky");

  // The stop waits for its fade-out (wait is the default), then the next line runs.
  run(782);
  EXPECT_EQ(player->lineNo(), 2);
  run(204);
  EXPECT_EQ(player->lineNo(), 2);
  EXPECT_LT(loudness(68), loud / 2);
  run(68);
  EXPECT_EQ(loudness(102), 0);
  EXPECT_EQ(player->lineNo(), 3);
  env->getScriptNames(&names);
  EXPECT_EQ(names, "");
  EXPECT_EQ(log.text().find("不明なメソッド"), std::string::npos) << log.text();
  player->stop();
  player->release();
  lua("sky = nil; collectgarbage()");
}

}  // namespace
