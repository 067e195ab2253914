// Collects what the log receives while it lives, whatever sinks the program had installed.
#pragma once
#include <mutex>
#include <string>

#include "platform/log/QelLog.h"

class LogCapture {
 public:
  LogCapture() {
    QelLogSink* sink = qelLogSinkCreate(kQelLogSinkNull, nullptr);
    // Log text is routed to record with this object as its target, so the capture sees every write
    // while the sink is installed.
    sink->writer = record;
    sink->target = this;
    previous_ = qelLogSetSink(kQelLogSlotDefault, sink);
  }
  // Setting the sink back to the earlier one returns this object's sink, which is then destroyed.
  ~LogCapture() { qelLogSinkDestroy(qelLogSetSink(kQelLogSlotDefault, previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const {
    std::lock_guard<std::mutex> g(lock_);
    return text_;
  }
  // What arrived since the last call.
  std::string taken() {
    std::lock_guard<std::mutex> g(lock_);
    // text_ only grows, so seen_ never passes its size and substr never throws.
    std::string fresh = text_.substr(seen_);
    seen_ = text_.size();
    return fresh;
  }

 private:
  static int record(QelLogSink* sink, const char* text) {
    auto* self = static_cast<LogCapture*>(sink->target);
    std::lock_guard<std::mutex> g(self->lock_);
    self->text_ += text;
    return 0;
  }

  // mutable so the const text() can lock it.
  mutable std::mutex lock_;
  std::string text_;
  size_t seen_ = 0;
  QelLogSink* previous_;
};
