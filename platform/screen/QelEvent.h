// Input and window events, and the process-wide list of event hooks that receives them.
//
// The window procedure builds one QelEvent on its stack per message it reports and hands it to
// qelEventDispatch; the record is valid only during the dispatch. Hooks pick the events they
// want by a mask that is compared with the event code: the code's top byte is its class.
#pragma once
#include <cstdint>

struct QelScreen;

enum : uint32_t {
  QEL_EVENT_CLASS_WINDOW = 0x01000000,
  QEL_EVENT_CLASS_KEY = 0x02000000,
  QEL_EVENT_CLASS_MOUSE = 0x04000000,

  QEL_EVENT_SIZE = 0x01000001,        // a, b: new client width, height
  QEL_EVENT_COMMAND = 0x01000002,     // a: command id
  QEL_EVENT_CLOSE = 0x01000003,
  QEL_EVENT_DROP = 0x01000004,        // a: the drop handle
  QEL_EVENT_KEY_DOWN = 0x02000001,    // a: Alt state, b: virtual key; first press
  QEL_EVENT_KEY_UP = 0x02000002,      // a: Alt state, b: virtual key
  QEL_EVENT_KEY_REPEAT = 0x02000003,  // a: Alt state, b: virtual key; auto-repeat
  QEL_EVENT_MOUSE_MOVE = 0x04000001,  // a: buttons held (1 left, 2 right), x, y
  QEL_EVENT_MOUSE_DOWN = 0x04000002,  // a: 1 left, 2 right, x, y
  QEL_EVENT_MOUSE_UP = 0x04000003,    // a: 1 left, 2 right, x, y
  QEL_EVENT_MOUSE_WHEEL = 0x04000004, // a: buttons held, x, y (client), delta: +-120 per notch
};

struct QelEvent {
  uint32_t code;
  QelScreen* screen;  // the screen of the window that received the message
  int32_t a;
  int32_t b;
  int32_t x;          // client pixels
  int32_t y;
  int32_t delta;      // wheel only
};

using QelEventHookFn = int (*)(QelEvent* event, void* user);  // the result is not used

struct QelEventHook {
  QelEventHook* next;
  QelEventHookFn fn;
  uint32_t mask;      // the hook sees events whose code shares a bit with it
  void* user;
  bool dead;          // removed during a dispatch; freed when the dispatch ends
};

// Pushes a hook at the head (newest first). 0, or -1 when out of memory.
int qelEventAddHook(QelEventHookFn fn, uint32_t mask, void* user);
// Removes every hook with that function; returns how many. Safe from inside a hook.
int qelEventRemoveHook(QelEventHookFn fn);
// Calls every live hook whose mask matches, newest first; a null event does nothing. Returns 0.
int qelEventDispatch(QelEvent* event);

// Start empties the list; stop frees it.
int qelEventModuleStart();
void qelEventModuleStop();
