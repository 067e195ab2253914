#include "platform/log/QelLogConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/QelLog.h"
#include "platform/headless/QelNullSound.h"
#include "platform/sound/QelMixer.h"

namespace {

// A view that records what the console asks of its window.
struct FakeWindow {
  std::string windowClass, title, text;
  int setTextCalls = 0;
  bool visible = false;
  std::vector<void*> placedBehind;
};
std::vector<FakeWindow*> gWindows;
int gDestroyed = 0;
bool gCreateFails = false;

const QelLogConsoleView kFakeView = {
    [](const char* windowClass, const char* title) -> void* {
      if (gCreateFails) return nullptr;
      auto* w = new FakeWindow;
      w->windowClass = windowClass;
      w->title = title;
      gWindows.push_back(w);
      return w;
    },
    [](void* window) {
      ++gDestroyed;
      delete static_cast<FakeWindow*>(window);
    },
    [](void* window, const char* text, size_t length) {
      auto* w = static_cast<FakeWindow*>(window);
      w->text.assign(text, length);
      w->visible = true;
      ++w->setTextCalls;
    },
    [](void* window) -> int { return static_cast<FakeWindow*>(window)->visible ? 1 : 0; },
    [](void* window, void* mainWindow) { static_cast<FakeWindow*>(window)->placedBehind.push_back(mainWindow); },
};

class QelLogConsoleModel : public ::testing::Test {
 protected:
  void SetUp() override {
    gWindows.clear();
    gDestroyed = 0;
    gCreateFails = false;
    qelLogConsoleSetView(&kFakeView);
    console = qelLogConsoleCreate();
    ASSERT_NE(console, nullptr);
  }
  void TearDown() override {
    qelLogConsoleDestroy(console);
    qelLogConsoleSetView(nullptr);
    qelLogSetMainWindow(nullptr);
  }
  std::string text() const { return std::string(qelLogConsoleText(console), qelLogConsoleLength(console)); }
  QelLogConsole* console = nullptr;
};

}  // namespace

TEST_F(QelLogConsoleModel, LinesEndInCrLfAndPartialLinesJoin) {
  qelLogConsoleAppend(console, "one\ntw");
  qelLogConsoleAppend(console, "o\n\nthree");
  EXPECT_EQ(text(), "one\r\ntwo\r\n\r\nthree");
  EXPECT_EQ(qelLogConsoleLineCount(console), 3);
  ASSERT_EQ(gWindows.size(), 1u);  // one window, made by the first message
  EXPECT_EQ(gWindows[0]->windowClass, "QEL CONSOLE");
  EXPECT_EQ(gWindows[0]->title, "Log Window");
  EXPECT_EQ(gWindows[0]->text, text());
  EXPECT_EQ(gWindows[0]->setTextCalls, 2);
}

TEST_F(QelLogConsoleModel, LongMessageIsCutAt1023BytesWithoutSplittingACharacter) {
  qelLogConsoleAppend(console, std::string(2000, 'a').c_str());
  EXPECT_EQ(text(), std::string(1023, 'a'));
  qelLogConsoleDestroy(console);
  console = qelLogConsoleCreate();
  const std::string straddle = std::string(1022, 'b') + "\x83\x41" "rest";
  qelLogConsoleAppend(console, straddle.c_str());
  EXPECT_EQ(text(), std::string(1022, 'b'));
  // A trail byte of 0x5C or a '\n'-looking split never cuts a character in half.
  qelLogConsoleAppend(console, "\n\x95\x5C\n");
  EXPECT_EQ(text().substr(1022), "\r\n\x95\x5C\r\n");
}

TEST_F(QelLogConsoleModel, OldestLinesGoWhenTheLineLimitIsReached) {
  for (int i = 0; i < 2047; ++i) qelLogConsoleAppend(console, (std::to_string(i) + "\n").c_str());
  EXPECT_EQ(qelLogConsoleLineCount(console), 2047);
  EXPECT_EQ(text().substr(0, 3), "0\r\n");
  qelLogConsoleAppend(console, "2047\n");
  EXPECT_EQ(qelLogConsoleLineCount(console), 2047);
  EXPECT_EQ(text().substr(0, 3), "1\r\n");
  // Several lines in one message each push one old line out.
  qelLogConsoleAppend(console, "a\nb\nc\n");
  EXPECT_EQ(qelLogConsoleLineCount(console), 2047);
  EXPECT_EQ(text().substr(0, 3), "4\r\n");
  EXPECT_EQ(text().substr(text().size() - 9), "a\r\nb\r\nc\r\n");
}

