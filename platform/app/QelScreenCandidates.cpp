// The screen back ends, in the order they are tried, and the choice made at module start.
//
// QEL_SCREEN names a back end; otherwise the first available one wins. The headless screen is
// always available, so a machine without a display still runs (and tests run on it).
#include <cstdlib>
#include <cstring>

#include "platform/headless/QelHeadlessScreen.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelScreen.h"
#if ENGINE_GTK
#include "platform/gtk/QelGtkScreen.h"
#endif

namespace {

struct QelScreenCandidate {
  const char* name;
  int (*available)();
  const QelScreenEnv* const* env;
};

const QelScreenCandidate kScreens[] = {
#if ENGINE_GTK
    {"gtk", qelGtkScreenAvailable, &qelGtkScreenEnv},  // needs a display
#endif
    {"headless", qelHeadlessScreenAvailable, &qelHeadlessScreenEnv},  // always available
};

const QelScreenEnv* choose() {
  const char* wanted = std::getenv("QEL_SCREEN");
  if (wanted && *wanted) {
    for (const QelScreenCandidate& c : kScreens) {
      if (std::strcmp(c.name, wanted) == 0) {
        if (c.available()) return *c.env;
        qelLogPrintf(0, "screen: %s is not available\n", wanted);
        break;
      }
    }
    if (std::strcmp(wanted, "headless") != 0) qelLogPrintf(0, "screen: no back end named %s\n", wanted);
  }
  for (const QelScreenCandidate& c : kScreens) {
    if (c.available()) return *c.env;
  }
  return qelHeadlessScreenEnv;
}

}  // namespace

const QelScreenEnv* gsQelScreenEnv = qelHeadlessScreenEnv;

void qelScreenUseEnv(const QelScreenEnv* env) { gsQelScreenEnv = env ? env : qelHeadlessScreenEnv; }

int qelScreenModuleStart() {
  gsQelScreenEnv = choose();
  qelLogPrintf(0, "screen: %s\n", gsQelScreenEnv->name);
  return gsQelScreenEnv->moduleStart ? gsQelScreenEnv->moduleStart() : 0;
}

void qelScreenModuleStop() {
  if (gsQelScreenEnv->moduleStop) gsQelScreenEnv->moduleStop();
}
