// Talk lines on a headless game with sound: the phrase timing rules on small tables, then a scene
// of voiced talks played on the virtual clock: when each phrase reaches the window, when the voice
// starts, the click and auto waits at the end of a line, and read and unread lines under skipping.
#include "scenario/talk/VNTalk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/app/QelApp.h"
#include "platform/files/QelArchive.h"
#include "platform/files/QelPath.h"
#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/screen/QelScreen.h"
#include "presentation/VNPresentation.h"
#include "presentation/text/VNTextInfo.h"
#include "presentation/widget/VNMessageWindow.h"
#include "presentation/widget/VNTextWindow.h"
#include "engine/script/VNLua.h"
#include "resources/VNResources.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/scene/VNScenePlayer.h"
#include "tests/scenario/sound/SoundGameFixture.h"
#include "tests/scenario/scene/SceneDbFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

// Scene 1: line 0 a voiced talk of three phrases ("ab", "cde", "f") over a 600 ms voice with a
// fixed start time at 300 ms for the third; line 1 an unvoiced talk of 20 characters, whose voice
// row leaves its phrase range NULL (phrase 0 only); line 2 a talk in two voice blocks; line 3 a
// script that marks the end.
const char kScene[] =
    "INSERT INTO scene VALUES (1, 0, 'talks', NULL, NULL);\n"
    "INSERT INTO line VALUES (1, 0, 1, 1), (1, 1, 1, 2), (1, 2, 1, 3), (1, 3, 3, 'done = \"yes\";');\n"
    "INSERT INTO talk VALUES (1, 1, NULL, 'Mika', NULL, NULL, NULL), (1, 2, NULL, NULL, NULL, NULL, NULL),"
    "  (1, 3, NULL, NULL, NULL, NULL, NULL);\n"
    "INSERT INTO talkText VALUES (1, 1, 0, 'ab'), (1, 1, 1, 'cde'), (1, 1, 2, 'f'),"
    "  (1, 2, 0, 'abcdefghijklmnopqrst'), (1, 3, 0, 'one'), (1, 3, 1, 'two');\n"
    "INSERT INTO talkVoice VALUES (1, 1, 0, 0, 2, NULL, NULL, NULL, 'mika000001'),"
    "  (1, 2, 0, NULL, NULL, NULL, NULL, -1, NULL),"
    "  (1, 3, 0, 0, 0, NULL, NULL, NULL, 'mika000001'), (1, 3, 1, 1, 1, NULL, NULL, NULL, 'mika000001');\n"
    "INSERT INTO talkTime VALUES (1, 1, 0, 2, 2, 300, NULL, NULL);\n";

class TalkGameTest : public SoundGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    qelAppInit(vnResources());
    qelBpixModuleStart();
    qelFontModuleStart();
    qelScreenUseEnv(qelHeadlessScreenEnv);
    vnInstallPresentation();
    vnRegisterAllTypes();
    vnRegisterScenarioTypes();
    qelFileSystemRegister(&qelArchiveFileSystem, nullptr);
    writeModes();
    writeOgg("voice", "mika000001", 44100 * 6 / 10);  // 600 ms
    makeSceneDb(kScene);
  }
  void TearDown() override {
    retirePlayer();
    if (env_) env_->release();
    engine_.reset();
    qelFontModuleStop();
    qelScreenUseEnv(nullptr);
    qelAppInit(nullptr);
    SoundGame::TearDown();
  }
  void makeSceneDb(const std::string& sql) { makeSceneDbIn(dir_, game_, sql); }
  void play(int line, int waitPerChar = 10) {
    open();
    env_ = new TestEnvironment(engine_.get());
    window_ = new VNMessageWindow(engine_.get(), nullptr);
    window_->setWaitPerChar(waitPerChar);
    env_->setMessageWindow(window_);
    window_->release();  // the stage holds it
    engine_->settings().syncVoiceText = true;
    newPlayer(line);
  }
  // A player over the same stage, as a game makes one after a reset or a load.
  void newPlayer(int line, bool stopAtTarget = false) {
    retirePlayer();
    player_ = new VNScenePlayer(engine_.get(), std::make_unique<CScene>(engine_.get(), env_));
    player_->seekTo(1, line, stopAtTarget);
  }
  void retirePlayer() {
    if (!player_) return;
    // The line's talks leave the engine's running list before the stage and display go.
    player_->reset();
    tick(*engine_, 100);  // a frame: the display lets go of its update waiters
    player_->release();
    player_ = nullptr;
  }
  // The window's text, runs joined.
  std::string shown() const {
    std::string out;
    for (const VNTextInfo* run : window_->lines()) out += run->text;
    return out;
  }
  // Auto mode on, then 10 ms ticks while the player stays on line, at most 3 s: when the window
  // first showed the whole text and when the line was left.
  struct AutoLine {
    int written = -1;
    int left = 0;
  };
  AutoLine playInAutoMode(int line, const char* text) {
    engine_->setAutoMode(true);
    tick(*engine_, 0);
    AutoLine r;
    for (; r.left < 3000 && player_->lineNo() == line; r.left += 10) {
      tick(*engine_, 10);
      if (r.written < 0 && shown() == text) r.written = r.left + 10;
    }
    return r;
  }
  void click() {
    InputEvent e;
    e.type = KEY_PRESS;
    e.param = KEY_RETURN;
    engine_->display()->dispatchEvent(e);
  }

  TestEnvironment* env_ = nullptr;
  VNMessageWindow* window_ = nullptr;
  VNScenePlayer* player_ = nullptr;
};

