// The screen back ends, in the order they are tried, and the choice made at module start.
//
// QEL_SCREEN names a back end; otherwise the first available one wins. The headless screen is
// always available, so a machine without a display still runs (and tests run on it).
#include "platform/app/QelBackEndChoice.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelScreen.h"
#if ENGINE_GTK
#include "platform/gtk/QelGtkScreen.h"
#endif

namespace {

const QelBackEndCandidate<const QelScreenEnv* const*> kScreens[] = {
#if ENGINE_GTK
    {"gtk", qelGtkScreenAvailable, &qelGtkScreenEnv},  // needs a display
#endif
    {"headless", qelHeadlessScreenAvailable, &qelHeadlessScreenEnv},  // always available
};

const QelScreenEnv* choose() { return *qelChooseBackEnd("QEL_SCREEN", "screen", kScreens, &qelHeadlessScreenEnv); }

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
