// The platform library's modules: ten records started in a fixed order before the application
// main runs, and stopped in the same order (not reversed) after it returns.
//
// The semantics are deliberately simple and must not be "improved": a module whose start fails is
// still in state 2 and is still stopped; dependencies are started first and their results ignored;
// state 1 ends dependency cycles; states never go back.
#pragma once
#include <cstddef>

struct QelModule {
  const char* name;
  int state;                              // 0 not started, 1 starting, 2 started
  int (*start)();                         // 0 = success, anything else = failure code
  void (*stop)();                         // called only in state 2
  QelModule* const* dependencies;         // null-terminated, or null
};

extern QelModule qelEnvModule;
extern QelModule qelFileModule;
extern QelModule qelScreenModule;
extern QelModule qelSoundModule;
extern QelModule qelPixmapModule;
extern QelModule qelEventModule;
extern QelModule qelBpixModule;
extern QelModule qelFontModule;
extern QelModule qelLogModule;
extern QelModule qelUtyCRC;

int qelModuleNoop();

int qelModuleStartAll();
int qelModuleStart(QelModule* module);
void qelModuleStopAll();
void qelModuleStop(QelModule* module);

// Replaces the module table (tests); null restores the library's own ten records.
void qelModuleUseTable(QelModule* const* table, size_t count);
