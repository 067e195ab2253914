/*
 * Turns one platform event into an engine call. Menu commands and close requests are handled
 * directly and return 1. Key and mouse events become an InputEvent passed to handleInput and
 * return 0. Any other event returns 0 untouched.
 */
#include "engine/app/VNInputListener.h"

#include "engine/event/InputEvent.h"
#include "engine/core/VNEngine.h"
#include "platform/screen/QelEvent.h"

int vnInputListener(QelEvent* event, void* user) {
  auto* engine = static_cast<VNEngine*>(user);
  if (!event || !engine) return 0;
  InputEvent input;
  switch (event->code) {
    case QEL_EVENT_COMMAND:
      engine->onMenuCommand(static_cast<unsigned>(event->a));
      return 1;
    case QEL_EVENT_CLOSE:
      engine->confirmExit();
      return 1;
    case QEL_EVENT_KEY_DOWN:
    // Repeats count as presses, so a held key sends a KEY_PRESS for every repeat.
    case QEL_EVENT_KEY_REPEAT:
    case QEL_EVENT_KEY_UP:
      // The Alt state (a) plays no part.
      input.type = event->code == QEL_EVENT_KEY_UP ? KEY_RELEASE : KEY_PRESS;
      input.param = engine->translateKey(event->b);
      break;
    case QEL_EVENT_MOUSE_MOVE:
    case QEL_EVENT_MOUSE_DOWN:
    case QEL_EVENT_MOUSE_UP:
    case QEL_EVENT_MOUSE_WHEEL:
      input.type = event->code == QEL_EVENT_MOUSE_MOVE   ? MOUSE_MOVE
                   : event->code == QEL_EVENT_MOUSE_DOWN ? MOUSE_PRESS
                   : event->code == QEL_EVENT_MOUSE_UP   ? MOUSE_RELEASE
                                                         : MOUSE_WHEEL;
      input.param = event->a;
      input.x = event->x;
      input.y = event->y;
      // The delta is copied for every mouse event, not only for the wheel.
      input.value = event->delta;
      break;
    default:
      return 0;  // size changes and dropped files
  }
  engine->handleInput(input);
  return 0;
}
