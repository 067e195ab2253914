// Slots, sinks and the printf family. A message is written to the default slot's sink and, for
// levels 1 and 2, also to that level's sink; everything runs under the log lock, so messages from
// different threads never interleave inside one sink.
#include "platform/log/QelLog.h"

#include <cstdio>
#include <string_view>

#include "platform/log/QelLogConsole.h"
#include "platform/log/log_internal.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"

namespace {

QelLogSink* gSlots[3];

// Only the text is written: a terminating NUL after each message would make the log file binary.
int fileWriter(QelLogSink* sink, const char* text) {
  auto* file = static_cast<std::FILE*>(sink->target);
  if (!file) return -1;
  std::fputs(text, file);
  std::fflush(file);
  return 0;
}

int nullWriter(QelLogSink*, const char*) { return 0; }

int writeToConsole(QelLogSink* sink, const char* text, bool show) {
  if (!sink->target) sink->target = qelLogConsoleCreate();
  auto* console = static_cast<QelLogConsole*>(sink->target);
  if (!console) return -1;
  qelLogConsoleSetCurrent(console);
  qelLogConsoleAppend(console, text, show);
  return 0;
}

int consoleWriter(QelLogSink* sink, const char* text) { return writeToConsole(sink, text, true); }

std::FILE* openLogFile(const char* path) {
  // A native file of its own rather than a stream of the file layer: each message is flushed
  // as it is written, so a crash keeps the log's tail, and file-layer streams have no flush.
  return std::fopen(qelCp932ToUtf8(path).c_str(), "w");
}

// The message as written: cut at 1023 bytes, never inside a double-byte character; false when
// the format fails.
bool formatMessage(char (&buf)[kQelLogConsoleMessageBytes + 2], const char* format, va_list args) {
  // One byte more than is kept, so the cut can see whether the last kept byte leads a character
  // whose trail was cut off.
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) return false;
  const size_t have = static_cast<size_t>(n) < sizeof buf - 1 ? static_cast<size_t>(n) : sizeof buf - 1;
  buf[qelCp932CutLength(std::string_view(buf, have), kQelLogConsoleMessageBytes)] = '\0';
  return true;
}

void writeFormatted(int level, const char* format, va_list args) {
  char buf[kQelLogConsoleMessageBytes + 2];
  if (formatMessage(buf, format, args)) qelLogWrite(level, buf);
}

}  // namespace

std::recursive_mutex& qelLogLock() {
  static std::recursive_mutex lock;
  return lock;
}

int qelLogWrite(int level, const char* text) {
  if (level < 0 || level > 2 || !text) return 0;
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  if (gSlots[kQelLogSlotDefault]) qelLogSinkWrite(gSlots[kQelLogSlotDefault], text);
  if (level > 0 && gSlots[level]) qelLogSinkWrite(gSlots[level], text);
  return 0;
}

void qelLogVPrintf(int level, const char* format, va_list args) { writeFormatted(level, format, args); }

void qelLogPrintf(int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  writeFormatted(level, format, ap);
  va_end(ap);
}

void qelLogPrintfLevel1(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  writeFormatted(1, format, ap);
  va_end(ap);
}

void qelLogPrintfLevel2(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  writeFormatted(2, format, ap);
  va_end(ap);
}

void qelLogNote(const char* format, ...) {
  char buf[kQelLogConsoleMessageBytes + 2];
  va_list ap;
  va_start(ap, format);
  const bool made = formatMessage(buf, format, ap);
  va_end(ap);
  if (!made) return;
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  QelLogSink* sink = gSlots[kQelLogSlotDefault];
  if (!sink) return;
  if (sink->kind == kQelLogSinkConsole) {
    writeToConsole(sink, buf, false);
  } else {
    sink->writer(sink, buf);
  }
}

QelLogSink* qelLogSinkCreate(int kind, const char* path) {
  if (kind < 0) kind = kQelLogSinkConsole;
  int (*writer)(QelLogSink*, const char*) = nullptr;
  void* target = nullptr;
  switch (kind) {
    case kQelLogSinkFile:
      if (!path || !(target = openLogFile(path))) return nullptr;
      writer = fileWriter;
      break;
    case kQelLogSinkNull: writer = nullWriter; break;
    case kQelLogSinkConsole: writer = consoleWriter; break;
    default: return nullptr;
  }
  auto* sink = static_cast<QelLogSink*>(qelMemAllocZero(sizeof(QelLogSink)));
  if (!sink) {
    if (target) std::fclose(static_cast<std::FILE*>(target));
    return nullptr;
  }
  sink->kind = kind;
  sink->writer = writer;
  sink->target = target;
  return sink;
}

int qelLogSinkWrite(QelLogSink* sink, const char* text) {
  if (!sink) return -1;
  if (!text) return 0;
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  return sink->writer(sink, text);
}

void qelLogSinkDestroy(QelLogSink* sink) {
  if (!sink) return;
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  if (sink->kind == kQelLogSinkFile && sink->target) std::fclose(static_cast<std::FILE*>(sink->target));
  // Destroying the console also forgets it as the current one.
  if (sink->kind == kQelLogSinkConsole) qelLogConsoleDestroy(static_cast<QelLogConsole*>(sink->target));
  qelMemSet(sink, 0, sizeof *sink);
  qelMemFree(sink);
}

QelLogSink* qelLogSetSink(int slot, QelLogSink* sink) {
  if (slot < 0 || slot > 2) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  QelLogSink* old = gSlots[slot];
  gSlots[slot] = sink;
  return old;
}

int qelLogModuleStart() {
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  for (QelLogSink*& slot : gSlots) slot = nullptr;
  gSlots[kQelLogSlotDefault] = qelLogSinkCreate(-1, nullptr);
  return 0;
}

void qelLogModuleStop() {
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  for (QelLogSink*& slot : gSlots) {
    qelLogSinkDestroy(slot);
    slot = nullptr;
  }
}
