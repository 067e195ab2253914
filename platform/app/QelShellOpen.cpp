/*
 * Passes open requests to the replaceable gsQelShellOpenEnv. It starts as the headless service,
 * which only logs the target and answers 0. Empty or null targets are refused before any service
 * is reached.
 */
#include "platform/app/QelShellOpen.h"

#include "platform/log/QelLog.h"

namespace {

int headlessOpen(QelWindow*, const char* target) {
  qelLogPrintf(2, "no desktop: %s not opened\n", target);
  return 0;
}

}  // namespace

const QelShellOpenEnv qelHeadlessShellOpenEnv = {"headless", headlessOpen};
const QelShellOpenEnv* gsQelShellOpenEnv = &qelHeadlessShellOpenEnv;

int qelShellOpen(QelWindow* owner, const char* target) {
  if (!target || !*target) {
    qelLogPrintf(2, "open: nothing to open\n");
    return 0;
  }
  return gsQelShellOpenEnv->open(owner, target);
}