TEST_F(TalkGameTest, AVoicedLineWritesItsPhrasesInStepWithTheVoiceAndWaitsForAClick) {
  play(0);
  tick(*engine_, 0);
  EXPECT_EQ(player_->lineNo(), 0);
  EXPECT_EQ(env_->file(), "mika000001");
  ASSERT_TRUE(env_->track());
  EXPECT_TRUE(env_->track()->hasStream());
  EXPECT_TRUE(env_->voiceAudible());
  EXPECT_TRUE(env_->playFlag());
  EXPECT_TRUE(env_->track()->isPlaying()) << "the voice starts with the line";
  EXPECT_EQ(env_->startTime(), engine_->clock());
  // The 300 ms before the fixed phrase go by weight: 120 ms for "ab", 180 ms for "cde", each
  // written over its own time; "f" waits for 300 ms after the voice start.
  EXPECT_EQ(shown(), "a");
  tick(*engine_, 100);
  EXPECT_EQ(shown(), "ab");
  tick(*engine_, 30);
  EXPECT_EQ(shown(), "abc");
  tick(*engine_, 160);
  EXPECT_EQ(shown(), "abcde");
  tick(*engine_, 20);
  EXPECT_EQ(shown(), "abcdef");
  // Then the line waits for a click, however long.
  for (int i = 0; i < 150; ++i) tick(*engine_, 34);
  EXPECT_EQ(player_->lineNo(), 0);
  EXPECT_TRUE(env_->track()->isPlaying());
  click();
  tick(*engine_, 0);
  tick(*engine_, 0);
  EXPECT_FALSE(env_->track()->isPlaying()) << "the click that clears the text ends the voice";
  EXPECT_EQ(player_->lineNo(), 1);
  EXPECT_EQ(player_->backlog(), (std::vector<SceneBacklogEntry>{{1, 0}, {1, 1}}));
  // The next line, without voice, waits for a click of its own.
  for (int i = 0; i < 50; ++i) tick(*engine_, 100);
  EXPECT_EQ(player_->lineNo(), 1);
  EXPECT_EQ(shown(), "abcdefghijklmnopqrst");
  click();
  tick(*engine_, 0);
  tick(*engine_, 0);
  EXPECT_EQ(player_->lineNo(), 2);
}

TEST_F(TalkGameTest, InAutoModeAnUnvoicedLineWaitsByItsLength) {
  play(1);
  const AutoLine r = playInAutoMode(1, "abcdefghijklmnopqrst");
  // The line a seek lands on starts with the first frame drawn (the fourth 10 ms tick); its
  // first character comes at once, then one each 10 ms.
  EXPECT_EQ(r.written, 40 + 190);
  // 20 characters x 10 ms + 1100 ms after the text, behind the frame that shows the cursor.
  EXPECT_EQ(player_->lineNo(), 2);
  EXPECT_GE(r.left - r.written, 1300);
  EXPECT_LE(r.left - r.written, 1300 + 40);
}

// A waitAdd that takes the auto wait below zero ends it as soon as the text is out: a negative
// timeout would mean no limit, and auto mode would wait for a click.
TEST_F(TalkGameTest, InAutoModeANegativeWaitAddEndsTheWaitAtOnce) {
  makeSceneDb(std::string(kScene) + "UPDATE talk SET waitAdd = -5000 WHERE talkId = 2;");
  play(1);
  const AutoLine r = playInAutoMode(1, "abcdefghijklmnopqrst");
  ASSERT_GE(r.written, 0);
  EXPECT_EQ(player_->lineNo(), 2);
  EXPECT_LE(r.left - r.written, 40);  // the frame that shows the cursor, no more
}

