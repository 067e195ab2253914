// What the widget types share in their script face: the ids of the methods buttons and slide bars
// both answer, and the reading of a creation rectangle.
#pragma once

class VNEngine;
class IScriptThread;

// Methods of every selectable widget (buttons, slide bars).
enum : int {
  WIDGET_METHOD_ENABLE = 10,
  WIDGET_METHOD_DISABLE = 11,
  WIDGET_METHOD_GET_PARAM = 12,
  WIDGET_METHOD_GET_ENTER = 13,
  WIDGET_METHOD_SELECT = 14,
  WIDGET_METHOD_SUBMIT = 15,
  WIDGET_METHOD_GET_ENABLE = 16,
  WIDGET_METHOD_SET_ENABLE = 17,
};

struct WidgetRect {
  int x, y, width, height;
};

// x, y, width, height from creation arguments first.. first + 3; the size defaults to the
// screen's, and a negative size means the screen's too, as for layers.
WidgetRect vnWidgetArgRect(VNEngine* engine, IScriptThread* args, int first);
