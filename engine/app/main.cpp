#include "engine/app/VNMain.h"
#include "presentation/VNPresentation.h"

int main(int argc, char** argv) {
  vnInstallPresentation();
  return qelWinMain(vnAppDescriptor(), argc, argv);
}
