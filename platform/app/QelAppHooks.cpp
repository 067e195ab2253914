// PLACEHOLDER: the areas behind these modules land with their own work; until then each start
// succeeds and each stop does nothing. Each function moves to (or calls into) its area.
#include "platform/app/QelAppHooks.h"

#include "platform/screen/QelEvent.h"
#include "platform/screen/QelScreen.h"

int qelAppScreenModuleStart() { return qelScreenModuleStart(); }
void qelAppScreenModuleStop() { qelScreenModuleStop(); }
int qelAppSoundModuleStart() { return 0; }
void qelAppSoundModuleStop() {}
int qelAppEventModuleStart() { return qelEventModuleStart(); }
void qelAppEventModuleStop() { qelEventModuleStop(); }
int qelAppFontModuleStart() { return 0; }
void qelAppFontModuleStop() {}
