// Sends the log's default slot to stderr as raw engine text for one scope, so a test can capture
// what the engine logs with testing::internal::CaptureStderr.
#pragma once
#include <cstdio>

#include "platform/log/QelLog.h"

class TestLogToStderr {
 public:
  TestLogToStderr() : previous_(qelLogSetSink(kQelLogSlotDefault, &sink_)) {}
  ~TestLogToStderr() { qelLogSetSink(kQelLogSlotDefault, previous_); }
  TestLogToStderr(const TestLogToStderr&) = delete;
  TestLogToStderr& operator=(const TestLogToStderr&) = delete;

 private:
  static int write(QelLogSink*, const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
    return 0;
  }
  QelLogSink sink_{kQelLogSinkFile, write, nullptr};
  QelLogSink* previous_;
};
