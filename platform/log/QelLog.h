// The library's log: three levels (0 to 2) written through sink slots.
#pragma once
#include <cstdarg>

int qelLogWrite(int level, const char* text);
void qelLogPrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void qelLogVPrintf(int level, const char* format, va_list args);
void qelLogPrintfLevel1(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qelLogPrintfLevel2(const char* format, ...) __attribute__((format(printf, 1, 2)));
