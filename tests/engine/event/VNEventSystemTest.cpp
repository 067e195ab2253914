/*
 * Checks VNEventSystem in two groups. The first uses bare Target objects with no engine: which
 * waiters an event wakes, how the event mask and catch-all gate onEvent, how an accelerator target
 * takes what is left and how its reference is counted or weak. The second group runs Lua scripts
 * on an engine whose display root is a scripted Target, so engine input reaches that target.
 * Target records each event type that falls through to onEvent, and CountedEvent counts its own
 * destruction. Together they show what a dispatch reached and when objects really went away.
 */
#include "engine/event/VNEventSystem.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/event/VNEvent.h"
#include "engine/script/VNLua.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"
#include "tests/engine/VNTestObjects.h"

namespace {

// Leaves x and y alone; the script fixture's input() sets them after calling this.
InputEvent make(int type, int param = 0, int value = 0, const char* command = "") {
  InputEvent event;
  event.type = type;
  event.param = param;
  event.value = value;
  event.command = command;
  return event;
}

// An event system that records what reaches its own reaction; script type "EventTarget".
class Target : public VNEventSystem {
 public:
  // When destroyed is given, the destructor bumps it once, so a test can count how many Targets
  // its release() calls really destroyed.
  explicit Target(VNEngine* engine = nullptr, int* destroyed = nullptr) : VNEventSystem(engine), destroyed_(destroyed) {}
  // Form taken by the registered script factory; destroyed_ stays null, so these Targets count
  // nothing.
  Target(VNEngine* engine, IScriptThread*) : VNEventSystem(engine) {}
  ~Target() override {
    if (destroyed_) ++*destroyed_;
  }
  const char* typeName() const override { return "EventTarget"; }
  // Records what falls through to the object's own reaction. The return is what dispatch reports,
  // except under catch-all, which reports handled even while handles is false.
  bool onEvent(const InputEvent& event) override {
    seen.push_back(event.type);
    return handles;
  }
  std::vector<int> seen;
  bool handles = false;

