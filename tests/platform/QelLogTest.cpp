/*
 * Tests the level-slot logger. There are three sink slots: slot 0 receives levels 0 to 2, and
 * slots 1 and 2 also receive their own level. The tests also cover printf output cut at 1023 bytes
 * without halving a double-byte character, sink creation and its failures, whole messages across
 * threads, and the module start that puts a console in slot 0. The fixture puts a recording null
 * sink in each slot and destroys what it replaces, then empties every slot afterwards so tests
 * never share sinks.
 */
#include "platform/log/QelLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/QelLogConsole.h"

namespace {

// One accumulated transcript per slot, cleared in SetUp; record<Slot> appends to the matching
// entry.
std::string gRecorded[3];

// A null sink whose writer records what it gets, one recorder per slot.
template <int Slot>
int record(QelLogSink*, const char* text) {
  gRecorded[Slot] += text;
  return 0;
}

// Builds a null-kind sink and overwrites its writer, so text reaches the recorder instead of being
// dropped; the caller owns the returned sink.
QelLogSink* recorder(int (*writer)(QelLogSink*, const char*)) {
  QelLogSink* sink = qelLogSinkCreate(kQelLogSinkNull, nullptr);
  sink->writer = writer;
  return sink;
}

class QelLogSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::string& r : gRecorded) r.clear();
    // qelLogSetSink returns the sink it replaces, which is destroyed here; destroying a null
    // result is allowed, as the sink test shows.
    qelLogSinkDestroy(qelLogSetSink(0, recorder(record<0>)));
    qelLogSinkDestroy(qelLogSetSink(1, recorder(record<1>)));
    qelLogSinkDestroy(qelLogSetSink(2, recorder(record<2>)));
  }
  void TearDown() override {
    // Setting nullptr empties each slot and hands back the recorder so it can be destroyed.
    for (int slot = 0; slot < 3; ++slot) qelLogSinkDestroy(qelLogSetSink(slot, nullptr));
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string tempPath(const char* name) { return std::string(VN_BINARY_DIR) + "/" + name; }

}  // namespace

TEST_F(QelLogSlots, LevelsRouteToDefaultAndTheirOwnSlot) {
  EXPECT_EQ(qelLogWrite(0, "zero "), 0);
  EXPECT_EQ(qelLogWrite(1, "one "), 0);
  EXPECT_EQ(qelLogWrite(2, "two "), 0);
  // Levels outside 0..2, such as 3 and -1, reach no slot yet still return 0, and so does a null
  // text.
  EXPECT_EQ(qelLogWrite(3, "three "), 0);
  EXPECT_EQ(qelLogWrite(-1, "minus "), 0);
  EXPECT_EQ(qelLogWrite(0, nullptr), 0);
  // Slot 0 gathers levels 0, 1 and 2 in call order, while slots 1 and 2 get only their own level.
  EXPECT_EQ(gRecorded[0], "zero one two ");
  EXPECT_EQ(gRecorded[1], "one ");
  EXPECT_EQ(gRecorded[2], "two ");
  // There is no slot 3, so setting it yields nullptr.
  EXPECT_EQ(qelLogSetSink(3, nullptr), nullptr);
}

TEST_F(QelLogSlots, PrintfFormatsAndCutsAt1023Bytes) {
  qelLogPrintf(0, "%s=%d;", "a", 5);
  // The Level1 and Level2 helpers write at levels 1 and 2, so their text lands in slot 0 as well.
  qelLogPrintfLevel1("%03d;", 7);
  qelLogPrintfLevel2("%c;", 'z');
  EXPECT_EQ(gRecorded[0], "a=5;007;z;");
  EXPECT_EQ(gRecorded[1], "007;");
  EXPECT_EQ(gRecorded[2], "z;");

  gRecorded[0].clear();
  qelLogPrintf(0, "%s", std::string(2000, 'x').c_str());
  // A 2000-byte result keeps only its first 1023 bytes.
  EXPECT_EQ(gRecorded[0], std::string(1023, 'x'));

  // A double-byte character across the cut is dropped whole, never halved.
  gRecorded[0].clear();
  const std::string straddle = std::string(1022, 'y') + "\x95\x5C" + "tail";
  qelLogPrintf(0, "%s", straddle.c_str());
  // 1022 'y' bytes plus the two-byte character make 1024, one past the cut, so the whole pair is
  // dropped and 1022 bytes remain.
  EXPECT_EQ(gRecorded[0], std::string(1022, 'y'));
  // One that ends exactly at byte 1023 is kept.
  gRecorded[0].clear();
  const std::string fits = std::string(1021, 'y') + "\x95\x5C" + "tail";
  qelLogPrintf(0, "%s", fits.c_str());
  // 1021 + 2 = 1023 bytes, so the pair fits and only "tail" is cut.
  EXPECT_EQ(gRecorded[0], fits.substr(0, 1023));
}

