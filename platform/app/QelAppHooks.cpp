// PLACEHOLDER: the sound device and the fonts land with their own work; until then their module
// starts succeed and their stops do nothing.
#include "platform/app/QelAppHooks.h"

int qelAppSoundModuleStart() { return 0; }
void qelAppSoundModuleStop() {}
int qelAppFontModuleStart() { return 0; }
void qelAppFontModuleStop() {}
