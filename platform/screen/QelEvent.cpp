// The event-hook list. A hook may remove itself (or others) while a dispatch walks the list, for
// instance a listener that unregisters when the close event ends its engine; removal during a
// walk only marks the hook dead, and the outermost walk frees the dead ones when it ends.
#include "platform/screen/QelEvent.h"

#include "platform/util/QelMem.h"

namespace {

QelEventHook* gHead = nullptr;
int gWalking = 0;       // nesting depth of dispatches in progress
bool gSweepPending = false;

void freeAll() {
  while (gHead) {
    QelEventHook* next = gHead->next;
    qelMemFree(gHead);
    gHead = next;
  }
}

void sweep() {
  for (QelEventHook** link = &gHead; *link;) {
    QelEventHook* h = *link;
    if (h->dead) {
      *link = h->next;
      qelMemFree(h);
    } else {
      link = &h->next;
    }
  }
  gSweepPending = false;
}

}  // namespace

int qelEventAddHook(QelEventHookFn fn, uint32_t mask, void* user) {
  auto* h = static_cast<QelEventHook*>(qelMemAllocZero(sizeof(QelEventHook)));
  if (!h) return -1;
  h->fn = fn;
  h->mask = mask;
  h->user = user;
  h->next = gHead;
  gHead = h;
  return 0;
}

int qelEventRemoveHook(QelEventHookFn fn) {
  int removed = 0;
  for (QelEventHook** link = &gHead; *link;) {
    QelEventHook* h = *link;
    if (!h->dead && h->fn == fn) {
      ++removed;
      if (gWalking > 0) {
        h->dead = true;
        gSweepPending = true;
      } else {
        *link = h->next;
        qelMemFree(h);
        continue;
      }
    }
    link = &h->next;
  }
  return removed;
}

int qelEventDispatch(QelEvent* event) {
  if (!event) return 0;
  ++gWalking;
  for (QelEventHook* h = gHead; h; h = h->next) {
    if (!h->dead && (h->mask & event->code) && h->fn) h->fn(event, h->user);
  }
  if (--gWalking == 0 && gSweepPending) sweep();
  return 0;
}

int qelEventModuleStart() {
  freeAll();
  return 0;
}

void qelEventModuleStop() { freeAll(); }
