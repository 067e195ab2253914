// PLACEHOLDER: the areas behind these modules land with their own work; until then each start
// succeeds and each stop does nothing. Each function moves to (or calls into) its area.
#include "platform/app/QelAppHooks.h"

#include "platform/log/QelLog.h"

int qelAppFileModuleStart() { return 0; }
void qelAppFileModuleStop() {}
int qelAppScreenModuleStart() { return 0; }
void qelAppScreenModuleStop() {}
int qelAppSoundModuleStart() { return 0; }
void qelAppSoundModuleStop() {}
int qelAppEventModuleStart() { return 0; }
void qelAppEventModuleStop() {}
int qelAppBpixModuleStart() { return 0; }
int qelAppFontModuleStart() { return 0; }
void qelAppFontModuleStop() {}
int qelAppLogModuleStart() { return qelLogModuleStart(); }
void qelAppLogModuleStop() { qelLogModuleStop(); }
int qelAppCrcModuleStart() { return 0; }
