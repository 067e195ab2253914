/*
 * Checks how the engine builds its services: a display only comes from the registered factory,
 * with a logged notice when none is set, while sound creation gives a usable object even when its
 * factory returns null.
 */
#include "engine/core/VNEngineServices.h"

#include <gtest/gtest.h>

#include "tests/common/LogCapture.h"
#include "tests/engine/VNTestDisplay.h"

namespace {

TEST(VNEngineServices, TheDisplayComesOnlyFromItsFactoryAndSoundHasAStandIn) {
  vnSetDisplayFactory(nullptr);
  {
    LogCapture log;
    EXPECT_EQ(vnCreateDisplay(nullptr, 640, 480), nullptr);
    EXPECT_NE(log.text().find("no display"), std::string::npos);
  }
  vnSetDisplayFactory([](VNEngine*, int, int) -> VNEngineDisplay* { return nullptr; });
  EXPECT_EQ(vnCreateDisplay(nullptr, 640, 480), nullptr);
  vnSetDisplayFactory(vnTestDisplayFactory);
  VNEngineDisplay* display = vnCreateDisplay(nullptr, 640, 480);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->width(), 640);
  EXPECT_EQ(display->height(), 480);
  display->release();

  vnSetSoundFactory([](VNEngine*, int, int) -> VNEngineSound* { return nullptr; });
  VNEngineSound* sound = vnCreateSoundSystem(nullptr, 44100, 2);
  ASSERT_NE(sound, nullptr);
  sound->update(true, false);
  sound->release();
  // Cleared so later tests start with no sound factory set.
  vnSetSoundFactory(nullptr);
}

}  // namespace
