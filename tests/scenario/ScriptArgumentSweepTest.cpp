// The scenario's script types given arguments of the wrong kind, through the same sweep as the
// engine's and the presentation's. The presentation's types have their sweep in their own binary,
// so this one registers the engine's and the scenario's, over the engine tests' display.
#include <gtest/gtest.h>

#include "scenario/VNScenarioTypes.h"
#include "scenario/sound/VNSoundSystem.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"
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
  // Stage layers and characters come only from an environment: the sweep gets one of each.
  auto* stage = new VNEnvironment(&engine, nullptr);
  auto* envLayer = new VNEnvLayer(&engine, stage, "sweep", 0, 100, 1, 0, 0, 0, 0, 8, 200, false);
  auto* character = new VNCharacter(&engine, stage, "sweep", "sweep");
  engine.scripting()->setGlobalObject("sweepEnvLayer", envLayer);
  engine.scripting()->setGlobalObject("sweepCharacter", character);
  sweep.addInstance({"EnvLayer", "sweepEnvLayer"});
  sweep.addInstance({"Character", "sweepCharacter"});
  // Scripts reach the one sound system the engine made.
  sweep.addInstance({"SoundSystem", "sound"});
  vnExpectSweepClean(sweep, engine, [&] { tick(engine); });
  character->release();
  envLayer->release();
  stage->release();
}

}  // namespace