TEST(QelLogSink, KindsAndFailures) {
  // Kind 3 is rejected, and a file sink needs both a path and a folder that exists.
  EXPECT_EQ(qelLogSinkCreate(3, nullptr), nullptr);
  EXPECT_EQ(qelLogSinkCreate(kQelLogSinkFile, nullptr), nullptr);
  EXPECT_EQ(qelLogSinkCreate(kQelLogSinkFile, "/nonexistent-folder/x.log"), nullptr);
  EXPECT_EQ(qelLogSinkWrite(nullptr, "x"), -1);
  // A negative kind falls back to a console sink.
  QelLogSink* console = qelLogSinkCreate(-5, nullptr);
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->kind, kQelLogSinkConsole);
  EXPECT_EQ(console->target, nullptr);  // the console is made by the first message
  qelLogSinkDestroy(console);
  QelLogSink* null = qelLogSinkCreate(kQelLogSinkNull, nullptr);
  // A null sink accepts and discards text with result 0.
  EXPECT_EQ(qelLogSinkWrite(null, "dropped"), 0);
  qelLogSinkDestroy(null);
  qelLogSinkDestroy(nullptr);
}

TEST(QelLogSink, FileGetsTheTextWithoutNulBytes) {
  const std::string path = tempPath("qel-log-file-test.log");
  QelLogSink* sink = qelLogSinkCreate(kQelLogSinkFile, path.c_str());
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(qelLogSinkWrite(sink, "first\n"), 0);
  EXPECT_EQ(qelLogSinkWrite(sink, "second \x95\x5C\n"), 0);
  // Reading the file before destroying the sink checks that each write reaches the file at once,
  // not only on close.
  EXPECT_EQ(readFile(path), "first\nsecond \x95\x5C\n");  // written as it goes
  qelLogSinkDestroy(sink);
  // After closing, the file holds no NUL byte, so no string terminator was written with the text.
  EXPECT_EQ(readFile(path).find('\0'), std::string::npos);
  std::remove(path.c_str());
}

TEST(QelLogSink, ThreadsNeverInterleaveInsideAMessage) {
  const std::string path = tempPath("qel-log-thread-test.log");
  QelLogSink* sink = qelLogSinkCreate(kQelLogSinkFile, path.c_str());
  ASSERT_NE(sink, nullptr);
  // The file sink takes slot 0 for the threads; the old sink is put back afterwards and the file
  // sink destroyed.
  QelLogSink* old = qelLogSetSink(0, sink);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) qelLogPrintf(0, "thread %d message %03d %s\n", t, i, "payload-payload");
    });
  for (std::thread& th : threads) th.join();
  qelLogSinkDestroy(qelLogSetSink(0, old));
  std::istringstream lines(readFile(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    int t = -1, i = -1;
    char payload[32] = {};
    // A line mixed from two messages either fails to scan three fields or carries a wrong payload.
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d message %d %31s", &t, &i, payload), 3) << line;
    EXPECT_STREQ(payload, "payload-payload");
  }
  // 4 threads times 200 messages gives 800 whole lines.
  EXPECT_EQ(count, 800);
  std::remove(path.c_str());
}

TEST(QelLogModule, StartPutsAConsoleInTheDefaultSlotOnly) {
  ASSERT_EQ(qelLogModuleStart(), 0);
  // Setting slot 0 to nullptr is how the current sink is read out; it is put back two lines later.
  QelLogSink* def = qelLogSetSink(0, nullptr);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->kind, kQelLogSinkConsole);
  EXPECT_EQ(qelLogSetSink(1, nullptr), nullptr);
  EXPECT_EQ(qelLogSetSink(2, nullptr), nullptr);
  qelLogSetSink(0, def);
  // No view is installed: the message shows in the console model and on stderr.
  ::testing::internal::CaptureStderr();
  // Level 2 has no sink of its own here, yet it still shows through the console in slot 0.
  qelLogPrintf(2, "module %s\n", "message");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "module message\n");
  ASSERT_NE(qelLogConsoleCurrent(), nullptr);
  // The console model stores CRLF line ends, while stderr gets the text as written.
  EXPECT_STREQ(qelLogConsoleText(qelLogConsoleCurrent()), "module message\r\n");
  qelLogModuleStop();
  // Stopping clears the console model and slot 0, after which writes are dropped and still return
  // 0.
  EXPECT_EQ(qelLogConsoleCurrent(), nullptr);
  EXPECT_EQ(qelLogSetSink(0, nullptr), nullptr);
  EXPECT_EQ(qelLogWrite(0, "after stop"), 0);  // dropped, no sink
}
