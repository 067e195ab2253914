/*
 * Runs Timer objects from scripts on the engine clock, advancing it with tick and reading script
 * globals afterwards. A wait ends once the clock reaches the timer's base plus the timeout, or at
 * once if the clock is already past that point.
 */
#include "engine/event/VNTimer.h"

#include <gtest/gtest.h>

#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

class VNTimerTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    vnRegisterAllTypes();
    writeSystemDb("");  // a game folder with its system database
  }
};

TEST_F(VNTimerTest, WaitsRunToBasePlusTheTimeoutOnTheEngineClock) {
  VNEngine engine(game_);
  tick(engine, 250);
  ASSERT_TRUE(engine.runScript("t = engine.createObject('Timer'); t.setBase(); zero = t.getDiff()", nullptr, false));
  // Globals are read after a zero-ms tick, which leaves the clock where it was.
  tick(engine, 0);
  EXPECT_EQ(scriptGlobal(engine, "zero"), "0");
  tick(engine, 400);
  ASSERT_TRUE(engine.runScript("t.wait(); quick = t.getDiff()\n"
                               "t.wait(300); passed = t.getDiff()\n"  // already behind: at once
                               "t.wait(1000); done = t.getDiff()",
                               nullptr, false));
  tick(engine, 0);
  EXPECT_EQ(scriptGlobal(engine, "quick"), "400");
  EXPECT_EQ(scriptGlobal(engine, "passed"), "400");
  EXPECT_EQ(scriptGlobal(engine, "done"), "nil");
  // The base was 250, so wait(1000) ends at 1250; the clock is at 650 here, and 599 ms leave it 1
  // ms short.
  tick(engine, 599);
  EXPECT_EQ(scriptGlobal(engine, "done"), "nil");
  tick(engine, 1);
  EXPECT_EQ(scriptGlobal(engine, "done"), "1000");
}

TEST_F(VNTimerTest, AClickEndsAClickLevelWaitEarly) {
  VNEngine engine(game_);
  ASSERT_TRUE(engine.runScript("t = engine.createObject('Timer'); t.wait(5000, INTERRUPT_CLICK); at = t.getDiff()",
                               nullptr, false));
  tick(engine, 100);  // the timer is made in this tick, after the clock moved
  EXPECT_EQ(scriptGlobal(engine, "at"), "nil");
  engine.handleInput(InputEvent{MOUSE_PRESS, 0, MOUSE_LEFT, 0, 0, 0, {}});
  // The timer's base is set inside the earlier tick, so the click ends the wait with a diff of 20,
  // not 120.
  tick(engine, 20);
  EXPECT_EQ(scriptGlobal(engine, "at"), "20");
}

}  // namespace
