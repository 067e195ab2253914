#include "app/VNAppRegistration.h"
#include "engine/app/VNMain.h"

int main(int argc, char** argv) {
  vnRegisterProgram();
  return qelWinMain(vnAppDescriptor(), argc, argv);
}
