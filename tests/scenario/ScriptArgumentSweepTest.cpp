// The scenario's script types given arguments of the wrong kind, through the same sweep as the
// engine's and the presentation's. The presentation's types have their sweep in their own binary,
// so this one registers the engine's and the scenario's, over the engine tests' display.
#include <gtest/gtest.h>

#include "scenario/VNScenarioTypes.h"
#include "scenario/sound/VNSoundSystem.h"
#include "tests/common/ScriptMethodSweep.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

class ScenarioSweepTest : public EngineFixture {};

TEST_F(ScenarioSweepTest, EveryMethodOfEveryTypeSurvivesWrongArguments) {
  VNSweepRegistryScope registry;
  vnRegisterAllTypes();
  vnRegisterScenarioTypes();
  vnInstallSound();
  VNSweepEngine engine(game_);
  VNScriptSweep sweep(engine, [&] { tick(engine); });
  // Scripts reach the one sound system the engine made.
  sweep.addInstance({"SoundSystem", "sound"});
  vnExpectSweepClean(sweep, engine, [&] { tick(engine); });
}

}  // namespace
