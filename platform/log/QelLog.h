// The library's log: levels 0 to 2 written through three sink slots (a default one, and one each
// for levels 1 and 2). A sink writes to a file, nowhere, or the log console (QelLogConsole.h).
// The module start puts a console sink in the default slot, so every message of the program
// reaches the console. Every function here may be called from any thread: the slots and the
// sinks are used under one lock.
#pragma once
#include <cstdarg>

int qelLogWrite(int level, const char* text);  // levels outside 0-2 and null text are ignored
// Formatted messages are cut at 1023 bytes, never inside a double-byte character.
void qelLogPrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void qelLogVPrintf(int level, const char* format, va_list args);
void qelLogPrintfLevel1(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qelLogPrintfLevel2(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A note about the machine the game runs on (a desktop service that is not there): no fault of the
// game, so it goes where every message of the default slot goes (stderr, a log file, the console's
// text) but does not bring the console window up; a later message that does shows it with the rest.
void qelLogNote(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum QelLogSinkKind { kQelLogSinkFile = 0, kQelLogSinkNull = 1, kQelLogSinkConsole = 2 };

struct QelLogSink {
  int kind;                                        // QelLogSinkKind
  int (*writer)(QelLogSink* sink, const char* text);
  void* target;                                    // FILE* (file), QelLogConsole* (console, made on first write)
};

// A negative kind means the console. A file sink opens path for writing and fails (null) when it
// does not open; unknown kinds fail.
QelLogSink* qelLogSinkCreate(int kind, const char* path);
int qelLogSinkWrite(QelLogSink* sink, const char* text);  // -1 for a null sink
void qelLogSinkDestroy(QelLogSink* sink);                 // null allowed

enum QelLogSlot { kQelLogSlotDefault = 0, kQelLogSlotLevel1 = 1, kQelLogSlotLevel2 = 2 };
// Puts sink into a slot (null empties it) and returns the sink that was there, which the caller
// then owns. Null for a slot outside 0-2.
QelLogSink* qelLogSetSink(int slot, QelLogSink* sink);

// Records the game window (an opaque window of the window layer, or null) and keeps a visible
// console directly behind it.
void qelLogSetMainWindow(void* window);

// Start and stop hooks of the log module: start empties the slots and puts a console sink in the
// default slot (returns 0); stop destroys the sink of every slot.
int qelLogModuleStart();
void qelLogModuleStop();
