// The platform library's application core: the application descriptor, the run sequence around
// the application main, accelerator tables and message hooks per window, and the dispatch of one
// queued message through them.
#pragma once
#include <cstddef>
#include <string>

#include "platform/app/QelMsg.h"
#include "platform/app/QelResource.h"

struct QelSearchPathProvider;

// One static record supplied by the application.
struct QelAppDescriptor {
  const char* instanceName;                     // single-instance name
  const QelSearchPathProvider* searchRoots;     // search-root provider of the file layer
  const char* const* archiveExtensions;         // null-terminated
  QelInstance resources;                        // the application's compiled-in resources
  int (*main)();                                // the application main, run once all modules started
  // The single-instance name of the game in the module folder (native text), asked once that
  // folder is fixed and before any module starts; null keeps instanceName. One program plays
  // many games, and a game must not keep a different one from starting.
  std::string (*gameInstanceName)();
};

// The process entry's work: qelAppInit, the single-instance guard, then qelAppRun. argv[1], when
// given, names the game folder (the program is installed once for many games); it becomes the
// working directory. Returns the process status.
int qelWinMain(const QelAppDescriptor* app, int argc, char** argv);

// Stores the instance and fixes the module folder; -1 when that folder cannot be used.
int qelAppInit(QelInstance instance);
QelInstance qelAppGetInstance();
const QelAppDescriptor* qelAppGetDescriptor();
void qelAppSetDescriptor(const QelAppDescriptor* app);

// Starts the modules, runs the descriptor's main when all started, stops the modules; returns the
// first failing start's code or the main's result.
int qelAppRun();

// With a name: loads that accelerator table and adds it for the window. With null: removes every
// table of the window. Nothing happens for a null window, a missing table or no memory.
void qelAppSetAccelerators(QelWindow* window, const char* name);

struct QelMessageHook;
using QelMessageHookFn = int (*)(QelMsg* msg, void* user);  // nonzero: the message was consumed

QelMessageHook* qelAppAddMessageHook(QelMessageHookFn fn, void* user);  // null on failure
int qelAppRemoveMessageHook(QelMessageHook* handle);  // 0 removed; -1 null, unknown or bad tag

// Accelerators (newest first), then hooks (newest first), then the window procedure.
void qelAppDispatchMessage(QelMsg* msg);

// The message queue that back ends fill and the main loop drains.
int qelAppPostMessage(QelWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int qelAppPeekMessage(QelMsg* out);  // 1 when a message was taken
// Drops every queued message of the window (called before the window is freed).
void qelAppDiscardMessages(const QelWindow* window);
// Lets the back end gather native events into the queue (GTK iterates its main context; the
// headless back end has nothing to gather).
void qelAppPumpMessages();
// The main loop's idle wait: returns once a message is queued, qelAppWake is called, the back end
// has native events to handle (GTK dispatches them, so the window's input is queued by then), or
// timeoutMs have passed; negative waits without a limit. A message or wake that came before the
// call ends it at once. Under the virtual clock it returns at once and moves no time, so tests
// stay reproducible.
void qelAppWaitMessages(int timeoutMs);
// Ends the main loop's current wait, or the next one; any thread may call it (the sound thread
// when it needs the loop, a log that hands text to the main thread).
void qelAppWake();

struct QelPumpEnv {
  const char* name;
  void (*pump)();
  void (*wait)(int timeoutMs);  // blocks until native events, a wake or the timeout
  void (*wake)();               // ends wait from any thread
};
extern const QelPumpEnv* gsQelPumpEnv;

// The quit signals (SIGINT, SIGTERM, SIGHUP: Ctrl+C, kill, a logout) ask the application to end
// as its own exit does, without a question: the handler only records the signal and makes
// qelAppQuitSignalFd readable, and the main loop asks qelAppQuitSignal. A second quit signal
// while the application ends ends the process at once, as the signal itself would. Installed
// by the process entry before any module starts; Restore puts the default actions back.
void qelAppCatchQuitSignals();
void qelAppRestoreQuitSignals();
// The quit signal that came (SIGINT, SIGTERM or SIGHUP), or 0.
int qelAppQuitSignal();
// Readable once a quit signal came: the native event loops watch it, so an idle wait ends at
// once. A reader empties it with qelAppDrainQuitSignalFd (the signal stays recorded). -1 when it
// could not be made; the main loop then finds the signal at its next pass.
int qelAppQuitSignalFd();
void qelAppDrainQuitSignalFd();

// which 0: Shift, 1: Control; any other value gives 0. The state follows the key messages that
// pass through dispatch; back ends report changes they see elsewhere (focus loss) with SetKeyState.
int qelAppIsModifierDown(int which);
void qelAppSetKeyState(unsigned virtualKey, bool down);

// Character-string functions used by the path, file-dialog, window and font code.
struct QelTextOps {
  char* (*copy)(char* dst, const char* src, size_t n);            // strncpy semantics
  char* (*copyNoSplit)(char* dst, const char* src, size_t n);     // <= n bytes, whole characters
  int (*fromUtf16)(char* dst, const char16_t* src, size_t n);     // whole string with terminator
  size_t (*size)(const char* text);                               // bytes including the terminator
  size_t (*size2)(const char* text);                              // the same as size
  size_t (*utf16Size)(const char16_t* src);                       // CP932 bytes needed, terminator included
};
extern const QelTextOps qelTextOps;
