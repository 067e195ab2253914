// The event-hook list. A hook may remove itself (or others) while a dispatch walks the list, for
// instance a listener that unregisters when the close event ends its engine; the walk list keeps
// such a dispatch safe.
#include "platform/screen/QelEvent.h"

#include "platform/util/QelMem.h"
#include "platform/util/QelWalkList.h"

namespace {

QelWalkList<QelEventHook> gHooks;

}  // namespace

int qelEventAddHook(QelEventHookFn fn, uint32_t mask, void* user) {
  auto* h = static_cast<QelEventHook*>(qelMemAllocZero(sizeof(QelEventHook)));
  if (!h) return -1;
  h->fn = fn;
  h->mask = mask;
  h->user = user;
  gHooks.push(h);
  return 0;
}

int qelEventRemoveHook(QelEventHookFn fn) {
  return gHooks.removeIf([fn](QelEventHook* h) { return h->fn == fn; });
}

int qelEventDispatch(QelEvent* event) {
  if (!event) return 0;
  gHooks.walk([event](QelEventHook* h) {
    if ((h->mask & event->code) && h->fn) h->fn(event, h->user);
    return false;
  });
  return 0;
}

int qelEventModuleStart() {
  gHooks.clear();
  return 0;
}

void qelEventModuleStop() { gHooks.clear(); }
