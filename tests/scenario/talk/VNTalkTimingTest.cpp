// The phrase timing of a talk's voice block on small tables: timing rows shared by weight, fixed
// start times splitting the voice, and what is left to the voice length.
#include "scenario/talk/VNTalk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/app/QelApp.h"
#include "platform/files/QelArchive.h"
#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/screen/QelScreen.h"
#include "presentation/VNPresentation.h"
#include "presentation/text/VNTextInfo.h"
#include "presentation/widget/VNMessageWindow.h"
#include "resources/VNResources.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/scene/VNScenePlayer.h"
#include "tests/scenario/sound/SoundGameFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

TalkVoiceBlock blockOf(std::vector<int> chars) {
  TalkVoiceBlock block;
  for (size_t i = 0; i < chars.size(); ++i) block.at(static_cast<int>(i)).chars = chars[i];
  return block;
}

TEST(TalkTimingTest, ATimingRowSharesItsDisplayTimeByWeight) {
  TalkVoiceBlock block = blockOf({3, 1});
  block.applyTiming({0, 1, -1, 800, 100});
  EXPECT_EQ(block.at(0).dispTime, 600);
  EXPECT_EQ(block.at(1).dispTime, 200);
  // A row past the phrases is ignored; a speed weighs the characters.
  TalkVoiceBlock other = blockOf({2, 2});
  other.applyTiming({0, 2, 10, 900, 100});
  EXPECT_EQ(other.at(0).startTime, -1);
  other.applyTiming({1, 1, 50, -1, 200});
  EXPECT_EQ(other.at(1).startTime, 50);
  EXPECT_EQ(other.at(1).weight(), 4);
  // Phrases without characters: the time becomes the last one's pause.
  TalkVoiceBlock empty = blockOf({0, 0});
  empty.applyTiming({0, 1, -1, 500, 100});
  EXPECT_EQ(empty.at(1).pause, 500);
}

TEST(TalkTimingTest, FixedStartTimesSplitTheVoiceIntoStretches) {
  // A 3000 ms voice with phrases fixed at 0 and 1000 ms: the phrases before the second share
  // 1000 ms by weight, the rest what remains of 3000.
  TalkVoiceBlock block = blockOf({1, 3, 2, 2});
  block.at(0).startTime = 0;
  block.at(2).startTime = 1000;
  block.distributeBlock();
  EXPECT_EQ(block.at(0).dispTime, 250);
  EXPECT_EQ(block.at(1).dispTime, 750);
  EXPECT_EQ(block.at(2).dispTime, 0);
  block.distributeRemaining(0, block.count(), 3000);
  EXPECT_EQ(block.at(2).dispTime, 1000);
  EXPECT_EQ(block.at(3).dispTime, 1000);
  // Nothing left: nothing changes.
  block.distributeRemaining(0, block.count(), 2000);
  EXPECT_EQ(block.at(3).dispTime, 1000);
}

}  // namespace
