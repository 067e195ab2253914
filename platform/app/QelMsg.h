// Window handles and window messages of the platform library.
//
// The engine was built around a message-driven window system: the main loop takes messages from a
// queue and dispatches them through accelerators and hooks to a window procedure. We keep that model
// with records of our own. A back end (GTK, headless) turns its native events into QelMsg records
// and posts them; sent messages (size, close, commands) call the window procedure directly.
#pragma once
#include <cstdint>

struct QelWindow;

// Returns the message's result; the meaning depends on the message, as for any window procedure.
using QelWindowProc = intptr_t (*)(QelWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct QelWindow {
  QelWindow* parent;      // owner in the child relation used by accelerator matching; null for top level
  QelWindowProc proc;     // the window procedure
  void* userData;         // owned by whoever created the window
  void* native;           // the back end's native window, or null
  // Asked before an accelerator sends its command: 0 when the command's menu item is greyed.
  // Null means every command is enabled.
  int (*commandEnabled)(QelWindow* window, unsigned commandId);
};

struct QelMsg {
  QelWindow* window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Message numbers keep the values the engine's data and code were written against.
enum : uint32_t {
  QEL_WM_CREATE = 0x0001,
  QEL_WM_DESTROY = 0x0002,
  QEL_WM_MOVE = 0x0003,
  QEL_WM_SIZE = 0x0005,
  QEL_WM_SETFOCUS = 0x0007,
  QEL_WM_KILLFOCUS = 0x0008,
  QEL_WM_PAINT = 0x000F,
  QEL_WM_CLOSE = 0x0010,
  QEL_WM_QUIT = 0x0012,
  QEL_WM_KEYDOWN = 0x0100,
  QEL_WM_KEYUP = 0x0101,
  QEL_WM_CHAR = 0x0102,
  QEL_WM_SYSKEYDOWN = 0x0104,
  QEL_WM_SYSKEYUP = 0x0105,
  QEL_WM_COMMAND = 0x0111,
  QEL_WM_SYSCOMMAND = 0x0112,
  QEL_WM_MOUSEMOVE = 0x0200,
  QEL_WM_LBUTTONDOWN = 0x0201,
  QEL_WM_LBUTTONUP = 0x0202,
  QEL_WM_RBUTTONDOWN = 0x0204,
  QEL_WM_RBUTTONUP = 0x0205,
  QEL_WM_MOUSEWHEEL = 0x020A,
  QEL_WM_DROPFILES = 0x0233,
};

// Key-message lParam bits: 29 is the Alt (context) flag, 30 the previous key state (repeat).
constexpr intptr_t kQelKeyAltBit = intptr_t{1} << 29;
constexpr intptr_t kQelKeyRepeatBit = intptr_t{1} << 30;

// Virtual-key codes used by the library itself.
enum : unsigned {
  QEL_VK_RETURN = 0x0D,
  QEL_VK_SHIFT = 0x10,
  QEL_VK_CONTROL = 0x11,
  QEL_VK_MENU = 0x12,  // Alt
  QEL_VK_ESCAPE = 0x1B,
  QEL_VK_F1 = 0x70,
};

inline uintptr_t qelMakeWParam(unsigned low, unsigned high) {
  return static_cast<uintptr_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}

// Window handles: create, destroy, send, and the child relation.
QelWindow* qelWindowCreate(QelWindow* parent, QelWindowProc proc, void* userData);
void qelWindowDestroy(QelWindow* window);
intptr_t qelWindowSend(QelWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// 1 when child is parent or lies below it.
int qelWindowIsChild(const QelWindow* parent, const QelWindow* child);
