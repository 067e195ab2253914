#include "scenario/VNScenarioTypes.h"

#include "engine/object/VNTypeRegistry.h"
#include "scenario/scene/VNScenePlayer.h"

void vnRegisterScenarioTypes() { vnRegisterTypeOnce<RegistTypeFactory<VNScenePlayer>>("ScenePlayer"); }
