#include "platform/app/QelApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/QelClock.h"

namespace {

const QelAccelEntry kEntries[] = {
    {QEL_ACCEL_VIRTKEY, 0x74, 40022},                   // F5
    {QEL_ACCEL_VIRTKEY | QEL_ACCEL_ALT, 'Q', 40003},    // Alt+Q
    {QEL_ACCEL_VIRTKEY | QEL_ACCEL_SHIFT, 'S', 40100},  // Shift+S
};
const QelAccelTable kTables[] = {{"ACCELERATOR", kEntries, 3}};
const QelResourceSet kResources = {kTables, 1, nullptr, 0, nullptr, 0, nullptr, 0};

std::vector<std::string> gTrace;

intptr_t recordingProc(QelWindow* w, uint32_t message, uintptr_t wParam, intptr_t) {
  gTrace.push_back(std::string(static_cast<const char*>(w->userData)) + ":" + std::to_string(message) +
                   ":" + std::to_string(wParam & 0xFFFF));
  return 0;
}

int greyed40022(QelWindow*, unsigned id) { return id != 40022; }

struct HookState {
  const char* name;
  int consume;
  QelMessageHook* self;
  QelMessageHook* removeOther;
};

int hookFn(QelMsg*, void* user) {
  auto* s = static_cast<HookState*>(user);
  gTrace.push_back(std::string("hook ") + s->name);
  if (s->self) {
    EXPECT_EQ(qelAppRemoveMessageHook(s->self), 0);
    s->self = nullptr;
  }
  if (s->removeOther) {
    EXPECT_EQ(qelAppRemoveMessageHook(s->removeOther), 0);
    s->removeOther = nullptr;
  }
  return s->consume;
}

class QelAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrace.clear();
    drainMessages();  // what an earlier test posted and left is not this test's
    qelAppInit(&kResources);
    top = qelWindowCreate(nullptr, recordingProc, const_cast<char*>("top"));
    child = qelWindowCreate(top, recordingProc, const_cast<char*>("child"));
    other = qelWindowCreate(nullptr, recordingProc, const_cast<char*>("other"));
  }
  void TearDown() override {
    for (QelMessageHook* h : hooks) qelAppRemoveMessageHook(h);
    for (QelWindow* w : {top, child, other}) {
      qelAppSetAccelerators(w, nullptr);
      qelWindowDestroy(w);
    }
    qelAppSetKeyState(QEL_VK_SHIFT, false);
    qelAppSetKeyState(QEL_VK_CONTROL, false);
    drainMessages();
    qelAppInit(nullptr);
  }
  static void drainMessages() {
    QelMsg m;
    while (qelAppPeekMessage(&m)) {
    }
    qelAppWaitMessages(0);
  }
  void send(QelWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam = 0) {
    QelMsg m{w, message, wParam, lParam};
    qelAppDispatchMessage(&m);
  }
  QelMessageHook* addHook(HookState* s) {
    QelMessageHook* h = qelAppAddMessageHook(hookFn, s);
    hooks.push_back(h);
    return h;
  }

  QelWindow* top = nullptr;
  QelWindow* child = nullptr;
  QelWindow* other = nullptr;
  std::vector<QelMessageHook*> hooks;
};

TEST_F(QelAppTest, AcceleratorConsumesKeyDownOfItsWindowAndChildrenOnly) {
  qelAppSetAccelerators(top, "accelerator");  // resource names ignore case
  HookState h{"h", 0, nullptr, nullptr};
  addHook(&h);

  send(child, QEL_WM_KEYDOWN, 0x74);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"top:273:40022"}));

  gTrace.clear();
  send(child, QEL_WM_KEYUP, 0x74);  // the key-up passes on to hooks and the window
  EXPECT_EQ(gTrace, (std::vector<std::string>{"hook h", "child:257:116"}));

  gTrace.clear();
  send(other, QEL_WM_KEYDOWN, 0x74);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"hook h", "other:256:116"}));
}

