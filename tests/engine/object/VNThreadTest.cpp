#include "engine/object/VNThread.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/VNTestObjects.h"

namespace {

using Log = std::vector<std::string>;

class VNThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    gRunning = &running;
    vnSetAddRunningThreadHook(addRunning);
  }
  void TearDown() override {
    vnSetAddRunningThreadHook(nullptr);
    for (VNThread* thread : running) thread->release();
    gRunning = nullptr;
  }
  // One engine pass over the running list: tick everything, step what can run, drop what ended.
  void pass(int elapsed, bool skipping = false, bool interrupted = false) {
    for (VNThread* thread : running) thread->tick(skipping, interrupted, elapsed);
    for (size_t i = 0; i < running.size(); ++i) {
      VNThread* thread = running[i];
      while (thread->isRunnable()) thread->step();
    }
    for (size_t i = 0; i < running.size();) {
      if (running[i]->isEnded()) {
        running[i]->release();
        running.erase(running.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
  }
  std::vector<VNThread*> running;
};

TEST_F(VNThreadTest, ConstructedEndedAndIdle) {
  TestThread thread;
  EXPECT_TRUE(thread.isEnded());
  EXPECT_EQ(thread.runTime(), 0);
  EXPECT_EQ(thread.delay(), 0);
  EXPECT_FALSE(thread.isWaiting());
  EXPECT_FALSE(thread.isRunnable());
}

struct WaitCase {
  const char* what;
  int interrupt;
  int timeout;
  bool skipping;
  bool interrupted;
  std::vector<int> ticks;  // elapsed ms of each tick
  int endsAt;              // index of the tick that ends the wait, -1 = still waiting after all
  bool reportsInterrupt;   // what every tick returns while the wait stands
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.what; }

class WaitLevels : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitLevels, EndsInTheRightTick) {
  const WaitCase& c = GetParam();
  ProbeObject target;
  TestThread thread;
  target.addWaiter(&thread, c.timeout, c.interrupt);
  int endedAt = -1;
  for (size_t i = 0; i < c.ticks.size() && endedAt < 0; ++i) {
    EXPECT_EQ(thread.tick(c.skipping, c.interrupted, c.ticks[i]), c.reportsInterrupt) << c.what << " tick " << i;
    if (!thread.isWaiting()) endedAt = static_cast<int>(i);
  }
  EXPECT_EQ(endedAt, c.endsAt) << c.what;
  EXPECT_EQ(target.hasWaiters(), c.endsAt < 0) << c.what;
  thread.stop();
  EXPECT_EQ(thread.refCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaitLevels,
    testing::Values(
        WaitCase{"none ignores skip and click", INTERRUPT_NONE, -1, true, true, {16, 16, 16}, -1, false},
        WaitCase{"skip wait ignores a click", INTERRUPT_SKIP, -1, false, true, {16, 16}, -1, false},
        WaitCase{"skip wait ends while skipping", INTERRUPT_SKIP, -1, true, false, {16}, 0, true},
        WaitCase{"click wait ends on a click", INTERRUPT_CLICK, -1, false, true, {16}, 0, true},
        WaitCase{"click wait ends while skipping", INTERRUPT_CLICK, -1, true, false, {16}, 0, true},
        WaitCase{"click wait holds without input", INTERRUPT_CLICK, -1, false, false, {16, 16}, -1, false},
        WaitCase{"timeout passes its sum", INTERRUPT_CLICK, 500, false, false, {200, 200, 200}, 2, false},
        WaitCase{"timeout reached exactly", INTERRUPT_NONE, 500, false, false, {250, 250}, 1, false},
        WaitCase{"timeout 499 ms is not 500", INTERRUPT_NONE, 500, false, false, {499}, -1, false},
        WaitCase{"click before the timeout", INTERRUPT_CLICK, 500, false, true, {1}, 0, true},
        WaitCase{"1 ms ticks", INTERRUPT_NONE, 3, true, true, {1, 1, 1, 1}, 2, false}));

TEST_F(VNThreadTest, EndedWaitsLeaveTheTargetsInKeyOrder) {
  // Waits are walked in pointer order; each that ends takes the thread off its target's list.
  Log order;
  ProbeObject targets[3];
  TestThread thread;
  for (ProbeObject& t : targets) {
    t.onRemoveWaiter = [&order, &targets](ProbeObject* self) {
      order.push_back(std::to_string(self - targets));
    };
  }
  // Registered in reverse, so registration order and key order differ.
  for (int i = 2; i >= 0; --i) targets[i].addWaiter(&thread, 100, INTERRUPT_CLICK);
  EXPECT_TRUE(thread.tick(false, true, 1));
  EXPECT_EQ(order, (Log{"0", "1", "2"}));
  for (ProbeObject& t : targets) EXPECT_FALSE(t.hasWaiters());
  EXPECT_EQ(thread.refCount(), 1);
}

TEST_F(VNThreadTest, SecondWaitOnTheSameObjectReplacesTheFirst) {
  ProbeObject target;
  TestThread thread;
  target.addWaiter(&thread, -1, INTERRUPT_NONE);
  target.addWaiter(&thread, 100, INTERRUPT_CLICK);
  ASSERT_EQ(thread.waits().size(), 1u);
  EXPECT_EQ(thread.waits().at(&target).timeout, 100);
  EXPECT_EQ(thread.waits().at(&target).interrupt, INTERRUPT_CLICK);
  thread.tick(false, false, 100);
  EXPECT_FALSE(thread.isWaiting());
  EXPECT_FALSE(target.hasWaiters());  // both list entries went with the one wait
  EXPECT_EQ(thread.refCount(), 1);
}

TEST_F(VNThreadTest, TickCountsRunTimeAndDelay) {
  TestThread thread;
  thread.setDelay(50);
  EXPECT_FALSE(thread.tick(false, false, 30));
  EXPECT_EQ(thread.delay(), 20);
  thread.tick(false, false, 30);
  EXPECT_EQ(thread.delay(), -10);
  thread.tick(false, false, 5);
  EXPECT_EQ(thread.delay(), -10);  // no longer counted once it ran out
  EXPECT_EQ(thread.runTime(), 65);
  thread.tick(false, false, 0x7fffffff);  // wraps like the millisecond clock, never traps
  EXPECT_EQ(thread.runTime(), -2147483584);  // 65 + 0x7fffffff modulo 2^32
  thread.start();
  EXPECT_EQ(thread.runTime(), 0);
  EXPECT_TRUE(thread.isRunnable());
  thread.stop();
  pass(0);
}

TEST_F(VNThreadTest, StartJoinsTheRunningListOnceAndCanRestart) {
  TestThread thread;
  thread.start();
  thread.start();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(thread.refCount(), 2);
  EXPECT_FALSE(thread.isEnded());
  thread.onStep = [](TestThread* self) { self->stop(); };
  pass(16);
  EXPECT_TRUE(running.empty());
  EXPECT_EQ(thread.refCount(), 1);
  thread.start();
  EXPECT_EQ(running.size(), 1u);
  EXPECT_EQ(thread.runTime(), 0);
  thread.stop();
  pass(0);
}

TEST_F(VNThreadTest, StopWakesItsWaitersAndLeavesItsTargets) {
  // a waits on target and is waited on by b and c; stopping a ends all three waits.
  Log log;
  ProbeObject target;
  TestThread a("a", &log), b("b", &log), c("c", &log);
  target.addWaiter(&a, -1, INTERRUPT_NONE);
  a.addWaiter(&b, -1, INTERRUPT_NONE);
  a.addWaiter(&c, 1000, INTERRUPT_CLICK);
  a.start();
  a.stop();
  EXPECT_TRUE(a.isEnded());
  EXPECT_EQ(log, (Log{"b", "c"}));
  EXPECT_FALSE(target.hasWaiters());
  EXPECT_FALSE(a.isWaiting());
  EXPECT_FALSE(b.isWaiting());
  EXPECT_FALSE(c.isWaiting());
  EXPECT_EQ(a.refCount(), 2);  // only the running list's, dropped at the next pass
  pass(0);
  EXPECT_EQ(a.refCount(), 1);
}

TEST_F(VNThreadTest, ScriptMethodsStopAndIsEnd) {
  TestThread thread;
  TestArgs args(&thread);
  thread.start();
  thread.invoke(&args, VNThread::METHOD_IS_END);
  EXPECT_EQ(args.resultKind(), IScriptThread::RESULT_BOOL);
  EXPECT_EQ(args.resultInt(), 0);
  thread.invoke(&args, VNThread::METHOD_STOP);
  EXPECT_TRUE(thread.isEnded());
  thread.invoke(&args, VNThread::METHOD_IS_END);
  EXPECT_EQ(args.resultInt(), 1);
  // Ids of the base class still reach it.
  ProbeObject target;
  TestThread caller;
  TestArgs wait(&caller, {-1, INTERRUPT_NONE});
  thread.invoke(&wait, VNObject::METHOD_WAIT);
  EXPECT_TRUE(caller.isWaiting());
  thread.stop();
  EXPECT_FALSE(caller.isWaiting());
  pass(0);
}

TEST_F(VNThreadTest, WaiterThatEndsWhileWaitedOnAndReleased) {
  // a waits on b and nothing else holds a: stopping a drops b's entry, which was a's last reference.
  int destroyed = 0;
  auto* a = new TestThread("a", nullptr, &destroyed);
  TestThread b;
  b.addWaiter(a, -1, INTERRUPT_NONE);
  a->release();
  ASSERT_EQ(destroyed, 0);
  a->stop();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(b.hasWaiters());
}

TEST_F(VNThreadTest, ThreadWaitingOnItself) {
  // With a timeout a wait on itself is a sleep; its own list entry is its last reference when the
  // script dropped its handle, and the thread must go away once, after the wait is over.
  int destroyed = 0;
  auto* sleeper = new TestThread("s", nullptr, &destroyed);
  TestArgs args(sleeper, {100, INTERRUPT_NONE});
  sleeper->invoke(&args, VNObject::METHOD_WAIT);
  EXPECT_TRUE(sleeper->isWaiting());
  EXPECT_EQ(sleeper->refCount(), 2);
  EXPECT_FALSE(sleeper->tick(false, false, 60));
  EXPECT_TRUE(sleeper->isWaiting());
  sleeper->release();
  sleeper->tick(false, false, 40);
  EXPECT_EQ(destroyed, 1);

  // Without a limit only stop ends it.
  auto* stuck = new TestThread("u", nullptr, &destroyed);
  TestArgs forever(stuck, {});
  stuck->invoke(&forever, VNObject::METHOD_WAIT);
  stuck->tick(true, true, 1000);
  EXPECT_TRUE(stuck->isWaiting());
  stuck->release();
  EXPECT_EQ(destroyed, 1);
  stuck->stop();
  EXPECT_EQ(destroyed, 2);
}

TEST_F(VNThreadTest, WaitingThreadResumesAfterTheThreadItWaitsOnEnds) {
  // b sleeps 100 ms and ends; a waits on it and then finishes. Neither is stepped while blocked.
  Log log;
  auto* a = new TestThread("a", &log);
  auto* b = new TestThread("b", &log);
  b->onStep = [](TestThread* self) {
    if (self->steps == 1) {
      self->setDelay(100);
    } else {
      self->stop();
    }
  };
  a->onStep = [b](TestThread* self) {
    if (self->steps == 1) {
      b->addWaiter(self, -1, INTERRUPT_NONE);
    } else {
      self->stop();
    }
  };
  b->start();
  a->start();
  a->release();
  b->release();
  pass(16);
  EXPECT_EQ(a->steps, 1);
  EXPECT_EQ(b->steps, 1);
  pass(50);
  EXPECT_EQ(b->steps, 1);
  pass(50);  // b's delay runs out, it ends and wakes a, which runs in the same pass
  EXPECT_EQ(log, (Log{"a"}));
  EXPECT_TRUE(running.empty());
}

}  // namespace
