// InputEvent: one key, mouse or command event as the engine hands it to the display and objects.
// The key codes are the engine's own (KEY_*), translated from platform virtual keys by the key map.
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
  KEY_F1 = 10,
  KEY_F12 = 21,
  KEY_CONTROL = 22,
  KEY_END = 23,
};

enum : int { MOUSE_NONE = 0, MOUSE_LEFT = 1, MOUSE_RIGHT = 2 };

struct InputEvent {
  int type = 0;
  int reserved = 0;
  int param = 0;  // KEY_* code, mouse button, or a command's parameter
  int x = 0, y = 0;
  int value = 0;  // wheel delta (negative towards the user), or a command's value
  std::string command;

  // The inputs that end skip and auto mode and interrupt click-level waits.
  bool isKeySelect() const {
    return (type == MOUSE_PRESS && param == MOUSE_LEFT) ||
           (type == KEY_PRESS && (param == KEY_RETURN || param == KEY_CONTROL)) ||
           (type == MOUSE_WHEEL && value < 0);
  }
};
