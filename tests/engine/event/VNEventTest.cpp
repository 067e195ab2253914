/*
 * Checks that an Event object built by vnCreateObject reports the input event it holds through its
 * script methods. expectReads looks up each method by name, invokes it with fresh ScriptArgs and
 * compares the text or int result. Between rounds the test overwrites the held event through
 * event() and reads it again.
 */
#include "engine/event/VNEvent.h"

#include <gtest/gtest.h>

#include "tests/engine/VNEngineFixture.h"

namespace {

struct Read {
  const char* method;
  int asInt;           // the int or bool result
  const char* asText;  // the text result, or null for a number
};

// Calls each method by its script name and compares the result.
void expectReads(VNEvent& event, const std::vector<Read>& reads) {
  for (const Read& read : reads) {
    SCOPED_TRACE(read.method);
    const int id = event.methodId(read.method);
    ASSERT_GE(id, 0);
    ScriptArgs args;
    event.invoke(&args, id);
    // A non-null asText selects the string check, so "" demands an empty string result rather than
    // a number.
    if (read.asText) {
      ASSERT_NE(args.resultString(), nullptr);
      EXPECT_STREQ(args.resultString(), read.asText);
    } else {
      EXPECT_EQ(args.resultInt(), read.asInt);
    }
  }
}

TEST(VNEventTest, ReadsTheEventItHolds) {
  vnRegisterAllTypes();
  ScriptArgs create({ScriptArgs::s("Event"), ScriptArgs::i(5)});
  VNObject* object = vnCreateObject(nullptr, "Event", &create);
  ASSERT_NE(object, nullptr);
  auto* event = static_cast<VNEvent*>(object);
  // Before any event is stored, the object reads type 0, an empty command and no select.
  expectReads(*event, {{"getType", 0, nullptr}, {"getCommand", 0, ""}, {"isSelect", 0, nullptr}});

  event->event() = InputEvent{MOUSE_PRESS, 0, MOUSE_RIGHT, 12, 34, -120, {}};
  expectReads(*event, {{"isSelect", 0, nullptr}, {"isCancel", 1, nullptr}, {"isSelectRelease", 0, nullptr},
                       {"isCancelRelease", 0, nullptr}, {"getKeysym", 0, nullptr}, {"getButton", 2, nullptr},
                       {"getPosX", 12, nullptr}, {"getPosY", 34, nullptr}, {"getWheel", -120, nullptr},
                       {"getType", MOUSE_PRESS, nullptr}});

  event->event() = InputEvent{KEY_RELEASE, 0, KEY_RETURN, 0, 0, 0, {}};
  expectReads(*event, {{"isSelectRelease", 1, nullptr}, {"getKeysym", KEY_RETURN, nullptr}, {"getButton", 0, nullptr}});

  event->event() = InputEvent{COMMAND, 0, 7, 0, 0, 3, "決定"};
  // For a COMMAND event the third field reads back as getParam and the sixth as getValue, while
  // key and button read 0.
  expectReads(*event, {{"getCommand", 0, "決定"}, {"getParam", 7, nullptr}, {"getValue", 3, nullptr},
                       {"getKeysym", 0, nullptr}, {"getButton", 0, nullptr}});
  EXPECT_GE(event->methodId("wait"), 0);
  object->release();
}

}  // namespace
