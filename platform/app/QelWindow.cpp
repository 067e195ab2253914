/*
 * Windows are zeroed heap records that hold a parent, a message procedure and user data. Sending a
 * message calls the procedure directly. The child test walks up the parent chain, so a window
 * counts as its own child.
 */
#include "platform/app/QelMsg.h"
#include "platform/util/QelMem.h"

QelWindow* qelWindowCreate(QelWindow* parent, QelWindowProc proc, void* userData) {
  auto* w = static_cast<QelWindow*>(qelMemAllocZero(sizeof(QelWindow)));
  if (!w) return nullptr;
  w->parent = parent;
  w->proc = proc;
  w->userData = userData;
  return w;
}

void qelWindowDestroy(QelWindow* window) { qelMemFree(window); }

intptr_t qelWindowSend(QelWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!window || !window->proc) return 0;
  return window->proc(window, message, wParam, lParam);
}

int qelWindowIsChild(const QelWindow* parent, const QelWindow* child) {
  for (const QelWindow* w = child; w; w = w->parent) {
    if (w == parent) return 1;
  }
  return 0;
}
