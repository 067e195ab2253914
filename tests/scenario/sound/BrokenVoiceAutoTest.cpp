// A self-playing story meets a voice file that cannot be played: garbage, an empty file, or one
// cut inside its headers. With auto mode on from the start, the line goes on as an unvoiced one
// would, and the log names the file; a whole voice file plays as before.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "scenario/stage/VNEnvironment.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/scene/SceneDbFixture.h"
#include "tests/scenario/scene/ScriptedStageGame.h"
#include "tests/scenario/sound/SoundGameFixture.h"

namespace {

// Line 0 a talk voiced by voice/line01.ogg, line 1 a script that marks the story's way past it.
const char kScene[] =
    "INSERT INTO scene VALUES (1, 0, 'voiced', NULL, NULL);\n"
    "INSERT INTO line VALUES (1, 0, 1, 1), (1, 1, 3, 'reached = \"after\";');\n"
    "INSERT INTO talk VALUES (1, 1, NULL, NULL, NULL, NULL, NULL);\n"
    "INSERT INTO talkText VALUES (1, 1, 0, 'ab');\n"
    "INSERT INTO talkVoice VALUES (1, 1, 0, 0, 0, NULL, NULL, NULL, 'line01');\n";

struct VoiceCase {
  const char* what;
  int bytes;       // of a 300 ms voice file, -1 for all of it; 0 with garbage for a file of 'x'
  bool garbage;
  bool heard;      // the voice plays
};

class BrokenVoiceAutoTest : public ScriptedStageGame, public testing::WithParamInterface<VoiceCase> {
 protected:
  void SetUp() override {
    ScriptedStageGame::SetUp();
    useTestSound();
  }
  void TearDown() override {
    ScriptedStageGame::TearDown();
    dropTestSound();
  }
};

TEST_P(BrokenVoiceAutoTest, AutoModeGoesPastTheLine) {
  const VoiceCase& c = GetParam();
  writeStageDb(std::string(kSoundModeTable) + "insert into soundMode values (9999, 'voice', 1, 2, 256, 'voice');");
  const std::string voice = game_ + "voice/line01.ogg";
  if (c.garbage) {
    std::filesystem::create_directories(game_ + "voice");
    std::ofstream(voice, std::ios::binary) << std::string(3000, 'x');
  } else {
    writeToneOgg(game_, "voice", "line01", 44100 * 3 / 10);
    if (c.bytes >= 0) std::filesystem::resize_file(voice, static_cast<uintmax_t>(c.bytes));
  }
  makeSceneDbIn(dir_, game_, kScene);
  startGame(kPlainStageStartUp);
  LogCapture log;
  // Auto mode is on before the line's talk starts.
  lua("player.start(1, 0, false); engine.setAutoMode(true)");
  ASSERT_TRUE(engine_->autoMode());
  bool heard = false;
  int ms = 0;
  for (; ms < 5000 && scriptGlobal(*engine_, "reached") != "after"; ms += 34) {
    frame();
    VNEnvironment* stage = global<VNEnvironment>("stage");
    heard = heard || (stage && stage->track() && stage->track()->isPlaying());
  }
  EXPECT_EQ(scriptGlobal(*engine_, "reached"), "after") << c.what << ": the story stops at the voiced line";
  EXPECT_EQ(heard, c.heard) << c.what;
  const std::string text = log.text();
  if (!c.heard) {
    EXPECT_NE(text.find("voice/line01.ogg"), std::string::npos) << c.what << ": " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Voices, BrokenVoiceAutoTest,
                         testing::Values(VoiceCase{"garbage", 0, true, false}, VoiceCase{"empty", 0, false, false},
                                         VoiceCase{"cut in its headers", 120, false, false},
                                         VoiceCase{"whole", -1, false, true}),
                         [](const testing::TestParamInfo<VoiceCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

}  // namespace
