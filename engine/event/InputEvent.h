// InputEvent: one key, mouse or command event as the engine hands it to the display and objects.
// The key codes are the engine's own (KEY_*), translated from platform virtual keys by the key map.
// A type's high byte is its class (the *_MASK values), which event masks and waits test.
#pragma once
#include <string>

enum : int {
  KEY_MASK = 256,
  KEY_PRESS = 257,
  KEY_RELEASE = 258,
  MOUSE_MASK = 512,
  MOUSE_MOVE = 513,
  MOUSE_LEAVE = 514,
  MOUSE_PRESS = 515,
  MOUSE_RELEASE = 516,
  MOUSE_WHEEL = 517,
  COMMAND_MASK = 1024,
  COMMAND = 1025,
  SYSTEM_MASK = 2048,
  SYSTEM_CLOSE = 2049,
  SYSTEM_MENU = 2050,
};

enum : int {
  KEY_NONE = 0,
  KEY_RETURN = 1,
  KEY_SPACE = 2,
  KEY_ESCAPE = 3,
  KEY_UP = 4,
  KEY_DOWN = 5,
  KEY_LEFT = 6,
  KEY_RIGHT = 7,
  KEY_PAGEUP = 8,
  KEY_PAGEDOWN = 9,
  KEY_F1 = 10,  // KEY_F1 + n is F(n + 1)
  KEY_F12 = 21,
  KEY_CONTROL = 22,
  KEY_END = 23,
};

enum : int { MOUSE_NONE = 0, MOUSE_LEFT = 1, MOUSE_RIGHT = 2 };

// What an event means to a menu or a choice (InputEvent::eventCode).
enum : int {
  EVENT_NONE = 0,
  EVENT_SELECT = 1,
  EVENT_CANCEL = 2,
  EVENT_UP = 3,
  EVENT_DOWN = 4,
  EVENT_MOTION = 5,
  EVENT_PAGEUP = 6,
  EVENT_PAGEDOWN = 7,
  EVENT_LEFT = 8,
  EVENT_RIGHT = 9,
  EVENT_WHEEL_UP1 = 10,
  EVENT_WHEEL_UP2 = 11,
  EVENT_WHEEL_UP3 = 12,
  EVENT_WHEEL_DN1 = 13,
  EVENT_WHEEL_DN2 = 14,
  EVENT_WHEEL_DN3 = 15,
  EVENT_SOME_KEY = 16,
};

// Match values of a wait by work (waitEventWork). Work 1, select or cancel, has no name.
enum : int {
  EVENT_WORK_SELECT = 0,
  EVENT_WORK_SELECT_OR_CANCEL = 1,
  EVENT_WORK_CANCEL = 2,
  EVENT_WORK_KEYSELECT = 3,
  EVENT_WORK_ANYINPUT = 4,
};

struct InputEvent {
  int type = 0;
  int reserved = 0;
  int param = 0;  // KEY_* code, mouse button, or a command's parameter
  int x = 0, y = 0;
  int value = 0;  // wheel delta (negative towards the user), or a command's value
  std::string command;

  bool isSelect() const {
    return (type == MOUSE_PRESS && param == MOUSE_LEFT) || (type == KEY_PRESS && param == KEY_RETURN);
  }
  bool isCancel() const {
    return (type == MOUSE_PRESS && param == MOUSE_RIGHT) || (type == KEY_PRESS && param == KEY_ESCAPE);
  }
  bool isSelectRelease() const {
    return (type == MOUSE_RELEASE && param == MOUSE_LEFT) || (type == KEY_RELEASE && param == KEY_RETURN);
  }
  bool isCancelRelease() const {
    return (type == MOUSE_RELEASE && param == MOUSE_RIGHT) || (type == KEY_RELEASE && param == KEY_ESCAPE);
  }
  // The inputs that end skip and auto mode and interrupt click-level waits.
  bool isKeySelect() const {
    return (type == MOUSE_PRESS && param == MOUSE_LEFT) ||
           (type == KEY_PRESS && (param == KEY_RETURN || param == KEY_CONTROL)) ||
           (type == MOUSE_WHEEL && value < 0);
  }

  // EVENT_* for key presses, moves and clicks; EVENT_NONE for everything else.
  int eventCode() const {
    switch (type) {
      case KEY_PRESS:
        switch (param) {
          case KEY_RETURN: return EVENT_SELECT;
          case KEY_ESCAPE: return EVENT_CANCEL;
          case KEY_UP: return EVENT_UP;
          case KEY_DOWN: return EVENT_DOWN;
          case KEY_LEFT: return EVENT_LEFT;
          case KEY_RIGHT: return EVENT_RIGHT;
          default: return EVENT_SOME_KEY;
        }
      case MOUSE_MOVE:
      case MOUSE_LEAVE:
        return EVENT_MOTION;
      case MOUSE_PRESS:
        return param == MOUSE_LEFT ? EVENT_SELECT : param == MOUSE_RIGHT ? EVENT_CANCEL : EVENT_NONE;
      default:
        return EVENT_NONE;
    }
  }
};
