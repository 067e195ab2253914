// PLACEHOLDER: the areas behind these modules land with their own work; until then each start
// succeeds and each stop does nothing. Each function moves to (or calls into) its area.
#include "platform/app/QelAppHooks.h"

#include "platform/log/QelLog.h"
#include "platform/screen/QelEvent.h"
#include "platform/screen/QelScreen.h"

int qelAppFileModuleStart() { return 0; }
void qelAppFileModuleStop() {}
int qelAppScreenModuleStart() { return qelScreenModuleStart(); }
void qelAppScreenModuleStop() { qelScreenModuleStop(); }
int qelAppSoundModuleStart() { return 0; }
void qelAppSoundModuleStop() {}
int qelAppEventModuleStart() { return qelEventModuleStart(); }
void qelAppEventModuleStop() { qelEventModuleStop(); }
int qelAppBpixModuleStart() { return 0; }
int qelAppFontModuleStart() { return 0; }
void qelAppFontModuleStop() {}
int qelAppLogModuleStart() { return qelLogModuleStart(); }
void qelAppLogModuleStop() { qelLogModuleStop(); }
int qelAppCrcModuleStart() { return 0; }
