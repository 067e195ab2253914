// The presentation's script types given arguments of the wrong kind, through the same sweep as
// the engine's: every method of every type registered with the display in place.
#include <gtest/gtest.h>

#include "tests/common/ScriptMethodSweep.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

class PresentationSweepTest : public DisplayFixture {};

TEST_F(PresentationSweepTest, EveryMethodOfEveryTypeSurvivesWrongArguments) {
  VNSweepRegistryScope registry;
  vnInstallPresentation();
  vnRegisterAllTypes();
  VNSweepEngine engine(game_);
  ASSERT_NE(vnDisplayOf(&engine), nullptr);
  VNScriptSweep sweep(engine, [&] { tick(engine); });
  // Scripts cannot create the display by name; they reach the one the engine made.
  sweep.addInstance({"Display", "display"});
  sweep.addInstance({"VNTextContext", "engine.createObject('TextLayer').getContext()"});
  vnExpectSweepClean(sweep, engine, [&] { tick(engine); });
}

}  // namespace
