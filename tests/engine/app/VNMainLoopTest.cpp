// The main loop's sleep: until the engine's next due time or the next posted message. These run on
// the real clock, since the loop's wait never blocks under the virtual one; every wait they cause
// has a finite limit, so a wake that went missing fails instead of hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/app/VNMain.h"
#include "platform/app/QelApp.h"
#include "platform/app/QelClock.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

class VNMainLoopTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    qelClockUseMonotonic();
  }
  long ticks() const { return std::count(log_.begin(), log_.end(), "display"); }
};

TEST(VNLoopWait, SleepsUntilDueCountedFromTheTickAndAtLeastOneMs) {
  struct Case {
    int due;
    uint32_t sinceTick;
    int expected;
  };
  const Case cases[] = {
      {-1, 0, -1}, {-1, 50, -1}, {0, 0, 1}, {16, 0, 16}, {16, 3, 13}, {16, 15, 1}, {16, 16, 1}, {5, 9, 1},
      {3600000, 2, 3599998},
  };
  for (const Case& c : cases) EXPECT_EQ(vnLoopWaitMs(c.due, c.sinceTick), c.expected) << c.due << " " << c.sinceTick;
}

constexpr uintptr_t kQuitCommand = 4242;

int quitOnCommand(QelMsg* msg, void* engine) {
  if (msg->message != QEL_WM_COMMAND || msg->wParam != kQuitCommand) return 0;
  static_cast<VNEngine*>(engine)->exit();
  return 1;
}

TEST_F(VNMainLoopTest, APostedMessageWakesALoopWithNothingDue) {
  VNEngine engine(game_);
  auto* target = new EngineThread(&engine, "target");
  auto* waiter = new EngineThread(&engine, "waiter");
  std::atomic<bool> waiting{false};
  waiter->onStep = [&](EngineThread* self) {
    target->addWaiter(self, 20000, INTERRUPT_NONE);
    waiting = true;
  };
  waiter->start();
  QelMessageHook* hook = qelAppAddMessageHook(quitOnCommand, &engine);
  std::thread poster([&] {
    while (!waiting) std::this_thread::yield();
    qelAppPostMessage(nullptr, QEL_WM_COMMAND, kQuitCommand, 0);
  });
  const uint32_t start = qelClockNow();
  vnRunEngineLoop(&engine);
  const uint32_t took = qelClockNow() - start;
  poster.join();
  qelAppRemoveMessageHook(hook);
  EXPECT_LT(took, 10000u);  // not the 20 s wait
  EXPECT_TRUE(engine.running().empty());
  EXPECT_TRUE(waiter->isEnded());
  EXPECT_LE(ticks(), 6);
  waiter->release();
  target->release();
}

TEST_F(VNMainLoopTest, TheLoopTicksWhenADelayEndsInsteadOfEveryMs) {
  VNEngine engine(game_);
  auto* thread = new EngineThread(&engine, "delays");
  int steps = 0;
  thread->onStep = [&](EngineThread* self) {
    if (++steps <= 3) {
      self->setDelay(40);
    } else {
      engine.exit();
      self->stop();
    }
  };
  thread->start();
  vnRunEngineLoop(&engine);
  EXPECT_EQ(steps, 4);
  EXPECT_GE(engine.clock(), 120);
  // One tick per delay, perhaps a second one when the ms clock rounded a wake down, and the few
  // that start and end the run; a loop that woke every ms would tick over a hundred times.
  EXPECT_LE(ticks(), 12);
  thread->release();
}

}  // namespace
