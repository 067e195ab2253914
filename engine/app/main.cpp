#include "engine/app/VNMain.h"
#include "engine/object/VNTypeRegistry.h"
#include "presentation/VNPresentation.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/sound/VNSoundSystem.h"

int main(int argc, char** argv) {
  // Every layer's script types are registered before the first script runs.
  vnRegisterAllTypes();
  vnInstallPresentation();
  vnRegisterScenarioTypes();
  vnInstallSound();
  return qelWinMain(vnAppDescriptor(), argc, argv);
}
