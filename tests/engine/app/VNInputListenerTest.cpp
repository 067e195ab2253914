/*
 * Checks how vnInputListener turns platform QelEvents into engine input. Input events go to the
 * display's root object, menu commands go to the engine, and close events go to the script's
 * endCheck. A table of rows drives one call each and compares what the root and the engine
 * recorded. The hook tests then register the listener with kVnInputListenerMask and show which
 * dispatched events reach it.
 */
#include "engine/app/VNInputListener.h"

#include <gtest/gtest.h>

#include "platform/screen/QelEvent.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

// Stands in as the display's root so that every InputEvent the listener dispatches is kept in
// arrival order; returning true reports it handled.
class RecordingRoot : public VNObject {
 public:
  RecordingRoot() : VNObject(nullptr) {}
  bool dispatchEvent(const InputEvent& event) override {
    events.push_back(event);
    return true;
  }
  std::vector<InputEvent> events;
};

// Records menu command ids instead of acting on them, so the test can check that only the command
// row reached onMenuCommand.
class ListenerEngine : public VNEngine {
 public:
  using VNEngine::VNEngine;
  void onMenuCommand(unsigned id) override { commands.push_back(id); }
  std::vector<unsigned> commands;
};

struct Row {
  const char* name;
  QelEvent platform;
  int result;
  // A type of 0 marks rows where no InputEvent may reach the root.
  int type, param, x, y, value;  // type 0: no input event
};

class VNInputListenerTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    vnRegisterAllTypes();
    writeSystemDb("");  // a game folder with its system database
  }
};