TEST_F(QelLogConsoleModel, OldestLinesGoWhenTheByteLimitIsReached) {
  // 1000-byte lines: 32 fit (32 * 1002 = 32064), the 33rd would pass 32764 bytes.
  const std::string body(1000, 'x');
  for (int i = 0; i < 32; ++i) {
    std::string line = body;
    line[0] = static_cast<char>('A' + i);
    qelLogConsoleAppend(console, (line + "\n").c_str());
  }
  EXPECT_EQ(qelLogConsoleLength(console), 32u * 1002u);
  EXPECT_EQ(text()[0], 'A');
  qelLogConsoleAppend(console, (body + "\n").c_str());
  EXPECT_EQ(text()[0], 'B');
  EXPECT_EQ(qelLogConsoleLineCount(console), 32);
  EXPECT_LE(qelLogConsoleLength(console), kQelLogConsoleMaxBytes);

  // Filling to exactly the limit in the stored form is allowed; one byte more is not.
  qelLogConsoleDestroy(console);
  console = qelLogConsoleCreate();
  for (int i = 0; i < 32; ++i) qelLogConsoleAppend(console, (body + "\n").c_str());
  const size_t room = kQelLogConsoleMaxBytes - qelLogConsoleLength(console);  // 700
  qelLogConsoleAppend(console, (std::string(room - 2, 'y') + "\n").c_str());
  EXPECT_EQ(qelLogConsoleLength(console), kQelLogConsoleMaxBytes);
  EXPECT_EQ(text()[0], 'x');
  qelLogConsoleAppend(console, "z");
  EXPECT_EQ(qelLogConsoleLength(console), kQelLogConsoleMaxBytes - 1002 + 1);

  // The check counts the stored "\r\n": a piece that fits only without its '\r' makes room first.
  qelLogConsoleDestroy(console);
  console = qelLogConsoleCreate();
  for (int i = 0; i < 32; ++i) qelLogConsoleAppend(console, (body + "\n").c_str());
  qelLogConsoleAppend(console, (std::string(room - 1, 'y') + "\n").c_str());
  EXPECT_EQ(qelLogConsoleLength(console), 31u * 1002u + room + 1);
  EXPECT_EQ(qelLogConsoleLineCount(console), 32);
}

TEST_F(QelLogConsoleModel, ALineWithoutBreaksIsEmptiedWholeWhenItFills) {
  // 32 messages of 1000 bytes without '\n' make one line; the next message does not fit beside it.
  const std::string chunk(1000, 'q');
  for (int i = 0; i < 32; ++i) qelLogConsoleAppend(console, chunk.c_str());
  EXPECT_EQ(qelLogConsoleLength(console), 32000u);
  EXPECT_EQ(qelLogConsoleLineCount(console), 0);
  qelLogConsoleAppend(console, (std::string(900, 'r') + "\n").c_str());
  EXPECT_EQ(text(), std::string(900, 'r') + "\r\n");
  EXPECT_EQ(qelLogConsoleLineCount(console), 1);
}

TEST_F(QelLogConsoleModel, StaysBehindTheMainWindow) {
  int mainWindow = 0;
  qelLogSetMainWindow(&mainWindow);  // nothing to order yet
  QelLogSink* sink = qelLogSinkCreate(kQelLogSinkConsole, nullptr);
  qelLogSinkWrite(sink, "hello\n");
  ASSERT_EQ(qelLogConsoleCurrent(), sink->target);
  ASSERT_EQ(gWindows.size(), 1u);
  FakeWindow* window = gWindows[0];
  EXPECT_EQ(window->placedBehind, std::vector<void*>{&mainWindow});
  // A hidden console is not reordered; the next message shows it again and orders it.
  window->visible = false;
  qelLogSetMainWindow(&mainWindow);
  EXPECT_EQ(window->placedBehind.size(), 1u);
  qelLogSinkWrite(sink, "again\n");
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(window->placedBehind.size(), 2u);
  qelLogSetMainWindow(&mainWindow);
  EXPECT_EQ(window->placedBehind.size(), 3u);
  qelLogSinkDestroy(sink);
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(qelLogConsoleCurrent(), nullptr);
}