 private:
  int* destroyed_ = nullptr;
};

// An event that bumps a counter when destroyed, used to prove a waiter holds the event it writes
// into until the wait ends.
class CountedEvent : public VNEvent {
 public:
  explicit CountedEvent(int* destroyed) : VNEvent(nullptr, nullptr), destroyed_(destroyed) {}
  ~CountedEvent() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// ---- waiters, masks and the accelerator target, without scripts -----------------------------

struct MatchCase {
  const char* name;
  // mode 0 compares match with the event's type or a class mask; mode 1 reads match as an
  // EVENT_WORK_ kind; any other mode never wakes.
  int mode, match;
  InputEvent event;
  bool wakes;
};

TEST(VNEventSystemTest, WaitersMatchByTypeClassOrWork) {
  const MatchCase cases[] = {
      {"key class takes a press", 0, KEY_MASK, make(KEY_PRESS, KEY_SPACE), true},
      {"key class takes a release", 0, KEY_MASK, make(KEY_RELEASE, KEY_SPACE), true},
      {"key class ignores the mouse", 0, KEY_MASK, make(MOUSE_PRESS, MOUSE_LEFT), false},
      {"press only a press", 0, KEY_PRESS, make(KEY_RELEASE, KEY_SPACE), false},
      {"press", 0, KEY_PRESS, make(KEY_PRESS, KEY_SPACE), true},
      {"two classes", 0, KEY_MASK | MOUSE_MASK, make(MOUSE_MOVE), true},
      {"match 0 never", 0, 0, make(KEY_PRESS, KEY_RETURN), false},
      {"keyselect left click", 1, EVENT_WORK_KEYSELECT, make(MOUSE_PRESS, MOUSE_LEFT), true},
      {"keyselect return", 1, EVENT_WORK_KEYSELECT, make(KEY_PRESS, KEY_RETURN), true},
      {"keyselect control", 1, EVENT_WORK_KEYSELECT, make(KEY_PRESS, KEY_CONTROL), true},
      {"keyselect wheel towards the user", 1, EVENT_WORK_KEYSELECT, make(MOUSE_WHEEL, 0, -120), true},
      {"keyselect not wheel away", 1, EVENT_WORK_KEYSELECT, make(MOUSE_WHEEL, 0, 120), false},
      {"keyselect not right click", 1, EVENT_WORK_KEYSELECT, make(MOUSE_PRESS, MOUSE_RIGHT), false},
      {"select return", 1, EVENT_WORK_SELECT, make(KEY_PRESS, KEY_RETURN), true},
      {"select not its release", 1, EVENT_WORK_SELECT, make(KEY_RELEASE, KEY_RETURN), false},
      {"select or cancel", 1, 1, make(MOUSE_PRESS, MOUSE_RIGHT), true},
      {"select or cancel not a move", 1, 1, make(MOUSE_MOVE), false},
      {"cancel escape", 1, EVENT_WORK_CANCEL, make(KEY_PRESS, KEY_ESCAPE), true},
      {"cancel not select", 1, EVENT_WORK_CANCEL, make(MOUSE_PRESS, MOUSE_LEFT), false},
      {"any input mouse release", 1, EVENT_WORK_ANYINPUT, make(MOUSE_RELEASE, MOUSE_LEFT), true},
      {"any input key press", 1, EVENT_WORK_ANYINPUT, make(KEY_PRESS, KEY_SPACE), true},
      {"any input not a mouse press", 1, EVENT_WORK_ANYINPUT, make(MOUSE_PRESS, MOUSE_LEFT), false},
      {"any input not a key release", 1, EVENT_WORK_ANYINPUT, make(KEY_RELEASE, KEY_SPACE), false},
      {"unknown work", 1, 9, make(KEY_PRESS, KEY_RETURN), false},
      {"unknown mode", 2, KEY_MASK, make(KEY_PRESS, KEY_RETURN), false},
  };
  // Each case gets a fresh Target whose mask lets keys and mice through, so only the waiter's rule
  // decides. On no wake, out keeps type and value 0.
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Target target;
    target.setEventMask(KEY_MASK | MOUSE_MASK);
    TestThread thread;
    InputEvent out;
    target.addEventWaiter(&thread, c.mode, c.match, &out, -1, INTERRUPT_NONE);
    EXPECT_EQ(target.dispatchEvent(c.event), c.wakes);
    EXPECT_EQ(thread.isWaiting(), !c.wakes);
    EXPECT_EQ(out.type, c.wakes ? c.event.type : 0);
    EXPECT_EQ(out.value, c.wakes ? c.event.value : 0);
    EXPECT_EQ(target.seen.empty(), c.wakes);  // a woken waiter ends the dispatch
    // Ends the waiter that was not woken, so no case leaves its TestThread waiting into the next
    // one.
    target.wakeEventWaiters();
  }
}

TEST(VNEventSystemTest, TheMaskFiltersUntilCatchAllTakesEverything) {
  Target target;
  // The default mask lets only commands through, so the key press and mouse move never reach
  // onEvent.
  EXPECT_EQ(target.eventMask(), COMMAND_MASK);
  EXPECT_FALSE(target.dispatchEvent(make(KEY_PRESS, KEY_RETURN)));
  EXPECT_FALSE(target.dispatchEvent(make(MOUSE_MOVE)));
  EXPECT_FALSE(target.dispatchEvent(make(COMMAND, 0, 0, "go")));
  EXPECT_EQ(target.seen, std::vector<int>{COMMAND});

  target.setCatchAll(true);
  EXPECT_TRUE(target.dispatchEvent(make(KEY_PRESS, KEY_RETURN)));  // reported handled
  EXPECT_EQ(target.seen, (std::vector<int>{COMMAND, KEY_PRESS}));

  // A waiter for keys behind the default mask is never reached.
  Target plain;
  TestThread thread;
  // No event is passed to copy into, and the timeout is -1, so only a wake or wakeEventWaiters
  // ends this wait.
  plain.addEventWaiter(&thread, 0, KEY_MASK, nullptr, -1, INTERRUPT_NONE);
  EXPECT_FALSE(plain.dispatchEvent(make(KEY_PRESS, KEY_RETURN)));
  EXPECT_TRUE(thread.isWaiting());
  plain.wakeEventWaiters();
  EXPECT_FALSE(thread.isWaiting());
}

TEST(VNEventSystemTest, MatchingWaitersWakeInRegistrationOrderOnce) {
  Target target;
  target.setEventMask(KEY_MASK);
  std::vector<std::string> woken;
  TestThread first("first", &woken), second("second", &woken), presses("presses", &woken);
  target.addEventWaiter(&first, 0, KEY_MASK, nullptr, -1, INTERRUPT_NONE);
  target.addEventWaiter(&presses, 0, KEY_PRESS, nullptr, -1, INTERRUPT_NONE);
  target.addEventWaiter(&second, 0, KEY_MASK, nullptr, -1, INTERRUPT_NONE);
  target.addEventWaiter(&second, 0, COMMAND, nullptr, 0, INTERRUPT_NONE);  // timeout 0: no wait

  // The release matches first and second's key entry, but not presses. Second is woken once
  // although it registered twice, and onEvent sees nothing because a waiter took the event.
  EXPECT_TRUE(target.dispatchEvent(make(KEY_RELEASE, KEY_SPACE)));
  EXPECT_EQ(woken, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(presses.isWaiting());
  EXPECT_TRUE(target.dispatchEvent(make(KEY_PRESS, KEY_SPACE)));
  EXPECT_EQ(woken, (std::vector<std::string>{"first", "second", "presses"}));
  EXPECT_FALSE(target.hasEventWaiters());
  // With every waiter gone, the press reaches onEvent, which returns false.
  EXPECT_FALSE(target.dispatchEvent(make(KEY_PRESS, KEY_SPACE)));
  EXPECT_EQ(target.seen, std::vector<int>{KEY_PRESS});
}

TEST(VNEventSystemTest, WaitsEndWithoutTouchingWhatWentAway) {
  // A stopped thread's entry goes, and the next event finds nobody.
  auto* target = new Target;
  target->setEventMask(KEY_MASK);
  TestThread stopped;
  // The thread waits only while started; stopping it must drop its entry, so the dispatch below
  // finds nobody.
  stopped.start();
  target->addEventWaiter(&stopped, 0, KEY_MASK, nullptr, -1, INTERRUPT_NONE);
  stopped.stop();
  EXPECT_FALSE(target->hasEventWaiters());
  EXPECT_FALSE(target->dispatchEvent(make(KEY_PRESS)));

  // The event a script dropped while waiting stays alive until the wait ends.
  int eventsDestroyed = 0;
  auto* event = new CountedEvent(&eventsDestroyed);
  TestThread waiter;
  // The last argument gives the waiter its own reference to event. The match is copied into
  // event's InputEvent, so the release() below drops only the test's reference.
  target->addEventWaiter(&waiter, 0, KEY_MASK, &event->event(), -1, INTERRUPT_NONE, event);
  event->release();
  EXPECT_EQ(eventsDestroyed, 0);
  EXPECT_TRUE(target->dispatchEvent(make(KEY_PRESS, KEY_UP)));
  // The wake writes into the event and then lets go of it, which destroys it.
  EXPECT_EQ(eventsDestroyed, 1);

  // Destroying the object wakes its waiters.
  TestThread orphan;
  // The 5000 ms timeout never fires here; releasing the target ends the wait.
  target->addEventWaiter(&orphan, 0, KEY_MASK, nullptr, 5000, INTERRUPT_NONE);
  EXPECT_TRUE(orphan.isWaiting());
  target->release();
  EXPECT_FALSE(orphan.isWaiting());
}

TEST(VNEventSystemTest, AcceleratorTargetsTakeWhatIsLeftWithoutLooping) {
  int destroyed = 0;
  auto* a = new Target(nullptr, &destroyed);
  auto* b = new Target(nullptr, &destroyed);
  // false makes a counted reference: b's count goes from 1 to 2, while the weak form further down
  // leaves c at 1.
  a->setAccele(b, false);
  EXPECT_EQ(b->refCount(), 2);
  b->handles = true;
  // a's onEvent returns false, so the command goes on to b, which handles it; each sees it once.
  EXPECT_TRUE(a->dispatchEvent(make(COMMAND, 0, 0, "x")));
  EXPECT_EQ(a->seen, std::vector<int>{COMMAND});
  EXPECT_EQ(b->seen, std::vector<int>{COMMAND});

  // A loop of two: each object sees the event once and nobody handles it.
  b->handles = false;
  // With a and b pointing at each other, the walk stops on coming back to an object it already
  // visited, so each seen grows by exactly one.
  b->setAccele(a, false);
  EXPECT_FALSE(a->dispatchEvent(make(COMMAND, 0, 0, "x")));
  EXPECT_EQ(a->seen.size(), 2u);
  EXPECT_EQ(b->seen.size(), 2u);
  // Catch-all on b makes the same walk end handled at b.
  b->setCatchAll(true);
  EXPECT_TRUE(a->dispatchEvent(make(COMMAND, 0, 0, "x")));
  // Passing nullptr drops whatever target b holds, giving back the reference it counted on a.
  b->unsetAccele(nullptr);
  EXPECT_EQ(a->refCount(), 1);

  // Itself as target: not counted, and the event stops there.
  a->setAccele(a, false);
  EXPECT_EQ(a->refCount(), 1);
  EXPECT_FALSE(a->dispatchEvent(make(COMMAND, 0, 0, "x")));
  // unsetAccele only clears a target it is given when that target is the current one.
  a->unsetAccele(b);  // not the current target: kept
  EXPECT_EQ(a->acceleTarget(), a);

  // A weak target that goes away takes itself out of the pointer.
  auto* c = new Target(nullptr, &destroyed);
  // A weak target is not counted, so c's own release destroys it and clears a's pointer; a
  // dispatch then has nowhere to forward.
  a->setAccele(c, true);
  EXPECT_EQ(c->refCount(), 1);
  c->release();
  EXPECT_EQ(a->acceleTarget(), nullptr);
  EXPECT_FALSE(a->dispatchEvent(make(COMMAND, 0, 0, "x")));

  a->setAccele(b, false);
  // Releasing a also drops its counted reference to b; destroyed ends at 3 for a, b and c.
  a->release();  // releases its counted target too
  EXPECT_EQ(b->refCount(), 1);
  b->release();
  EXPECT_EQ(destroyed, 3);
}

TEST(VNEventSystemTest, SendCommandEventNeedsAName) {
  Target target;
  // A null name sends nothing at all, so onEvent is never called.
  vnSendCommandEvent(&target, nullptr, 1, 2);
  EXPECT_TRUE(target.seen.empty());
  vnSendCommandEvent(&target, "go", 1, 2);
  EXPECT_EQ(target.seen, std::vector<int>{COMMAND});
}

// ---- scripts ----------------------------------------------------------------------------------

class VNEventSystemScriptTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Registers the engine's script types, then EventTarget, so the script below can create a
    // Target.
    vnRegisterAllTypes();
    vnRegisterTypeOnce<RegistTypeFactory<Target>>("EventTarget");
    writeSystemDb("");  // a game folder with its system database
    engine_ = new VNEngine(game_);
    run("log = ''; target = engine.createObject('EventTarget');");
    target_ = static_cast<Target*>(engine_->scripting()->getGlobalObject("target"));
    ASSERT_NE(target_, nullptr);
    // Making the target the display root is how engine_->handleInput reaches it in these tests.
    static_cast<VNTestDisplay*>(engine_->display())->setRoot(target_);
  }
  void TearDown() override {
    delete engine_;
    EngineFixture::TearDown();
  }
  void run(const char* script) {
    ASSERT_TRUE(engine_->runScript(script, nullptr, false));
    // Ticks 0 ms after the script so the threads it forked run before the test sends input.
    tick(*engine_, 0);
  }
  void input(int type, int param = 0, int value = 0, const char* command = "", int x = 0, int y = 0) {
    InputEvent event = make(type, param, value, command);
    event.x = x;
    event.y = y;
    engine_->handleInput(event);
  }
  // The script's log, emptied.
  std::string takeLog() {
    // Reads the global and then clears it through the Lua API, so each check sees only what the
    // last input added.
    std::string text = scriptGlobal(*engine_, "log");
    lua_State* L = engine_->scripting()->lua();
    lua_pushstring(L, "");
    lua_setglobal(L, "log");
    return text;
  }

  VNEngine* engine_ = nullptr;
  Target* target_ = nullptr;
};

TEST_F(VNEventSystemScriptTest, KeysMouseAndCommandsWakeTheMatchingScriptWaits) {
  run("target.setEventMask(KEY_MASK + MOUSE_MASK + COMMAND_MASK)\n"
      "fork(function() local e = target.waitEvent(KEY_PRESS); log = log .. 'press:' .. e.getKeysym() .. ';' end)\n"
      "fork(function() local e = target.waitEvent(KEY_MASK); log = log .. 'key:' .. e.getType() .. ',' .. e.getKeysym() .. ';' end)\n"
      "fork(function() local e = target.waitEventWork(EVENT_WORK_KEYSELECT)\n"
      "  log = log .. 'work:' .. e.getType() .. ',' .. e.getWheel() .. ',' .. e.getPosX() .. ';' end)\n"
      "fork(function() local e = target.waitEvent(COMMAND); log = log .. 'cmd:' .. e.getCommand() .. e.getParam() .. ';' end)\n"
      "fork(function() local e = target.waitEvent(MOUSE_MASK, 100); log = log .. 'late:' .. e.getType() .. ';' end)\n");
  EXPECT_EQ(takeLog(), "");
  input(MOUSE_WHEEL, 0, 120, "", 7, 8);  // away from the user: only the mouse-class wait
  tick(*engine_, 0);
  // Only the mouse-class wait matched the wheel; it woke, and the three other waits are still
  // open.
  EXPECT_EQ(takeLog(), "late:517;");
  // Starts the mouse-class wait again, so a timeout can be checked at the end.
  run("fork(function() local e = target.waitEvent(MOUSE_MASK, 100); log = log .. 'late:' .. e.getType() .. ';' end)\n");
  input(KEY_RELEASE, KEY_SPACE);
  tick(*engine_, 0);
  // Only the key-class wait takes a release; the KEY_PRESS wait is still open for the next input.
  EXPECT_EQ(takeLog(), "key:258,2;");
  input(KEY_PRESS, KEY_RETURN);
  tick(*engine_, 0);
  // One Return press wakes both the press wait and the key-select work wait, in the order the
  // waits were started.
  EXPECT_EQ(takeLog(), "press:1;work:257,0,0;");
  input(COMMAND, 4, 0, "go");
  tick(*engine_, 0);
  EXPECT_EQ(takeLog(), "cmd:go4;");
  tick(*engine_, 100);  // the last wait times out with an empty event
  EXPECT_EQ(takeLog(), "late:0;");
  EXPECT_FALSE(target_->hasEventWaiters());
}

TEST_F(VNEventSystemScriptTest, KeyCommandAndEventScriptsRunAfterRouting) {
  run("target.addScript(KEY_RETURN, function(k) log = log .. 'key' .. k .. ';' end)\n"
      "target.addScript('go', function(p, v) log = log .. 'go' .. p .. ',' .. v .. ';' end)\n"
      "target.addEventScript(MOUSE_PRESS, function(b, x, y, v) log = log .. 'mouse' .. b .. ',' .. x .. ',' .. y .. ';' end)\n"
      "target.addEventScript(COMMAND, {[7] = function(c, p, v) log = log .. 'cmd:' .. c .. p .. ',' .. v .. ';' end})\n");
  // Adding key, command and mouse-event scripts widened the mask to all three classes without any
  // setEventMask call.
  EXPECT_EQ(target_->eventMask(), KEY_MASK | MOUSE_MASK | COMMAND_MASK);

  input(KEY_PRESS, KEY_RETURN);  // key scripts run on the release
  EXPECT_EQ(takeLog(), "");
  input(KEY_RELEASE, KEY_RETURN);
  EXPECT_EQ(takeLog(), "key1;");
  input(KEY_RELEASE, KEY_SPACE);
  EXPECT_EQ(takeLog(), "");
  input(MOUSE_PRESS, MOUSE_LEFT, 0, "", 10, 20);
  EXPECT_EQ(takeLog(), "mouse1,10,20;");
  input(COMMAND, 7, 9, "go");  // the event script's table has a function for 7
  EXPECT_EQ(takeLog(), "cmd:go7,9;");
  // The event script's table has no function for 3, so the command falls to the script for 'go'.
  input(COMMAND, 3, 5, "go");  // and none for 3: the command script takes it
  EXPECT_EQ(takeLog(), "go3,5;");
  EXPECT_EQ(target_->seen, (std::vector<int>{KEY_PRESS, KEY_RELEASE}));  // what no handler took

  // Dispatch only queues; the handler runs with the next routed input.
  EXPECT_TRUE(target_->dispatchEvent(make(KEY_RELEASE, KEY_RETURN)));
  EXPECT_EQ(takeLog(), "");
  input(MOUSE_MOVE);
  EXPECT_EQ(takeLog(), "key1;");

  // A waiter takes the event before any script.
  run("fork(function() target.waitEvent(KEY_RELEASE); log = log .. 'woken;' end);");
  input(KEY_RELEASE, KEY_RETURN);
  tick(*engine_, 0);
  EXPECT_EQ(takeLog(), "woken;");

  // A non-function drops the old key handler; for an event script it keeps it.
  run("target.addScript(KEY_RETURN, 5); target.addEventScript(MOUSE_PRESS, 5)");
  input(KEY_RELEASE, KEY_RETURN);
  input(MOUSE_PRESS, MOUSE_RIGHT, 0, "", 1, 2);
  EXPECT_EQ(takeLog(), "mouse2,1,2;");
  // The dropped key handler lets its release fall through to onEvent, while the mouse handler,
  // kept, logged the right click.
  EXPECT_EQ(target_->seen, (std::vector<int>{KEY_PRESS, KEY_RELEASE, MOUSE_MOVE, KEY_RELEASE}));

  // With both handlers for 'go' removed, the command produces no log.
  run("target.delScript('go'); target.delEventScript(COMMAND)");
  input(COMMAND, 3, 5, "go");
  EXPECT_EQ(takeLog(), "");
  // clearScript also removes the mouse event script, so the left click logs nothing.
  run("target.clearScript();");
  input(MOUSE_PRESS, MOUSE_LEFT);
  EXPECT_EQ(takeLog(), "");
  EXPECT_EQ(target_->eventMask(), KEY_MASK | MOUSE_MASK | COMMAND_MASK);  // never narrowed
}

TEST_F(VNEventSystemScriptTest, AHandlerThatNoLongerLoadsLetsTheEventGoOn) {
  // After the global event is overwritten with an empty table, the handler does not run and the
  // release reaches onEvent as unhandled.
  run("target.addScript(KEY_ESCAPE, function() log = 'ran' end); event = {}");
  input(KEY_RELEASE, KEY_ESCAPE);
  EXPECT_EQ(takeLog(), "");
  EXPECT_EQ(target_->seen, std::vector<int>{KEY_RELEASE});
}

TEST_F(VNEventSystemScriptTest, ScriptsSendKeysAndCommandsAndForwardToTheirAccelerator) {
  run("other = engine.createObject('EventTarget')\n"
      "other.addScript('menu', function(p) log = log .. 'menu' .. p .. ';' end)\n"
      "other.addScript(KEY_ESCAPE, function(k) log = log .. 'esc;' ; other.sendCommand('menu', 2) end)\n"
      "target.setAccele(other)\n"
      "target.sendKey(KEY_ESCAPE, false)\n"   // not in target's mask: dropped at once
      "target.setEventMask(KEY_MASK + COMMAND_MASK)\n"
      "target.sendKey(KEY_ESCAPE, false)\n"
      "target.sendCommand()\n");
  EXPECT_EQ(takeLog(), "");
  // target has no 'menu' handler, so the routed command goes on to its accelerator, other, and the
  // queued Escape is handled there before it.
  input(COMMAND, 1, 0, "menu");  // routed to target, handled by other
  // The key handler queued by the script runs first; the command it sends joins the same walk.
  EXPECT_EQ(takeLog(), "esc;menu1;menu2;");
  // Once target points only at itself, the walk ends at target and other's 'menu' script never
  // runs.
  run("target.unsetAccele(); target.setAccele(target)");
  input(COMMAND, 1, 0, "menu");
  EXPECT_EQ(takeLog(), "");
}

TEST_F(VNEventSystemScriptTest, AnEventDroppedByAHandlerIsNeverWrittenAfterItGoes) {
  // Handlers never suspend, so this wait outlives the handler and its Event handle.
  run("target.addScript(KEY_ESCAPE, function() target.waitEvent(COMMAND); collectgarbage(0) end)");
  // The handler starts a COMMAND wait and forces a full collection, which can free its Event
  // handle while the wait is still open.
  input(KEY_RELEASE, KEY_ESCAPE);
  tick(*engine_, 0);
  tick(*engine_, 0);
  ASSERT_TRUE(target_->hasEventWaiters());
  // The late command ends the open wait, and the waiter list is left empty.
  input(COMMAND, 1, 0, "late");
  EXPECT_FALSE(target_->hasEventWaiters());
}

}  // namespace
