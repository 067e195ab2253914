/*
 * Registers the scenario library's four script types with the engine's type registry by name:
 * "ScenePlayer" and "Environment" through RegistTypeFactory, "EnvLayer" and "Character" through
 * RegistTypeFactoryNoCreate.
 */
#include "scenario/VNScenarioTypes.h"

#include "engine/object/VNTypeRegistry.h"
#include "scenario/scene/VNScenePlayer.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"

void vnRegisterScenarioTypes() {
  vnRegisterTypeOnce<RegistTypeFactory<VNScenePlayer>>("ScenePlayer");
  vnRegisterTypeOnce<RegistTypeFactory<VNEnvironment>>("Environment");
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNEnvLayer>>("EnvLayer");
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNCharacter>>("Character");
}
