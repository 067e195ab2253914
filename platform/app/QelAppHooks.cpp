// PLACEHOLDER: the fonts land with their own work; until then their module start succeeds and
// its stop does nothing.
#include "platform/app/QelAppHooks.h"

int qelAppFontModuleStart() { return 0; }
void qelAppFontModuleStop() {}