TEST_F(QelAppTest, AcceleratorMatchesTheExactModifierState) {
  qelAppSetAccelerators(top, "ACCELERATOR");
  send(top, QEL_WM_KEYDOWN, 'Q');  // without Alt: not Alt+Q
  send(top, QEL_WM_SYSKEYDOWN, 'Q', kQelKeyAltBit);
  send(top, QEL_WM_KEYDOWN, QEL_VK_SHIFT);
  EXPECT_EQ(qelAppIsModifierDown(0), 1);
  EXPECT_EQ(qelAppIsModifierDown(1), 0);
  EXPECT_EQ(qelAppIsModifierDown(2), 0);
  send(top, QEL_WM_KEYDOWN, 0x74);  // Shift+F5 is not F5
  send(top, QEL_WM_KEYDOWN, 'S');
  send(top, QEL_WM_KEYUP, QEL_VK_SHIFT);
  EXPECT_EQ(qelAppIsModifierDown(0), 0);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"top:256:81", "top:273:40003", "top:256:16", "top:256:116",
                                              "top:273:40100", "top:257:16"}));
}

TEST_F(QelAppTest, GreyedCommandSwallowsItsKeyWithoutACommand) {
  top->commandEnabled = greyed40022;
  qelAppSetAccelerators(top, "ACCELERATOR");
  send(top, QEL_WM_KEYDOWN, 0x74);
  EXPECT_TRUE(gTrace.empty());
}

TEST_F(QelAppTest, RemovingAcceleratorsOfAWindowAndMissingTables) {
  qelAppSetAccelerators(top, "NOSUCHTABLE");
  qelAppSetAccelerators(nullptr, "ACCELERATOR");
  send(top, QEL_WM_KEYDOWN, 0x74);
  qelAppSetAccelerators(top, "ACCELERATOR");
  qelAppSetAccelerators(top, "ACCELERATOR");  // two nodes: both go on removal
  qelAppSetAccelerators(top, nullptr);
  send(top, QEL_WM_KEYDOWN, 0x74);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"top:256:116", "top:256:116"}));
}

TEST_F(QelAppTest, NewestHookFirstAndAConsumingHookEndsDispatch) {
  HookState first{"first", 0, nullptr, nullptr};
  HookState second{"second", 1, nullptr, nullptr};
  addHook(&first);
  addHook(&second);
  send(top, QEL_WM_MOUSEMOVE, 0);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"hook second"}));
  second.consume = 0;
  gTrace.clear();
  send(top, QEL_WM_MOUSEMOVE, 0);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"hook second", "hook first", "top:512:0"}));
}

TEST_F(QelAppTest, HooksMayRemoveThemselvesOrOthersDuringDispatch) {
  HookState first{"first", 0, nullptr, nullptr};
  HookState second{"second", 0, nullptr, nullptr};
  HookState third{"third", 0, nullptr, nullptr};
  QelMessageHook* h1 = addHook(&first);
  QelMessageHook* h2 = addHook(&second);
  QelMessageHook* h3 = addHook(&third);
  third.self = h3;        // the walk's current node
  third.removeOther = h2; // the walk's next node
  send(top, QEL_WM_MOUSEMOVE, 0);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"hook third", "hook first", "top:512:0"}));
  EXPECT_EQ(qelAppRemoveMessageHook(h3), -1);  // already gone
  gTrace.clear();
  send(top, QEL_WM_MOUSEMOVE, 0);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"hook first", "top:512:0"}));
  EXPECT_EQ(qelAppRemoveMessageHook(h1), 0);
  hooks.clear();
}

TEST_F(QelAppTest, RemovingUnknownHandlesFails) {
  EXPECT_EQ(qelAppRemoveMessageHook(nullptr), -1);
  alignas(8) unsigned char foreign[64] = {};
  EXPECT_EQ(qelAppRemoveMessageHook(reinterpret_cast<QelMessageHook*>(foreign)), -1);
  EXPECT_EQ(qelAppAddMessageHook(nullptr, nullptr), nullptr);
}

