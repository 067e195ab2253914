// The screen back ends, in the order they are tried, and the choice made at module start.
//
// QEL_SCREEN names a back end; otherwise the first available one wins. The program adds the back
// ends it has (the GTK window, a module of its own); the headless screen is always the last candidate and always
// available, so a machine without a display still runs (and tests run on it), and a binary that
// links no window library has the headless screen alone.
#include <unistd.h>

#include "platform/app/QelBackEndChoice.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelScreen.h"

namespace {

QelBackEndTable<const QelScreenEnv*, 4> gScreens;

const QelScreenEnv* choose() {
  return qelChooseBackEnd<const QelScreenEnv*>(
      "QEL_SCREEN", "screen", gScreens.with({"headless", qelHeadlessScreenAvailable, qelHeadlessScreenEnv}),
      qelHeadlessScreenEnv);
}

}  // namespace

const QelScreenEnv* gsQelScreenEnv = qelHeadlessScreenEnv;

int qelScreenAddBackEnd(const char* name, int (*available)(), const QelScreenEnv* env) {
  return gScreens.add(name, available, env);
}

int qelScreenAddBackEndModule(const char* name, const char* file, const char* entry) {
  return gScreens.addModule(name, file, entry);
}

void qelScreenUseEnv(const QelScreenEnv* env) { gsQelScreenEnv = env ? env : qelHeadlessScreenEnv; }

int qelScreenIsHeadless() { return gsQelScreenEnv == qelHeadlessScreenEnv ? 1 : 0; }

int qelScreenModuleStart() {
  gsQelScreenEnv = choose();
  qelLogPrintf(0, "screen: %s\n", gsQelScreenEnv->name);
  return gsQelScreenEnv->moduleStart ? gsQelScreenEnv->moduleStart() : 0;
}

void qelScreenModuleStop() {
  if (gsQelScreenEnv->moduleStop) gsQelScreenEnv->moduleStop();
}

void qelScreenFrameShown() {
  static bool shown = false;
  if (shown) return;
  shown = true;
  const char* when = std::getenv("QEL_FIRST_FRAME");
  if (when && std::strcmp(when, "exit") == 0) {
    qelLogPrintf(0, "screen: first frame shown; QEL_FIRST_FRAME=exit ends the program\n");
    // At once, without stopping the modules: the measure is the time to the first frame.
    _exit(0);
  }
}
