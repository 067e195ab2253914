// Application core: the run sequence, accelerator and message-hook lists, the message queue and
// dispatch, the modifier-key state and the character-string table.
//
// Both lists are walked by dispatch without a lock, on the thread that dispatches. A hook or a
// command may remove nodes (even itself) during that walk, for example a browser window that
// closes itself from its key hook; QelWalkList keeps such walks safe.
#include "platform/app/QelApp.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>

#include "platform/app/QelClock.h"
#include "platform/app/QelModule.h"
#include "platform/files/QelPath.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"
#include "platform/util/QelWalkList.h"

struct QelMessageHook {
  QelMessageHook* next;
  uint32_t tag;  // kHookTag while the node is live
  QelMessageHookFn fn;
  void* user;
  bool dead;
};

namespace {

constexpr uint32_t kHookTag = 'Q' | ('D' << 8) | ('H' << 16) | (uint32_t{'K'} << 24);

struct AccelNode {
  AccelNode* next;
  const QelAccelTable* table;
  QelWindow* window;
  bool dead;
};

QelInstance gInstance = nullptr;
const QelAppDescriptor* gApp = nullptr;
QelWalkList<AccelNode> gAccelerators;
QelWalkList<QelMessageHook> gHooks;

std::mutex gQueueLock;
std::deque<QelMsg> gQueue;

bool gKeyDown[256];

void trackKeys(const QelMsg* msg) {
  unsigned vk = msg->wParam & 0xFF;
  switch (msg->message) {
    case QEL_WM_KEYDOWN:
    case QEL_WM_SYSKEYDOWN:
      gKeyDown[vk] = true;
      break;
    case QEL_WM_KEYUP:
    case QEL_WM_SYSKEYUP:
      gKeyDown[vk] = false;
      break;
    default:
      break;
  }
}

// A key-down that matches an entry (key and the exact Shift, Control and Alt state) is consumed.
// Its command goes to the window unless the window reports the command's menu item greyed; the
// key-up is never consumed, so scripts still see it.
int translateAccelerator(QelWindow* window, const QelAccelTable* table, const QelMsg* msg) {
  if (msg->message != QEL_WM_KEYDOWN && msg->message != QEL_WM_SYSKEYDOWN) return 0;
  unsigned vk = msg->wParam & 0xFFFF;
  bool shift = gKeyDown[QEL_VK_SHIFT];
  bool control = gKeyDown[QEL_VK_CONTROL];
  bool alt = (msg->lParam & kQelKeyAltBit) != 0;
  for (size_t i = 0; i < table->count; ++i) {
    const QelAccelEntry& e = table->entries[i];
    if (!(e.flags & QEL_ACCEL_VIRTKEY) || e.key != vk) continue;
    if (shift != ((e.flags & QEL_ACCEL_SHIFT) != 0) || control != ((e.flags & QEL_ACCEL_CONTROL) != 0) ||
        alt != ((e.flags & QEL_ACCEL_ALT) != 0)) {
      continue;
    }
    if (!window->commandEnabled || window->commandEnabled(window, e.command)) {
      qelWindowSend(window, QEL_WM_COMMAND, qelMakeWParam(e.command, 1), 0);
    }
    return 1;
  }
  return 0;
}

void pumpNothing() {}

// Without a native event loop the wait is a poll on an eventfd that every wake writes. It stays
// readable until a wait has seen it, so a wake from just before the wait is never lost; a wake
// the loop did not need costs one extra pass.
int wakeFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

// A quit signal ends the wait too; the main loop then reads which one came.
void waitOnWakeFd(int timeoutMs) {
  pollfd p[2] = {{wakeFd(), POLLIN, 0}, {qelAppQuitSignalFd(), POLLIN, 0}};
  if (p[0].fd < 0) {
    // No eventfd: the loop falls back to short sleeps, as if nothing ever said when it is due.
    qelClockSleep(1);
    return;
  }
  if (poll(p, 2, timeoutMs) > 0) {
    if (p[0].revents & POLLIN) {
      uint64_t count;
      while (read(p[0].fd, &count, sizeof count) < 0 && errno == EINTR) {
      }
    }
    if (p[1].revents & POLLIN) qelAppDrainQuitSignalFd();
  }
}

void wakeWakeFd() {
  const uint64_t one = 1;
  if (wakeFd() >= 0) {
    while (write(wakeFd(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

const QelPumpEnv kNullPump = {"none", pumpNothing, waitOnWakeFd, wakeWakeFd};

}  // namespace

const QelPumpEnv* gsQelPumpEnv = &kNullPump;

int qelAppInit(QelInstance instance) {
  gInstance = instance;
  return qelPathInitModuleDir(const_cast<QelResourceSet*>(instance));
}
QelInstance qelAppGetInstance() { return gInstance; }
const QelAppDescriptor* qelAppGetDescriptor() { return gApp; }
void qelAppSetDescriptor(const QelAppDescriptor* app) { gApp = app; }

int qelAppRun() {
  int result = qelModuleStartAll();
  if (result == 0 && gApp && gApp->main) result = gApp->main();
  qelModuleStopAll();
  return result;
}

void qelAppSetAccelerators(QelWindow* window, const char* name) {
  if (!window) return;
  if (!name) {
    gAccelerators.removeIf([window](AccelNode* n) { return n->window == window; });
    return;
  }
  char buf[256];
  size_t len = strnlen(name, sizeof buf - 1);
  std::memcpy(buf, name, len);
  buf[len] = '\0';
  const QelAccelTable* table = qelResourceFindAccelerators(gInstance, buf);
  if (!table) return;
  auto* node = static_cast<AccelNode*>(qelMemAllocZero(sizeof(AccelNode)));
  if (!node) return;
  node->table = table;
  node->window = window;
  gAccelerators.push(node);
}

QelMessageHook* qelAppAddMessageHook(QelMessageHookFn fn, void* user) {
  if (!fn) return nullptr;
  auto* h = static_cast<QelMessageHook*>(qelMemAllocZero(sizeof(QelMessageHook)));
  if (!h) return nullptr;
  h->tag = kHookTag;
  h->fn = fn;
  h->user = user;
  gHooks.push(h);
  return h;
}

int qelAppRemoveMessageHook(QelMessageHook* handle) {
  if (!handle) return -1;
  // The handle is looked up by address before its tag is read, so a stale or foreign handle is
  // never dereferenced.
  int removed = gHooks.removeIf([handle](QelMessageHook* h) { return h == handle && h->tag == kHookTag; });
  return removed ? 0 : -1;
}

void qelAppDispatchMessage(QelMsg* msg) {
  if (!msg) return;
  trackKeys(msg);
  bool translated = gAccelerators.walk([msg](AccelNode* n) {
    return (n->window == msg->window || qelWindowIsChild(n->window, msg->window)) &&
           translateAccelerator(n->window, n->table, msg);
  });
  if (translated) return;
  // Character messages are not made: nothing in the program reads them.
  if (gHooks.walk([msg](QelMessageHook* h) { return h->fn(msg, h->user) != 0; })) return;
  qelWindowSend(msg->window, msg->message, msg->wParam, msg->lParam);
}

int qelAppPostMessage(QelWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  {
    std::lock_guard<std::mutex> g(gQueueLock);
    gQueue.push_back(QelMsg{window, message, wParam, lParam});
  }
  qelAppWake();
  return 0;
}

int qelAppPeekMessage(QelMsg* out) {
  std::lock_guard<std::mutex> g(gQueueLock);
  if (gQueue.empty()) return 0;
  *out = gQueue.front();
  gQueue.pop_front();
  return 1;
}

void qelAppDiscardMessages(const QelWindow* window) {
  std::lock_guard<std::mutex> g(gQueueLock);
  std::erase_if(gQueue, [window](const QelMsg& m) { return m.window == window; });
}

void qelAppPumpMessages() { gsQelPumpEnv->pump(); }

void qelAppWaitMessages(int timeoutMs) {
  if (qelClockIsVirtual()) return;
  {
    std::lock_guard<std::mutex> g(gQueueLock);
    if (!gQueue.empty()) return;
  }
  // A message posted from here on wakes the wait below.
  (gsQelPumpEnv->wait ? gsQelPumpEnv->wait : waitOnWakeFd)(timeoutMs);
}

void qelAppWake() { (gsQelPumpEnv->wake ? gsQelPumpEnv->wake : wakeWakeFd)(); }

int qelAppIsModifierDown(int which) {
  if (which == 0) return gKeyDown[QEL_VK_SHIFT] ? 1 : 0;
  if (which == 1) return gKeyDown[QEL_VK_CONTROL] ? 1 : 0;
  return 0;
}

void qelAppSetKeyState(unsigned virtualKey, bool down) { gKeyDown[virtualKey & 0xFF] = down; }

namespace {

char* textCopy(char* dst, const char* src, size_t n) { return std::strncpy(dst, src, n); }

// Copies whole characters only; the terminator is copied when it fits, as strncpy would.
char* textCopyNoSplit(char* dst, const char* src, size_t n) {
  std::string_view s(src);
  size_t len = qelCp932CutLength(s, n);
  std::memcpy(dst, src, len);
  if (len < n) dst[len] = '\0';
  return dst;
}

size_t textSize(const char* text) { return std::strlen(text) + 1; }

size_t utf16Length(const char16_t* src) {
  size_t n = 0;
  while (src[n]) ++n;
  return n;
}

// Unlike the conversion it stands in for, a buffer that is too small still ends terminated, cut
// at a character boundary; the result is then 0 (failure) as before.
int textFromUtf16(char* dst, const char16_t* src, size_t n) {
  if (!dst || n == 0) return 0;
  std::string s = qelUtf16ToCp932(std::u16string_view(src, utf16Length(src)));
  if (s.size() + 1 <= n) {
    std::memcpy(dst, s.data(), s.size() + 1);
    return static_cast<int>(s.size() + 1);
  }
  size_t len = qelCp932CutLength(s, n - 1);
  std::memcpy(dst, s.data(), len);
  dst[len] = '\0';
  return 0;
}

size_t textUtf16Size(const char16_t* src) {
  return qelUtf16ToCp932(std::u16string_view(src, utf16Length(src))).size() + 1;
}

}  // namespace

const QelTextOps qelTextOps = {textCopy, textCopyNoSplit, textFromUtf16, textSize, textSize, textUtf16Size};