TEST_F(QelAppTest, PostedMessagesComeOutInOrder) {
  qelAppPostMessage(top, QEL_WM_SIZE, 1, 2);
  qelAppPostMessage(child, QEL_WM_CLOSE, 0, 0);
  QelMsg m;
  ASSERT_EQ(qelAppPeekMessage(&m), 1);
  EXPECT_EQ(m.window, top);
  EXPECT_EQ(m.message, QEL_WM_SIZE);
  EXPECT_EQ(m.lParam, 2);
  ASSERT_EQ(qelAppPeekMessage(&m), 1);
  EXPECT_EQ(m.message, QEL_WM_CLOSE);
  EXPECT_EQ(qelAppPeekMessage(&m), 0);
}

// The main loop's idle wait, on the real clock. Every wait has a long but finite limit, so a
// wake that went missing fails the test instead of hanging it.
constexpr int kLongWaitMs = 30000;

uint32_t msWaited(int timeoutMs) {
  const uint32_t start = qelClockNow();
  qelAppWaitMessages(timeoutMs);
  return qelClockNow() - start;
}

TEST(QelAppWait, EndsAtOnceForAMessageOrWakeThatCameFirst) {
  qelAppPostMessage(nullptr, QEL_WM_SIZE, 0, 0);
  EXPECT_LT(msWaited(kLongWaitMs), 10000u);
  QelMsg m;
  EXPECT_EQ(qelAppPeekMessage(&m), 1);
  qelAppWaitMessages(0);  // may take the wake the post left behind
  qelAppWake();
  EXPECT_LT(msWaited(kLongWaitMs), 10000u);
}

TEST(QelAppWait, AnotherThreadsPostOrWakeEndsTheWait) {
  // The other thread may come before the wait starts or during it; either way the wait ends.
  for (int round = 0; round < 20; ++round) {
    const bool post = round % 2 == 0;
    std::thread other([post] {
      if (post) {
        qelAppPostMessage(nullptr, QEL_WM_CLOSE, static_cast<uintptr_t>(7), 0);
      } else {
        qelAppWake();
      }
    });
    EXPECT_LT(msWaited(kLongWaitMs), 10000u) << "round " << round;
    other.join();
    QelMsg m;
    if (post) {
      // Taken as soon as the wait ends, whichever of the two came first.
      while (!qelAppPeekMessage(&m)) qelAppWaitMessages(kLongWaitMs);
      EXPECT_EQ(m.message, QEL_WM_CLOSE);
      EXPECT_EQ(m.wParam, 7u);
    }
    qelAppWaitMessages(0);  // a wake left over from this round does not reach the next
  }
}

TEST(QelAppWait, TimesOutWhenNothingComes) {
  QelMsg m;
  while (qelAppPeekMessage(&m)) {
  }  // messages earlier tests posted and left
  qelAppWaitMessages(0);  // takes any wake left by earlier posts
  EXPECT_GE(msWaited(20), 19u);  // the clock counts whole ms
  EXPECT_EQ(qelAppPeekMessage(&m), 0);
}

TEST(QelAppWait, VirtualClockNeverBlocksAndMovesNothing) {
  qelAppWaitMessages(0);  // takes any wake left by earlier posts
  qelClockUseVirtual(500);
  const uint32_t start = qelMonotonicClockEnv.now();
  qelAppWaitMessages(kLongWaitMs);
  EXPECT_LT(qelMonotonicClockEnv.now() - start, 10000u);
  EXPECT_EQ(qelClockNow(), 500u);
  qelClockUseMonotonic();
}

TEST(QelTextOps, CopiesAndConvertsWithoutSplittingCharacters) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  qelTextOps.copyNoSplit(buf, "a\x95\x5C" "b", 2);  // the double-byte character does not fit
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], '\0');
  EXPECT_EQ(qelTextOps.size("abc"), 4u);
  EXPECT_EQ(qelTextOps.size2(""), 1u);

  const char16_t* wide = u"\u8868a";  // "表a": 3 bytes in CP932
  EXPECT_EQ(qelTextOps.utf16Size(wide), 4u);
  EXPECT_EQ(qelTextOps.fromUtf16(buf, wide, sizeof buf), 4);
  EXPECT_STREQ(buf, "\x95\x5C" "a");
  // Too small: fails but stays terminated, cut before the double-byte character.
  EXPECT_EQ(qelTextOps.fromUtf16(buf, wide, 2), 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace
