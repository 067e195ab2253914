// The voice of talking stage objects: numbered voice files found in the voice mode's folder or its
// archive, played on the voice mode of the null sound device, the play flag and the user switch,
// the waits for the voice on the virtual clock, and the voice silenced when its text is cleared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files/QelArchive.h"
#include "tests/scenario/stage/Talker.h"
#include "tests/scenario/sound/SoundGameFixture.h"

namespace {

class WaitingCaller : public ScriptArgs {
 public:
  explicit WaitingCaller(VNObject* thread) : ScriptArgs({}, thread) {}
  bool isSeeking() override { return seeking; }
  bool seeking = false;
};

class VoiceTest : public SoundGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    qelFileSystemRegister(&qelArchiveFileSystem, nullptr);
    writeModes();
    writeOgg("voice", "mika000013", 44100 / 2);  // 500 ms
    open();
    talker_ = new Talker(engine_.get(), nullptr);
    talker_->setName("mika");
  }
  void TearDown() override {
    talker_->release();
    SoundGame::TearDown();
  }
  Talker* talker_ = nullptr;
};

TEST(VoiceNumberTest, NumbersMakeFileNamesAndTheNameIsNeverAFormat) {
  CVoice v(nullptr);
  v.setNumber(5, -1, -1);
  EXPECT_EQ(v.file(), "") << "no name, no file names";
  v.setName("mika");
  v.setNumber(0, -1, -1);
  EXPECT_EQ(v.file(), "") << "no number yet to follow";
  v.setNumber(12, 150, 900);
  EXPECT_EQ(v.file(), "mika000012");
  EXPECT_EQ(v.fade(), 150);
  v.setNumber(0, -1, -1);
  EXPECT_EQ(v.file(), "mika000013");
  EXPECT_EQ(v.lastNumber(), 13);
  v.setNumber(1234567, -1, -1);
  EXPECT_EQ(v.file(), "mika1234567");
  v.setNumber(-1, 10, 300);
  EXPECT_EQ(v.file(), "");
  EXPECT_EQ(v.lastNumber(), -1);
  EXPECT_EQ(v.fade(), -1);
  EXPECT_EQ(v.getLength(), 300);

  // A base name from data with conversions in it is taken as it stands.
  v.setName("%s%n%d");
  v.setNumber(7, -1, -1);
  EXPECT_EQ(v.file(), "%s%n%d000007");
  v.setName(std::string(120, 'a').c_str());
  v.setNumber(1, -1, -1);
  EXPECT_EQ(v.file(), std::string(99, 'a'));

  CVoice copy(nullptr);
  copy.copyFileFormat(v);
  copy.setName(nullptr);
  copy.copyFileFormat(v);
  copy.setNumber(3, -1, -1);
  EXPECT_EQ(copy.file(), std::string(99, 'a'));
}

TEST_F(VoiceTest, AVoiceIsFoundByNumberAndPlaysOnTheVoiceMode) {
  talker_->setNumber(13, -1, -1);
  EXPECT_TRUE(talker_->willPlay());
  talker_->load();
  VNSoundTrack* track = talker_->track();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->mode(), CVoice::VOICE_MODE);
  ASSERT_TRUE(track->hasStream());
  EXPECT_FALSE(track->isPlaying()) << "loaded, not started";
  // The stream's own measure of its length: its 500 ms of samples.
  EXPECT_EQ(talker_->getLength(), track->getLength());
  EXPECT_EQ(talker_->getLength(), 500);
  tick(*engine_, 100);
  talker_->start();
  EXPECT_EQ(talker_->startTime(), engine_->clock());
  EXPECT_TRUE(track->isPlaying());
  EXPECT_GT(rms(pullMs(100), 0), 1000);

  talker_->stop();
  tick(*engine_, 16);
  EXPECT_FALSE(track->isPlaying());
  EXPECT_LT(rms(pullMs(50), 0), 1);
}

TEST_F(VoiceTest, VoicesComeFromTheVoiceArchiveToo) {
  const std::string cmd = "python3 '" + std::string(VN_SOURCE_DIR) + "/scripts/axrpack' '" + game_ + "voice'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::filesystem::remove_all(game_ + "voice");
  talker_->setNumber(13, -1, -1);
  talker_->load();
  ASSERT_TRUE(talker_->track()->hasStream());
  EXPECT_EQ(talker_->getLength(), 500) << "the length read from the archive member's last page";
  talker_->start();
  EXPECT_TRUE(talker_->track()->isPlaying());
  // A number without a file leaves the track without a stream, and start only records the time.
  talker_->setNumber(0, -1, 800);
  EXPECT_EQ(talker_->file(), "mika000014");
  talker_->load();
  EXPECT_FALSE(talker_->track()->hasStream());
  tick(*engine_, 40);
  talker_->start();
  EXPECT_EQ(talker_->startTime(), engine_->clock());
  EXPECT_EQ(talker_->getLength(), 800);
}

TEST_F(VoiceTest, ASilencedVoiceStillGivesItsLength) {
  const struct {
    const char* what;
    bool playFlag;
    bool modeEnabled;
    bool plays;
    bool opens;  // a disabled mode opens no stream, so the length stays unknown
  } cases[] = {
      {"on", true, true, true, true},
      {"the object's flag off", false, true, false, true},
      {"the voice mode disabled", true, false, false, false},
  };
  for (const auto& c : cases) {
    talker_->setPlayFlag(c.playFlag);
    sound()->setEnable(CVoice::VOICE_MODE, c.modeEnabled);
    talker_->setNumber(13, -1, -1);
    EXPECT_EQ(talker_->willPlay(), c.plays) << c.what;
    talker_->load();
    talker_->start();
    EXPECT_EQ(talker_->track()->isPlaying(), c.plays) << c.what;
    EXPECT_EQ(talker_->getLength() > 300, c.opens) << c.what;
    // Only a silenced start keeps the stream's length for the text to follow.
    talker_->track()->stopNow();
    EXPECT_EQ(talker_->getLength() > 300, c.opens && !c.plays) << c.what;
  }
}

TEST_F(VoiceTest, TheUserSwitchSetsThePlayFlagAndTheTuneReachesTheTrack) {
  engine_->setUserBoolean("voice_mika", false);
  talker_->reconfig();
  EXPECT_FALSE(talker_->playFlag());
  engine_->setUserBoolean("voice_mika", true);
  talker_->reconfig();
  EXPECT_TRUE(talker_->playFlag());

  talker_->setVolumeTune(50);
  talker_->setNumber(13, -1, -1);
  talker_->load();
  EXPECT_EQ(talker_->track()->tune(), 50);
  talker_->setVolumeTune(80);
  EXPECT_EQ(talker_->track()->tune(), 80);
  ScriptArgs args({ScriptArgs::i(30)});
  talker_->invoke(&args, VNTalkObject::METHOD_SET_VOLUME_TUNE);
  EXPECT_EQ(talker_->track()->tune(), 30);
}

TEST_F(VoiceTest, WaitsFollowTheTimeTheLengthOrTheTrack) {
  auto* thread = new EngineThread(engine_.get(), "talk");
  WaitingCaller caller(thread);
  talker_->setNumber(13, -1, -1);
  talker_->load();
  talker_->start();
  tick(*engine_, 100);

  caller.seeking = true;
  talker_->waitVoice(&caller, 300, 0);
  EXPECT_TRUE(thread->waits().empty()) << "a seeking caller does not wait";
  caller.seeking = false;

  // 300 ms after the start, 100 of which have gone.
  talker_->waitVoice(&caller, 300, 0);
  EXPECT_EQ(thread->waits().count(talker_->track()), 1u);
  talker_->releaseVoiceWaiters();
  EXPECT_TRUE(thread->waits().empty());
  // A time already over makes no wait.
  talker_->waitVoice(&caller, 80, 0);
  EXPECT_TRUE(thread->waits().empty());
  // Without a time the voice's length sets it.
  talker_->waitVoice(&caller, 0, 0);
  EXPECT_EQ(thread->waits().count(talker_->track()), 1u);
  talker_->releaseVoiceWaiters();
  talker_->waitVoiceTrack(&caller, 0, 0);
  EXPECT_TRUE(thread->waits().empty()) << "a track wait needs a timeout";
  talker_->waitVoiceTrack(&caller, 50, 0);
  EXPECT_EQ(thread->waits().count(talker_->track()), 1u);
  talker_->releaseVoiceWaiters();
  thread->release();
}

// Clearing the text silences the voice that speaks it, unless the player is seeking to a line.
TEST_F(VoiceTest, ClearingTheTextStopsTheVoice) {
  for (bool seeking : {false, true}) {
    SCOPED_TRACE(seeking ? "seeking" : "playing");
    talker_->setNumber(13, -1, -1);
    talker_->load();
    talker_->start();
    ASSERT_GT(rms(pullMs(50), 0), 1000);
    WaitingCaller caller(nullptr);
    caller.seeking = seeking;
    talker_->invoke(&caller, VNTalkObject::METHOD_TEXT_CLEAR);
    tick(*engine_, 16);
    EXPECT_EQ(talker_->track()->isPlaying(), seeking);
    EXPECT_EQ(rms(pullMs(50), 0) > 1000, seeking) << "a seeking player clears nothing";
  }
}

}  // namespace
