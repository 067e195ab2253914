#include "engine/object/VNObject.h"

#include <gtest/gtest.h>

#include "tests/common/LogCapture.h"

#include "tests/engine/VNTestObjects.h"

namespace {

using Log = std::vector<std::string>;

TEST(VNObjectTest, LastReleaseDeletesExactlyOnce) {
  int destroyed = 0;
  auto* object = new ProbeObject(&destroyed);
  EXPECT_EQ(object->refCount(), 1);
  EXPECT_EQ(object->addRef(), 2);
  EXPECT_EQ(object->release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(VNObjectTest, ReleaseDuringDestructionLogsAndDeletesNothing) {
  // A waiter that drops its reference on wake-up while the object is already being destroyed takes
  // the count below zero: that is logged, and the object is still deleted only once.
  int destroyed = 0;
  auto* target = new ProbeObject(&destroyed);
  TestThread thread;
  thread.onWake = [](TestThread*, VNObject* from) { from->release(); };
  target->addWaiter(&thread, -1, INTERRUPT_NONE);

  LogCapture capture;
  target->release();
  std::string log = capture.text();
  EXPECT_NE(log.find("warn invalid release"), std::string::npos);
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(thread.isWaiting());
  EXPECT_EQ(thread.refCount(), 1);
}

TEST(VNObjectTest, WakesWaitersInRegistrationOrderAndDropsThem) {
  // Woken once by wakeWaiters and once by the object's destruction.
  Log log;
  TestThread a("a", &log), b("b", &log);
  auto* target = new ProbeObject;
  target->addWaiter(&a, -1, INTERRUPT_NONE);
  target->addWaiter(&b, 300, INTERRUPT_CLICK);
  target->addWaiter(&a, 100, INTERRUPT_SKIP);  // stands twice in the list, once in a's map
  EXPECT_EQ(a.refCount(), 3);
  ASSERT_EQ(a.waits().size(), 1u);
  EXPECT_EQ(a.waits().at(target).timeout, 100);
  EXPECT_EQ(a.waits().at(target).interrupt, INTERRUPT_SKIP);

  target->wakeWaiters();
  EXPECT_EQ(log, (Log{"a", "b", "a"}));
  EXPECT_FALSE(target->hasWaiters());
  EXPECT_EQ(a.refCount(), 1);
  EXPECT_EQ(b.refCount(), 1);

  log.clear();
  target->addWaiter(&b, -1, INTERRUPT_NONE);
  target->addWaiter(&a, -1, INTERRUPT_NONE);
  target->release();
  EXPECT_EQ(log, (Log{"b", "a"}));
  for (TestThread* t : {&a, &b}) {
    EXPECT_FALSE(t->isWaiting());
    EXPECT_EQ(t->refCount(), 1);
    // The wait map no longer points at the dead object, so ticking touches nothing freed.
    EXPECT_FALSE(t->tick(false, true, 16));
  }
}

TEST(VNObjectTest, NoWaitWithoutThreadOrWithZeroTimeout) {
  ProbeObject target, other;
  TestThread thread;
  target.addWaiter(nullptr, -1, INTERRUPT_NONE);
  target.addWaiter(&other, -1, INTERRUPT_NONE);  // not a thread: nothing could wake it
  target.addWaiter(&thread, 0, INTERRUPT_NONE);
  EXPECT_FALSE(target.hasWaiters());
  EXPECT_FALSE(thread.isWaiting());
  EXPECT_EQ(other.refCount(), 1);
}

TEST(VNObjectTest, WaitMethodUsesCallerTimeoutAndInterrupt) {
  ProbeObject target;
  TestThread thread;

  TestArgs immediate(&thread, {0});
  target.invoke(&immediate, VNObject::METHOD_WAIT);
  EXPECT_FALSE(thread.isWaiting());

  TestArgs outside(nullptr, {});
  target.invoke(&outside, VNObject::METHOD_WAIT);
  EXPECT_FALSE(target.hasWaiters());

  TestArgs defaults(&thread, {});
  target.invoke(&defaults, VNObject::METHOD_WAIT);
  ASSERT_TRUE(thread.isWaiting());
  EXPECT_EQ(thread.waits().at(&target).timeout, -1);
  EXPECT_EQ(thread.waits().at(&target).interrupt, INTERRUPT_NONE);

  TestArgs given(&thread, {500, INTERRUPT_CLICK});
  target.invoke(&given, VNObject::METHOD_WAIT);
  EXPECT_EQ(thread.waits().at(&target).timeout, 500);
  EXPECT_EQ(thread.waits().at(&target).interrupt, INTERRUPT_CLICK);

  target.invoke(&given, 12345);  // an id no table gives does nothing
  EXPECT_EQ(thread.refCount(), 3);
  thread.stop();
}

TEST(VNObjectTest, RemoveWaiterDropsEveryEntryWithoutWaking) {
  Log log;
  TestThread a("a", &log), b("b", &log);
  ProbeObject target;
  target.addWaiter(&a, -1, INTERRUPT_NONE);
  target.addWaiter(&b, -1, INTERRUPT_NONE);
  target.addWaiter(&a, -1, INTERRUPT_NONE);
  target.removeWaiter(&a);
  EXPECT_EQ(a.refCount(), 1);
  EXPECT_FALSE(a.isWaiting());  // else a's map would point at target after it is gone
  EXPECT_TRUE(log.empty());
  target.wakeWaiters();
  EXPECT_EQ(log, (Log{"b"}));
}

TEST(VNObjectTest, WaiterMayEditTheListFromWake) {
  // The woken thread takes itself off the list (dropping its second entry) and waits again on the
  // same object; the walk must neither use a freed entry nor miss the new one.
  Log log;
  TestThread a("a", &log), b("b", &log);
  ProbeObject target;
  bool rewaited = false;
  a.onWake = [&](TestThread* self, VNObject* from) {
    from->removeWaiter(self);
    if (!rewaited) {
      rewaited = true;
      from->addWaiter(self, -1, INTERRUPT_NONE);
    }
  };
  target.addWaiter(&a, -1, INTERRUPT_NONE);
  target.addWaiter(&a, -1, INTERRUPT_NONE);
  target.addWaiter(&b, -1, INTERRUPT_NONE);
  target.wakeWaiters();
  EXPECT_EQ(log, (Log{"a", "b", "a"}));
  EXPECT_EQ(a.refCount(), 1);
  EXPECT_FALSE(target.hasWaiters());
}

TEST(VNObjectTest, WakeAfterWaiterWasReleasedElsewhere) {
  // The waiter list's reference is the thread's last one: it must stay alive through its wake-up
  // and be deleted once after it.
  int destroyed = 0;
  auto* thread = new TestThread("t", nullptr, &destroyed);
  bool woke = false;
  thread->onWake = [&](TestThread* self, VNObject*) { woke = !self->isWaiting(); };
  ProbeObject target;
  target.addWaiter(thread, -1, INTERRUPT_NONE);
  thread->release();
  EXPECT_EQ(destroyed, 0);
  target.wakeWaiters();
  EXPECT_TRUE(woke);
  EXPECT_EQ(destroyed, 1);
}

TEST(VNObjectTest, WakerReleasingTheWaitedObjectKeepsItAliveForTheWalk) {
  // A thread that drops the last reference to the object it was woken by must not pull it away
  // under the rest of the walk.
  Log log;
  int destroyed = 0;
  auto* target = new ProbeObject(&destroyed);
  TestThread a("a", &log), b("b", &log);
  a.onWake = [](TestThread*, VNObject* from) { from->release(); };
  target->addWaiter(&a, -1, INTERRUPT_NONE);
  target->addWaiter(&b, -1, INTERRUPT_NONE);
  target->wakeWaiters();
  EXPECT_EQ(log, (Log{"a", "b"}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(b.isWaiting());
}

}  // namespace
