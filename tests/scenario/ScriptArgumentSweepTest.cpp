// The scenario's script types given arguments of the wrong kind, through the same sweep as the
// engine's and the presentation's: every method of every type registered, the real display in place.
#include <gtest/gtest.h>

#include "scenario/VNScenarioTypes.h"
#include "tests/common/ScriptMethodSweep.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

class ScenarioSweepTest : public DisplayFixture {};

TEST_F(ScenarioSweepTest, EveryMethodOfEveryTypeSurvivesWrongArguments) {
  VNSweepRegistryScope registry;
  vnRegisterAllTypes();
  vnInstallPresentation();
  vnRegisterScenarioTypes();
  VNSweepEngine engine(game_);
  VNScriptSweep sweep(engine, [&] { tick(engine); });
  sweep.addInstance({"Display", "display"});
  sweep.addInstance({"VNTextContext", "engine.createObject('TextLayer').getContext()"});
  const std::vector<std::string> failures = sweep.run();
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
  EXPECT_TRUE(sweep.skippedList().empty());
  ASSERT_TRUE(engine.runScript("after = 'ok';", nullptr, false));
  tick(engine);
  EXPECT_EQ(scriptGlobal(engine, "after"), "ok");
}

}  // namespace
