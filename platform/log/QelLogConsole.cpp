// The console model and its window seam. The model holds exactly the text the console window
// shows; trimming happens before each piece is appended, oldest line first, so the window never
// holds more than its limits. The window itself belongs to a view that a back end installs.
#include "platform/log/QelLogConsole.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/log/QelLog.h"
#include "platform/log/log_internal.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"

struct QelLogConsole {
  const QelLogConsoleView* view;  // the view that made window
  void* window;                   // null until a view makes one
  size_t length;                  // bytes of text
  int lines;                      // line ends stored
  char text[kQelLogConsoleMaxBytes + 1];
};

namespace {

const QelLogConsoleView* gView;
QelLogConsole* gCurrent;
void* gMainWindow;

// Drops the oldest line with its line end; a text without a line end is emptied whole.
// Returns false when nothing is left to drop.
bool dropFirstLine(QelLogConsole* c) {
  const void* nl = std::memchr(c->text, '\n', c->length);
  if (!nl) {
    c->length = 0;
    c->lines = 0;
    return false;
  }
  const size_t cut = static_cast<const char*>(nl) - c->text + 1;
  qelMemMove(c->text, c->text + cut, c->length - cut);
  c->length -= cut;
  if (c->lines > 0) --c->lines;
  return true;
}

void keepBehindMain(QelLogConsole* c) {
  if (c && c->window && gMainWindow && c->view->isVisible(c->window)) c->view->placeBehind(c->window, gMainWindow);
}

void writeToStderr(const char* text) {
  std::fputs(qelCp932ToUtf8(text).c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

void qelLogConsoleSetView(const QelLogConsoleView* view) {
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  gView = view;
}

void qelLogConsoleSetCurrent(QelLogConsole* console) { gCurrent = console; }

QelLogConsole* qelLogConsoleCurrent() {
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  return gCurrent;
}

QelLogConsole* qelLogConsoleCreate() {
  return static_cast<QelLogConsole*>(qelMemAllocZero(sizeof(QelLogConsole)));
}

void qelLogConsoleDestroy(QelLogConsole* console) {
  if (!console) return;
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  if (console->window) console->view->destroy(console->window);
  if (gCurrent == console) gCurrent = nullptr;
  qelMemFree(console);
}

void qelLogConsoleAppend(QelLogConsole* c, const char* text, bool show) {
  if (!c || !text) return;
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  const std::string_view all(text);
  const std::string_view message = all.substr(0, qelCp932CutLength(all, kQelLogConsoleMessageBytes));

  // '\n' is never a CP932 trail byte, so a plain search splits between characters.
  int counted = 0;
  size_t pos = 0;
  while (pos < message.size()) {
    const size_t nl = message.find('\n', pos);
    const bool ended = nl != std::string_view::npos;
    const size_t end = ended ? nl + 1 : message.size();
    const size_t body = end - pos - (ended ? 1 : 0);
    // Measured in the stored form ("\r\n"), so the text never exceeds its limit by the '\r'.
    const size_t stored = body + (ended ? 2 : 0);
    if (ended) ++counted;
    while (c->lines + counted >= kQelLogConsoleMaxLines || c->length + stored > kQelLogConsoleMaxBytes)
      if (!dropFirstLine(c)) break;
    qelMemCopy(c->text + c->length, message.data() + pos, body);
    c->length += body;
    if (ended) {
      qelMemCopy(c->text + c->length, "\r\n", 2);
      c->length += 2;
    }
    pos = end;
  }
  c->lines += counted;
  c->text[c->length] = '\0';

  // stderr as well as the window: without a window manager the console stays hidden behind the
  // game, and a player or author who started the game from a terminal looks there.
  writeToStderr(text);
  if (!show && !(c->window && c->view->isVisible(c->window))) return;
  if (!c->window && gView) {
    c->view = gView;
    c->window = gView->create(kQelLogConsoleClass, kQelLogConsoleTitle);
  }
  if (!c->window) return;
  c->view->setText(c->window, c->text, c->length);
  keepBehindMain(c);
}

const char* qelLogConsoleText(const QelLogConsole* console) { return console ? console->text : ""; }
size_t qelLogConsoleLength(const QelLogConsole* console) { return console ? console->length : 0; }
int qelLogConsoleLineCount(const QelLogConsole* console) { return console ? console->lines : 0; }

void qelLogSetMainWindow(void* window) {
  std::lock_guard<std::recursive_mutex> hold(qelLogLock());
  gMainWindow = window;
  keepBehindMain(gCurrent);
}
