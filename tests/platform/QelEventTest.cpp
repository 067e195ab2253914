/*
 * Tests the event hook list: hooks are added with a class mask and a user pointer, dispatch calls
 * the matching ones newest first, and removal by function works even from inside a hook. SetUp
 * restarts the module and clears gSeen, so every test starts with no hooks.
 */
#include "platform/screen/QelEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gSeen;

int recordA(QelEvent* e, void*) {
  // Each recorder logs its letter and the event's class, the top byte of code.
  gSeen.push_back("A" + std::to_string(e->code >> 24));
  return 1;
}
int recordB(QelEvent* e, void*) {
  gSeen.push_back("B" + std::to_string(e->code >> 24));
  return 0;
}
int recordC(QelEvent* e, void* user) {
  gSeen.push_back(std::string(static_cast<const char*>(user)) + std::to_string(e->code >> 24));
  return 0;
}
int removesItself(QelEvent*, void*) {
  gSeen.push_back("R");
  qelEventRemoveHook(removesItself);
  qelEventRemoveHook(recordA);  // later in the walk: must not be called any more
  return 0;
}

class QelEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEventModuleStart();
    gSeen.clear();
  }
  void TearDown() override { qelEventModuleStop(); }
  static void send(uint32_t code) {
    // Only the code is set; the other fields are zero.
    QelEvent e{code, nullptr, 0, 0, 0, 0, 0};
    qelEventDispatch(&e);
  }
};

TEST_F(QelEventTest, HooksSeeOnlyTheClassesOfTheirMaskNewestFirst) {
  ASSERT_EQ(qelEventAddHook(recordA, QEL_EVENT_CLASS_KEY, nullptr), 0);
  ASSERT_EQ(qelEventAddHook(recordB, QEL_EVENT_CLASS_MOUSE, nullptr), 0);
  ASSERT_EQ(qelEventAddHook(recordC, 0x07000000, const_cast<char*>("C")), 0);
  send(QEL_EVENT_KEY_DOWN);
  send(QEL_EVENT_MOUSE_WHEEL);
  send(QEL_EVENT_CLOSE);
  // Dispatching null adds nothing to gSeen.
  qelEventDispatch(nullptr);
  // The mask 0x07000000 takes all three classes sent here, so C, the newest hook, comes first each
  // time.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"C2", "A2", "C4", "B4", "C1"}));
}

TEST_F(QelEventTest, RemoveTakesEveryHookOfTheFunction) {
  qelEventAddHook(recordC, QEL_EVENT_CLASS_KEY, const_cast<char*>("x"));
  qelEventAddHook(recordA, QEL_EVENT_CLASS_KEY, nullptr);
  qelEventAddHook(recordC, QEL_EVENT_CLASS_KEY, const_cast<char*>("y"));
  // Remove returns how many hooks it took: both recordC entries, then none.
  EXPECT_EQ(qelEventRemoveHook(recordC), 2);
  EXPECT_EQ(qelEventRemoveHook(recordC), 0);
  send(QEL_EVENT_KEY_UP);
  EXPECT_EQ(gSeen, (std::vector<std::string>{"A2"}));
}

TEST_F(QelEventTest, AHookRemovingItselfAndOthersDuringDispatchIsSafe) {
  qelEventAddHook(recordA, QEL_EVENT_CLASS_KEY, nullptr);
  qelEventAddHook(removesItself, QEL_EVENT_CLASS_KEY, nullptr);
  qelEventAddHook(recordB, QEL_EVENT_CLASS_KEY, nullptr);
  send(QEL_EVENT_KEY_DOWN);
  send(QEL_EVENT_KEY_DOWN);
  // B is newest, so it runs before R, which removes recordA while the walk is still to reach it;
  // the second send reaches only B.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"B2", "R", "B2"}));
}

// A second ModuleStart without a stop still drops the hook added before it.
TEST_F(QelEventTest, ModuleStartEmptiesTheList) {
  qelEventAddHook(recordA, QEL_EVENT_CLASS_KEY, nullptr);
  qelEventModuleStart();
  send(QEL_EVENT_KEY_DOWN);
  EXPECT_TRUE(gSeen.empty());
}

}  // namespace