TEST_F(VNInputListenerTest, TranslatesPlatformEventsByTheTable) {
  ListenerEngine engine(game_);
  RecordingRoot root;
  static_cast<VNTestDisplay*>(engine.display())->setRoot(&root);
  // Key down with code 13 becomes KEY_PRESS with KEY_RETURN, and its 5, 6 and 7 are not carried
  // into x, y or value. An unmapped code such as 65 is still dispatched, as KEY_NONE. Mouse button
  // 1 maps to MOUSE_LEFT and 2 to MOUSE_RIGHT.
  const Row rows[] = {
      {"key down", {QEL_EVENT_KEY_DOWN, nullptr, 1, 13, 5, 6, 7}, 0, KEY_PRESS, KEY_RETURN, 0, 0, 0},
      {"key repeat", {QEL_EVENT_KEY_REPEAT, nullptr, 0, 27, 0, 0, 0}, 0, KEY_PRESS, KEY_ESCAPE, 0, 0, 0},
      {"key up", {QEL_EVENT_KEY_UP, nullptr, 0, 112, 0, 0, 0}, 0, KEY_RELEASE, KEY_F1, 0, 0, 0},
      {"unmapped key", {QEL_EVENT_KEY_DOWN, nullptr, 0, 65, 0, 0, 0}, 0, KEY_PRESS, KEY_NONE, 0, 0, 0},
      {"control", {QEL_EVENT_KEY_UP, nullptr, 0, 17, 0, 0, 0}, 0, KEY_RELEASE, KEY_CONTROL, 0, 0, 0},
      {"move", {QEL_EVENT_MOUSE_MOVE, nullptr, 1, 0, 10, 20, 0}, 0, MOUSE_MOVE, MOUSE_LEFT, 10, 20, 0},
      {"button down", {QEL_EVENT_MOUSE_DOWN, nullptr, 2, 0, 30, 40, 0}, 0, MOUSE_PRESS, MOUSE_RIGHT, 30, 40, 0},
      {"button up", {QEL_EVENT_MOUSE_UP, nullptr, 1, 0, 50, 60, 0}, 0, MOUSE_RELEASE, MOUSE_LEFT, 50, 60, 0},
      {"wheel", {QEL_EVENT_MOUSE_WHEEL, nullptr, 0, 0, 70, 80, -120}, 0, MOUSE_WHEEL, 0, 70, 80, -120},
      {"size", {QEL_EVENT_SIZE, nullptr, 800, 600, 0, 0, 0}, 0, 0, 0, 0, 0, 0},
      {"drop", {QEL_EVENT_DROP, nullptr, 1, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0},
      {"menu command", {QEL_EVENT_COMMAND, nullptr, 40005, 0, 0, 0, 0}, 1, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clearing per row keeps each row's check to the events that row caused.
    root.events.clear();
    QelEvent event = row.platform;
    // The listener returns 1 only for the menu command row and 0 for the rest, size and drop
    // included.
    EXPECT_EQ(vnInputListener(&event, &engine), row.result);
    if (row.type == 0) {
      EXPECT_TRUE(root.events.empty());
      continue;
    }
    ASSERT_EQ(root.events.size(), 1u);
    const InputEvent& input = root.events[0];
    EXPECT_EQ(input.type, row.type);
    EXPECT_EQ(input.param, row.param);
    EXPECT_EQ(input.x, row.x);
    EXPECT_EQ(input.y, row.y);
    EXPECT_EQ(input.value, row.value);
    EXPECT_TRUE(input.command.empty());
  }
  EXPECT_EQ(engine.commands, std::vector<unsigned>{40005});
}

TEST_F(VNInputListenerTest, CloseAsksTheEngineAndTheHookSeesOnlyItsClasses) {
  ListenerEngine engine(game_);
  RecordingRoot root;
  static_cast<VNTestDisplay*>(engine.display())->setRoot(&root);
  ASSERT_TRUE(engine.runScript("function endCheck() asked = 1 end;", nullptr, false));
  tick(engine, 0);

  ASSERT_EQ(qelEventAddHook(vnInputListener, kVnInputListenerMask, &engine), 0);
  QelEvent close{QEL_EVENT_CLOSE, nullptr, 0, 0, 0, 0, 0};
  qelEventDispatch(&close);
  tick(engine, 0);
  EXPECT_EQ(scriptGlobal(engine, "asked"), "1");
  // The close only asks endCheck; quitting stays the script's call.
  EXPECT_FALSE(engine.quitRequested());  // the script decides

  QelEvent press{QEL_EVENT_MOUSE_DOWN, nullptr, 1, 0, 3, 4, 0};
  qelEventDispatch(&press);
  QelEvent other{0x08000001, nullptr, 0, 0, 0, 0, 0};  // outside the hook's classes
  qelEventDispatch(&other);
  EXPECT_EQ(qelEventRemoveHook(vnInputListener), 1);
  qelEventDispatch(&press);
  // One event in all: the press reached the hook, the out-of-class event did not, and the press
  // after removal went nowhere.
  ASSERT_EQ(root.events.size(), 1u);
  EXPECT_EQ(root.events[0].type, MOUSE_PRESS);
}

}  // namespace

namespace {

TEST_F(VNInputListenerTest, TerminateTakesTheCloseBoxRoad) {
  ListenerEngine engine(game_);
  ASSERT_TRUE(engine.runScript("function endCheck() asked = (asked or 0) + 1 end;", nullptr, false));
  tick(engine, 0);
  ASSERT_TRUE(engine.runScript("engine.terminate();", nullptr, false));
  tick(engine, 0);
  // Without the hook, terminate's close event is handled by no one, so endCheck never ran.
  EXPECT_EQ(scriptGlobal(engine, "asked"), "nil");  // no listener: the close event reaches no one

  ASSERT_EQ(qelEventAddHook(vnInputListener, kVnInputListenerMask, &engine), 0);
  ASSERT_TRUE(engine.runScript("engine.terminate();", nullptr, false));
  tick(engine, 0);
  tick(engine, 0);
  // 1, not 2: endCheck ran only for the terminate made while the hook was in place.
  EXPECT_EQ(scriptGlobal(engine, "asked"), "1");
  EXPECT_EQ(qelEventRemoveHook(vnInputListener), 1);
}

}  // namespace