// In auto mode, when the player asks for it, a voiced line speaks without its window; the next
// line without voice brings the window back. Otherwise the window shows for every line.
TEST_F(TalkGameTest, InAutoModeTheWindowGivesWayToTheVoiceWhenThePlayerAsksForIt) {
  struct Case {
    bool autoMode, noWindowWithVoice, shownWithVoice;
  } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoMode << c.noWindowWithVoice);
    play(0);
    engine_->settings().noDispMsgWinWithVoice = c.noWindowWithVoice;
    engine_->setAutoMode(c.autoMode);
    EXPECT_EQ(engine_->autoMode(), c.autoMode);
    tick(*engine_, 0);
    ASSERT_EQ(player_->lineNo(), 0);
    EXPECT_EQ(window_->isShown(), c.shownWithVoice);
    tick(*engine_, 100);
    EXPECT_EQ(shown(), "ab") << "the text goes on in step with the voice";
    if (c.autoMode) {
      for (int i = 0; i < 100 && player_->lineNo() == 0; ++i) tick(*engine_, 34);
      ASSERT_EQ(player_->lineNo(), 1);
      tick(*engine_, 0);
      EXPECT_TRUE(window_->isShown());
      for (int i = 0; i < 100 && player_->lineNo() == 1; ++i) tick(*engine_, 34);
      ASSERT_EQ(player_->lineNo(), 2);
      tick(*engine_, 0);
      EXPECT_EQ(window_->isShown(), c.shownWithVoice) << "a shown window gives way to the next voice";
    }
    retirePlayer();
    env_->release();
    env_ = nullptr;
    engine_.reset();
  }
}

// A seek to line 2 plays lines 0 and 1 silently: no text, no voice. Line 2 has two voice blocks:
// the first block's text goes with the end of its voice, without a click, the second block's
// voice starts then, and only the last block waits for a click.
TEST_F(TalkGameTest, ASeekIsSilentAndATalkOfTwoVoiceBlocksWaitsOnlyAfterTheLast) {
  play(2);
  tick(*engine_, 0);
  EXPECT_EQ(player_->lineNo(), 2);
  EXPECT_EQ(shown(), "") << "the seek wrote nothing";
  EXPECT_TRUE(!env_->track() || !env_->track()->isPlaying()) << "and played no voice";
  int start = -1, firstVoice = -1, secondVoice = -1, secondText = -1;
  for (int t = 0; t < 3000; t += 10) {
    tick(*engine_, 10);
    const bool playing = env_->track() && env_->track()->isPlaying();
    if (start < 0 && shown() == "o") start = engine_->clock();
    if (firstVoice < 0 && playing) firstVoice = env_->startTime();
    if (secondText < 0 && shown() == "t") {
      secondText = engine_->clock();
      if (playing) secondVoice = env_->startTime();
    }
  }
  ASSERT_GE(start, 0);
  EXPECT_GE(firstVoice, start - 10) << "the voice starts with the block";
  EXPECT_LE(firstVoice, start);
  ASSERT_GE(secondText, 0) << "the first block's text went without a click";
  // It goes when its voice has had its length (the stream's, as its bit rate gives it).
  const int length = env_->getLength();
  ASSERT_GT(length, 100);
  EXPECT_GE(secondText - start, length);
  EXPECT_LE(secondText - start, length + 40);
  EXPECT_GE(secondVoice, secondText - 10) << "the second voice starts with its block";
  EXPECT_EQ(shown(), "two");
  EXPECT_EQ(player_->lineNo(), 2) << "the last block waits for a click";
  click();
  tick(*engine_, 0);
  tick(*engine_, 0);
  EXPECT_TRUE(player_->isEnded());
  EXPECT_EQ(scriptGlobal(*engine_, "done"), "yes");
}

