/*
 * Module records, the default table of ten, and the walks over it. qelModuleStartAll starts
 * records in table order and stops at the first failure, returning its code; qelModuleStopAll
 * calls stop for every record that reached state 2, in the same order. Tests may swap in their own
 * table.
 */
#include "platform/app/QelModule.h"

#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelEvent.h"
#include "platform/screen/QelScreen.h"
#include "platform/sound/QelMixer.h"
#include "platform/util/QelCrc32.h"

int qelModuleNoop() { return 0; }

namespace {

void stopNothing() {}

// An empty null-terminated list: the pixmap record walks it and starts nothing.
QelModule* const kNoDependencies[] = {nullptr};

}  // namespace

QelModule qelEnvModule = {"qelEnvModule", 0, qelModuleNoop, stopNothing, nullptr};
QelModule qelFileModule = {"qelFileModule", 0, qelFileModuleStart, qelFileModuleStop, nullptr};
QelModule qelScreenModule = {"qelScreenModule", 0, qelScreenModuleStart, qelScreenModuleStop, nullptr};
QelModule qelSoundModule = {"qelSoundModule", 0, qelSoundModuleStart, qelSoundModuleStop, nullptr};
QelModule qelPixmapModule = {"qelPixmapModule", 0, qelModuleNoop, stopNothing, kNoDependencies};
QelModule qelEventModule = {"qelEventModule", 0, qelEventModuleStart, qelEventModuleStop, nullptr};
QelModule qelBpixModule = {"qelBpixModule", 0, qelBpixModuleStart, stopNothing, nullptr};
QelModule qelFontModule = {"qelFontModule", 0, qelFontModuleStart, qelFontModuleStop, nullptr};
QelModule qelLogModule = {"qelLogModule", 0, qelLogModuleStart, qelLogModuleStop, nullptr};
QelModule qelUtyCRC = {"qelUtyCRC", 0, qelCrc32ModuleStart, stopNothing, nullptr};

namespace {

QelModule* const kModules[] = {
    &qelEnvModule,   &qelFileModule, &qelScreenModule, &qelSoundModule, &qelPixmapModule,
    &qelEventModule, &qelBpixModule, &qelFontModule,   &qelLogModule,   &qelUtyCRC,
};

QelModule* const* gTable = kModules;
size_t gCount = sizeof kModules / sizeof kModules[0];

}  // namespace

void qelModuleUseTable(QelModule* const* table, size_t count) {
  // With a null table, count is ignored and the default ten come back.
  if (table) {
    gTable = table;
    gCount = count;
  } else {
    gTable = kModules;
    gCount = sizeof kModules / sizeof kModules[0];
  }
}

int qelModuleStart(QelModule* m) {
  // A record already started, or still starting when a dependency cycle returns to it, answers 0
  // as if its start succeeded.
  if (m->state != 0) return 0;
  m->state = 1;
  if (m->dependencies) {
    // Each dependency's result is dropped; only the record's own start decides what comes back.
    for (QelModule* const* dep = m->dependencies; *dep; ++dep) qelModuleStart(*dep);
  }
  int result = m->start();
  // State 2 is set even after a failed start, so its stop still runs.
  m->state = 2;
  return result;
}

int qelModuleStartAll() {
  for (size_t i = 0; i < gCount; ++i) {
    int result = qelModuleStart(gTable[i]);
    // If the screen record fails, the records after it stay in state 0, and qelModuleStopAll then
    // stops only env, file and screen.
    if (result != 0) return result;
  }
  return 0;
}

void qelModuleStop(QelModule* m) {
  // A record left in state 1 or 0 is skipped.
  if (m->state == 2) m->stop();
}

void qelModuleStopAll() {
  for (size_t i = 0; i < gCount; ++i) qelModuleStop(gTable[i]);
}
