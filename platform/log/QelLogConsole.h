// The log console: the shown tail of the log, as a model that keeps the text the console window
// displays (CP932, "\r\n" line ends, at most 32764 bytes and fewer than 2048 lines). A window
// back end draws it through a view installed with qelLogConsoleSetView. Each message also goes to
// stderr as it arrives, once, with a window or without one (no view, or no display), so
// diagnostics are never lost: not on a machine without a display, nor behind a game window that
// hides the console where no window manager keeps it in front.
#pragma once
#include <cstddef>

constexpr const char* kQelLogConsoleClass = "QEL CONSOLE";
constexpr const char* kQelLogConsoleTitle = "Log Window";
constexpr size_t kQelLogConsoleMaxBytes = 32764;
constexpr int kQelLogConsoleMaxLines = 2048;        // the stored line count stays below this
constexpr size_t kQelLogConsoleMessageBytes = 1023;  // longest part of one message that is kept

// The window side of the console. Every slot is called with the log lock held, from whatever
// thread logged, so a view must hand the work to its own UI thread.
struct QelLogConsoleView {
  void* (*create)(const char* windowClass, const char* title);  // window or null
  void (*destroy)(void* window);
  // Replaces the shown text (length bytes of CP932), scrolls to the last line and shows the
  // window without taking the focus.
  void (*setText)(void* window, const char* text, size_t length);
  int (*isVisible)(void* window);
  // Called while the console is visible: puts it directly behind mainWindow in the window order,
  // without activating, moving or resizing it (nothing when mainWindow is hidden).
  void (*placeBehind)(void* window, void* mainWindow);
};

struct QelLogConsole;

// Installs the view (null removes it); consoles made later, or written to later, use it.
void qelLogConsoleSetView(const QelLogConsoleView* view);

QelLogConsole* qelLogConsoleCreate();
void qelLogConsoleDestroy(QelLogConsole* console);  // destroys its window too
// Appends one message: keeps its first 1023 bytes, trims the oldest lines to stay in the limits,
// writes the message to stderr, then shows the console when it has a window. Unless show is set,
// a console that is not on the screen stays off it (a note); the next shown message shows the
// whole text.
void qelLogConsoleAppend(QelLogConsole* console, const char* text, bool show = true);

// The console the last console sink wrote to, or null.
QelLogConsole* qelLogConsoleCurrent();
const char* qelLogConsoleText(const QelLogConsole* console);  // NUL-terminated
size_t qelLogConsoleLength(const QelLogConsole* console);
int qelLogConsoleLineCount(const QelLogConsole* console);