// After three lines the backlog holds them; written into a text window, each talk shows its plate
// and its phrases under the entry's index, as far as the window's lines allow. Its voices play
// again on their own voice, and the menu's "replayVoice" script plays the current line's again.
TEST_F(TalkGameTest, TheBacklogWritesItsLinesAndPlaysTheirVoicesAgain) {
  play(0);
  for (int line = 0; line < 2; ++line) {
    for (int i = 0; i < 30; ++i) tick(*engine_, 34);
    ASSERT_EQ(player_->lineNo(), line);
    click();
    tick(*engine_, 0);
    tick(*engine_, 0);
  }
  for (int i = 0; i < 60; ++i) tick(*engine_, 34);
  ASSERT_EQ(player_->lineNo(), 2);
  EXPECT_EQ(player_->backlog(), (std::vector<SceneBacklogEntry>{{1, 0}, {1, 1}, {1, 2}}));

  VNScriptHost* scripts = engine_->scripting();
  scripts->setGlobalObject("player", player_);
  auto* log = new VNTextWindow(engine_.get(), nullptr);
  scripts->setGlobalObject("log", log);
  log->release();  // the global holds it
  ASSERT_TRUE(engine_->runScript("all = player.outputHistory(log, 0, 20); two = player.outputHistory(log, 1, 1);"
                                 "none = tostring(player.outputHistory(log, 3, 20))"
                                 " .. player.outputHistory(log, -1, 20) .. player.outputHistory(nil, 0, 20)\n",
                                 nullptr, false));
  tick(*engine_, 0);
  EXPECT_EQ(scriptGlobal(*engine_, "all"), "3");
  EXPECT_EQ(scriptGlobal(*engine_, "two"), "1") << "the entry that reaches the last line is the last";
  EXPECT_EQ(scriptGlobal(*engine_, "none"), "000");
  std::vector<std::pair<std::string, int>> runs;
  for (const VNTextInfo* run : log->lines()) runs.emplace_back(run->text, run->id);
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{{"【Mika】", 0},
                                                            {"abcdef", 0},
                                                            {"abcdefghijklmnopqrst", 1},
                                                            {"onetwo", 2},
                                                            {"abcdefghijklmnopqrst", 1}}));

  // Entry 0 was spoken by the stage's own voice: its voice plays on a voice of its own.
  const size_t before = sound()->tracks().size();
  ASSERT_TRUE(engine_->runScript("player.playHistoryVoice(0); player.playHistoryVoice(7)\n", nullptr, false));
  tick(*engine_, 0);
  int replays = 0;
  for (VNSoundTrack* track : sound()->tracks()) {
    const bool ours = track->fileName().find("mika000001") != std::string::npos;
    if (track != env_->track() && track->isPlaying() && ours) ++replays;
  }
  EXPECT_EQ(replays, 1);
  EXPECT_EQ(sound()->tracks().size(), before + 1);

  // The menu runs the script "replayVoice"; the game's script asks the player.
  for (int i = 0; i < 60; ++i) tick(*engine_, 34);
  const int started = env_->startTime();
  ASSERT_TRUE(engine_->runScript("function replayVoice() player.replayVoice() end\n", nullptr, false));
  tick(*engine_, 0);
  ASSERT_TRUE(engine_->runScript("replayVoice", nullptr, false));
  tick(*engine_, 0);
  EXPECT_GT(engine_->clock(), started + 2000);
  EXPECT_EQ(env_->startTime(), engine_->clock()) << "the current line's voice again";
  EXPECT_TRUE(env_->track()->isPlaying());
}

// Lines 0 and 1 were read by an earlier player (the read history in user.db); skip mode then
// runs over them without waiting and stops at line 2, unless the setting skips unread text too.
TEST_F(TalkGameTest, SkipModeRunsOverReadLinesAndStopsAtTheFirstUnreadOne) {
  struct Case {
    bool skipAllText;
    int stopsAt;  // -1: the story runs to its end
  } cases[] = {{false, 2}, {true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skipAllText);
    play(1);
    player_->seekTo(1, 1, true);
    for (int i = 0; i < 5 && !player_->isEnded(); ++i) tick(*engine_, 34);
    ASSERT_TRUE(player_->isEnded());
    EXPECT_TRUE(player_->readState().isReaded(1));
    engine_->settings().skipAllText = c.skipAllText;
    newPlayer(0);
    tick(*engine_, 0);
    ASSERT_EQ(player_->lineNo(), 0);
    EXPECT_TRUE(engine_->lineRead());
    engine_->setSkipMode(true);
    ASSERT_TRUE(engine_->skipMode());
    for (int i = 0; i < 10; ++i) tick(*engine_, 34);
    if (c.stopsAt < 0) {
      EXPECT_TRUE(player_->isEnded());
      EXPECT_EQ(scriptGlobal(*engine_, "done"), "yes");
    } else {
      EXPECT_EQ(player_->lineNo(), c.stopsAt);
      EXPECT_FALSE(engine_->skipMode()) << "an unread line ends skip mode";
      for (int i = 0; i < 50; ++i) tick(*engine_, 100);
      EXPECT_EQ(player_->lineNo(), c.stopsAt) << "and waits for a click";
      EXPECT_EQ(shown(), "two");
    }
    EXPECT_EQ(player_->backlog(), (std::vector<SceneBacklogEntry>{{1, 0}, {1, 1}, {1, 2}}));
    retirePlayer();
    engine_->userDb()->exec("delete from SceneReaded;");  // the next case starts unread
    env_->release();
    env_ = nullptr;
    engine_.reset();
  }
}

}  // namespace
