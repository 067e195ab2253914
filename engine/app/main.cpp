#include "engine/app/VNMain.h"
#include "engine/object/VNTypeRegistry.h"
#include "scenario/VNScenarioTypes.h"

int main(int argc, char** argv) {
  // The scenario's types join the engine's before the first script runs.
  vnRegisterAllTypes();
  vnRegisterScenarioTypes();
  return qelWinMain(vnAppDescriptor(), argc, argv);
}
