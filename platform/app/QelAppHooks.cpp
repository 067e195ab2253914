// PLACEHOLDER: the sound device lands with its own work; until then its module start succeeds and
// its stop does nothing.
#include "platform/app/QelAppHooks.h"

#include "platform/font/QelFont.h"

int qelAppSoundModuleStart() { return 0; }
void qelAppSoundModuleStop() {}
int qelAppFontModuleStart() { return qelFontModuleStart(); }
void qelAppFontModuleStop() { qelFontModuleStop(); }
