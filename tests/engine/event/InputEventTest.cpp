/*
 * Runs one table of InputEvents through every predicate and through eventCode(), so each row pins
 * which of the five predicates hold and which code comes out. A predicate is expected true exactly
 * when its letter appears in the row's string; an empty string means all five are false.
 */
#include "engine/event/InputEvent.h"

#include <gtest/gtest.h>

namespace {

// Fills only type, param and value, the three fields the predicates and eventCode() read in these
// rows.
InputEvent make(int type, int param, int value = 0) {
  InputEvent event;
  event.type = type;
  event.param = param;
  event.value = value;
  return event;
}

struct Case {
  InputEvent event;
  // A row with no letters, such as a key release of KEY_UP, must answer false to all five.
  const char* predicates;  // one letter each: Select, Cancel, select Release, cancel rElease, Keyselect
  int code;
};

TEST(InputEventTest, PredicatesAndEventCodes) {
  const Case cases[] = {
      {make(MOUSE_PRESS, MOUSE_LEFT), "SK", EVENT_SELECT},
      {make(MOUSE_PRESS, MOUSE_RIGHT), "C", EVENT_CANCEL},
      {make(MOUSE_PRESS, 3), "", EVENT_NONE},
      {make(MOUSE_RELEASE, MOUSE_LEFT), "R", EVENT_NONE},
      {make(MOUSE_RELEASE, MOUSE_RIGHT), "E", EVENT_NONE},
      {make(KEY_PRESS, KEY_RETURN), "SK", EVENT_SELECT},
      {make(KEY_PRESS, KEY_ESCAPE), "C", EVENT_CANCEL},
      {make(KEY_PRESS, KEY_CONTROL), "K", EVENT_SOME_KEY},
      {make(KEY_PRESS, KEY_UP), "", EVENT_UP},
      {make(KEY_PRESS, KEY_DOWN), "", EVENT_DOWN},
      {make(KEY_PRESS, KEY_LEFT), "", EVENT_LEFT},
      {make(KEY_PRESS, KEY_RIGHT), "", EVENT_RIGHT},
      {make(KEY_PRESS, KEY_PAGEUP), "", EVENT_SOME_KEY},
      {make(KEY_PRESS, KEY_SPACE), "", EVENT_SOME_KEY},
      {make(KEY_PRESS, KEY_NONE), "", EVENT_SOME_KEY},
      {make(KEY_RELEASE, KEY_RETURN), "R", EVENT_NONE},
      {make(KEY_RELEASE, KEY_ESCAPE), "E", EVENT_NONE},
      {make(KEY_RELEASE, KEY_UP), "", EVENT_NONE},
      {make(MOUSE_MOVE, MOUSE_LEFT), "", EVENT_MOTION},
      {make(MOUSE_LEAVE, 0), "", EVENT_MOTION},
      {make(MOUSE_WHEEL, 0, -120), "K", EVENT_NONE},
      {make(MOUSE_WHEEL, 0, 120), "", EVENT_NONE},
      {make(COMMAND, 1, 1), "", EVENT_NONE},
      {make(SYSTEM_CLOSE, 0), "", EVENT_NONE},
  };
  // The letters are looked up with find, so their order in the string does not matter and a letter
  // left out means false.
  for (const Case& c : cases) {
    const std::string p = c.predicates;
    // Labels each row by type, param and value, because the table has no names and the numbers are
    // what tell rows apart.
    SCOPED_TRACE(std::to_string(c.event.type) + "/" + std::to_string(c.event.param) + "/" + std::to_string(c.event.value));
    EXPECT_EQ(c.event.isSelect(), p.find('S') != std::string::npos);
    EXPECT_EQ(c.event.isCancel(), p.find('C') != std::string::npos);
    EXPECT_EQ(c.event.isSelectRelease(), p.find('R') != std::string::npos);
    EXPECT_EQ(c.event.isCancelRelease(), p.find('E') != std::string::npos);
    EXPECT_EQ(c.event.isKeySelect(), p.find('K') != std::string::npos);
    // Rows where a predicate holds can still map to EVENT_NONE: releases and wheel turns only
    // answer the predicates here.
    EXPECT_EQ(c.event.eventCode(), c.code);
  }
}

}  // namespace
