// PLACEHOLDER: until the sink slots and the console land, every message goes to stderr.
#include "platform/log/QelLog.h"

#include <cstdio>

int qelLogWrite(int level, const char* text) {
  if (level < 0 || level > 2 || !text) return 0;
  std::fputs(text, stderr);
  return 0;
}

void qelLogVPrintf(int level, const char* format, va_list args) {
  char buf[1024];
  std::vsnprintf(buf, sizeof buf, format, args);
  qelLogWrite(level, buf);
}

void qelLogPrintf(int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  qelLogVPrintf(level, format, ap);
  va_end(ap);
}

void qelLogPrintfLevel1(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  qelLogVPrintf(1, format, ap);
  va_end(ap);
}

void qelLogPrintfLevel2(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  qelLogVPrintf(2, format, ap);
  va_end(ap);
}