TEST_F(QelLogConsoleModel, WithoutAWindowMessagesGoToStderr) {
  gCreateFails = true;  // no display
  ::testing::internal::CaptureStderr();
  qelLogConsoleAppend(console, "\x95\x5C\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\xE8\xA1\xA8\n");  // shown as UTF-8
  EXPECT_EQ(text(), "\x95\x5C\r\n");  // the model keeps it for when a window comes
  gCreateFails = false;
  qelLogConsoleAppend(console, "next\n");
  ASSERT_EQ(gWindows.size(), 1u);
  EXPECT_EQ(gWindows[0]->text, "\x95\x5C\r\nnext\r\n");
}

// With a window the message still reaches stderr, once: without a window manager the console
// hides behind the game window, and stderr is where someone who started the game looks.
TEST_F(QelLogConsoleModel, WithAWindowMessagesAlsoGoToStderrOnce) {
  ::testing::internal::CaptureStderr();
  qelLogConsoleAppend(console, "first\n");
  qelLogConsoleAppend(console, "\x95\x5C\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first\n\xE8\xA1\xA8\n");
  ASSERT_EQ(gWindows.size(), 1u);
  EXPECT_EQ(gWindows[0]->text, "first\r\n\x95\x5C\r\n");
}

// A note about the machine is kept and reaches stderr but brings no window up, nor back once the
// player closed it; the next message shows it with the rest, and a shown console shows it at once.
TEST_F(QelLogConsoleModel, ANoteIsKeptWithoutShowingTheConsole) {
  QelLogSink* sink = qelLogSinkCreate(kQelLogSinkConsole, nullptr);
  QelLogSink* before = qelLogSetSink(kQelLogSlotDefault, sink);
  ::testing::internal::CaptureStderr();
  qelLogNote("screen: %s\n", "a note");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "screen: a note\n");
  EXPECT_TRUE(gWindows.empty());
  qelLogPrintf(0, "an error\n");
  EXPECT_EQ(gWindows.size(), 1u);
  if (gWindows.size() != 1u) {  // put the process's log back before giving up
    qelLogSetSink(kQelLogSlotDefault, before);
    qelLogSinkDestroy(sink);
    return;
  }
  FakeWindow* window = gWindows[0];
  EXPECT_EQ(window->text, "screen: a note\r\nan error\r\n");
  qelLogNote("shown at once\n");
  EXPECT_EQ(window->text, "screen: a note\r\nan error\r\nshown at once\r\n");
  window->visible = false;  // closed by the player
  const int calls = window->setTextCalls;
  qelLogNote("kept\n");
  EXPECT_FALSE(window->visible);
  EXPECT_EQ(window->setTextCalls, calls);
  qelLogSetSink(kQelLogSlotDefault, before);
  qelLogSinkDestroy(sink);
}

// A machine without a sound card is no error of the game: the mixer's note that it plays
// silently is kept without opening the console over the game.
TEST_F(QelLogConsoleModel, ASoundDeviceThatDoesNotOpenLeavesTheConsoleShut) {
  QelLogSink* sink = qelLogSinkCreate(kQelLogSinkConsole, nullptr);
  QelLogSink* before = qelLogSetSink(kQelLogSlotDefault, sink);
  QelSoundEnv broken = qelNullSoundEnv;
  broken.open = [](QelMixer*) { return -1; };
  broken.name = "broken";
  qelSoundUseEnv(&broken);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qelMixerCreate(44100, 2, nullptr), nullptr);
  const std::string said = ::testing::internal::GetCapturedStderr();
  qelSoundUseEnv(nullptr);
  EXPECT_NE(said.find("sound: the broken device did not open"), std::string::npos) << said;
  EXPECT_TRUE(gWindows.empty());
  qelLogSetSink(kQelLogSlotDefault, before);
  qelLogSinkDestroy(sink);
}
