// The engine's due time: how long the main loop may sleep after a tick before the next one has
// something to do.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "engine/core/VNEngine.h"
#include "engine/event/VNTimer.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

class VNEngineDueTest : public EngineFixture {};

class DueDisplay : public RecordingDisplay {
 public:
  using RecordingDisplay::RecordingDisplay;
  int msUntilDue() const override { return due; }
  static inline int due = -1;
};

class DueSound : public RecordingSound {
 public:
  using RecordingSound::RecordingSound;
  int msUntilDue() const override { return due; }
  static inline int due = -1;
};

// A thread whose first step runs setup (a delay, a wait) and whose second step ends it.
struct SetUpThread {
  SetUpThread(VNEngine* engine, std::function<void(EngineThread*)> setup) : thread(new EngineThread(engine, "t")) {
    thread->onStep = [this, setup = std::move(setup)](EngineThread* t) {
      if (++steps == 1) {
        setup(t);
      } else {
        t->stop();
      }
    };
    thread->start();
  }
  ~SetUpThread() { thread->release(); }
  // What a tick can change: another step, or a wait that ended.
  std::pair<int, size_t> state() const { return {steps, thread->waits().size()}; }
  EngineThread* thread;
  int steps = 0;
};

// For every case the due time is exactly when the tick acts: a tick of one ms less changes
// nothing, the last ms does.
TEST_F(VNEngineDueTest, DueTimeIsWhenTheTickNextActs) {
  struct Case {
    const char* name;
    int delay;        // set on the first step; 0 none
    int waitTimeout;  // a wait on another object; 0 none
    int timerWait;    // a wait on a Timer whose base lies 116 ms back; 0 none
    int expected;
  };
  const Case cases[] = {
      {"delay", 250, 0, 0, 250},
      {"one ms delay", 1, 0, 0, 1},
      {"wait timeout", 0, 40, 0, 40},
      {"the wait ends before the delay", 300, 70, 0, 70},
      {"a delay that ends during a wait", 30, 500, 0, 500},
      {"timer: what is left of its base + timeout", 0, 0, 500, 384},
      {"timer and a shorter wait", 0, 60, 500, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VNEngine engine(game_);
    auto* target = new EngineThread(&engine, "target");
    auto* timer = new VNTimer(&engine, nullptr);
    tick(engine, 100);
    SetUpThread t(&engine, [&](EngineThread* self) {
      if (c.delay) self->setDelay(c.delay);
      if (c.waitTimeout) target->addWaiter(self, c.waitTimeout, INTERRUPT_NONE);
      if (c.timerWait) timer->addWaiter(self, c.timerWait, INTERRUPT_NONE);
    });
    tick(engine, 16);  // the first step runs in this tick, 116 ms after the timer's base
    ASSERT_EQ(t.steps, 1);
    ASSERT_EQ(engine.msUntilDue(), c.expected);
    const auto before = t.state();
    if (c.expected > 1) {
      tick(engine, static_cast<uint32_t>(c.expected - 1));
      EXPECT_EQ(t.state(), before);
      EXPECT_EQ(engine.msUntilDue(), 1);
    }
    tick(engine, 1);
    EXPECT_NE(t.state(), before);
    t.thread->stop();
    target->release();
    timer->release();
  }
}

TEST_F(VNEngineDueTest, NothingDueUntilInputOrWorkDueAtOnce) {
  VNEngine engine(game_);
  EXPECT_EQ(engine.msUntilDue(), -1);  // nothing runs

  auto* target = new EngineThread(&engine, "target");
  SetUpThread t(&engine, [&](EngineThread* self) { target->addWaiter(self, -1, INTERRUPT_CLICK); });
  tick(engine);
  EXPECT_EQ(engine.msUntilDue(), -1);  // a wait without a timeout ends by input or its object

  engine.handleInput(InputEvent{MOUSE_PRESS, 0, MOUSE_LEFT, 10, 10, 0, {}});
  EXPECT_EQ(engine.msUntilDue(), 0);  // the tick ends the click-interruptible wait
  tick(engine);
  EXPECT_FALSE(t.thread->isWaiting());
  EXPECT_EQ(t.steps, 2);
  EXPECT_EQ(engine.msUntilDue(), -1);

  SetUpThread u(&engine, [&](EngineThread* self) { target->addWaiter(self, -1, INTERRUPT_SKIP); });
  tick(engine);
  auto* display = static_cast<RecordingDisplay*>(engine.display());
  engine.setSkipLevel(SKIP_NONE);
  display->setSkipKeyDown(true);
  EXPECT_EQ(engine.msUntilDue(), -1);  // the skip key skips nothing at this level
  engine.setSkipLevel(SKIP_ALL);
  EXPECT_EQ(engine.msUntilDue(), 0);
  display->setSkipKeyDown(false);
  EXPECT_EQ(engine.msUntilDue(), -1);

  target->stop();  // outside a tick: the waiter becomes runnable
  EXPECT_EQ(engine.msUntilDue(), 0);
  tick(engine);
  EXPECT_EQ(engine.msUntilDue(), -1);

  engine.exit();
  EXPECT_EQ(engine.msUntilDue(), 0);
  target->release();
}

TEST_F(VNEngineDueTest, DisplayAndSoundDueTimesCount) {
  vnSetDisplayFactory([](VNEngine* e, int w, int h) -> VNEngineDisplay* { return new DueDisplay(e, w, h); });
  vnSetSoundFactory([](VNEngine* e, int, int) -> VNEngineSound* { return new DueSound(e); });
  VNEngine engine(game_);
  SetUpThread t(&engine, [](EngineThread* self) { self->setDelay(50); });
  tick(engine);
  struct Case {
    int display, sound, expected;
  };
  const Case cases[] = {
      {-1, -1, 50}, {16, -1, 16}, {-1, 5, 5}, {16, 5, 5}, {0, 40, 0}, {33, 90, 33}, {70, 80, 50},
  };
  for (const Case& c : cases) {
    DueDisplay::due = c.display;
    DueSound::due = c.sound;
    EXPECT_EQ(engine.msUntilDue(), c.expected) << c.display << " " << c.sound;
  }
  DueDisplay::due = DueSound::due = -1;
}

}  // namespace
