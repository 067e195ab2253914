// The window env: a screen that is a native window plus a driver-owned surface.
//
// Divisions, in order: the surface table; the drivers (the frame driver and the placeholder);
// applying the header, the state machine that creates the window, picks a driver from the
// candidates and falls back to a window when full screen is refused; the window procedure; the
// env's own operations (decor, position, menus, fonts); and the env record itself.
#include <cstring>

#include "platform/app/QelApp.h"
#include "platform/blit/QelBlit.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelEvent.h"
#include "platform/screen/screen_internal.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"

namespace {

// Window title used when the decor gives no caption, either as the marker or as null.
constexpr const char* kNoNameTitle = "QEL NONAME WINDOW";
constexpr unsigned kQelScScreenSave = 0xF140;    // system command: start the screen saver
constexpr unsigned kQelScMonitorPower = 0xF170;  // system command: power the monitor down

// A decor name word: the marker and null both mean "none" when a name is used.
const char* nameOf(const char* word) { return word == kQelScreenNoChange ? nullptr : word; }

// The screen's instance data is the window env's own record, laid out as QelWindowInstance.
QelWindowInstance* inst(QelScreen* s) { return qelWindowInstanceOf(s); }
// Null while there is no window. That covers the gap after destroyWindowNow clears in->window and
// the moment during createWindow before the native window exists.
void* nativeWindow(QelScreen* s) { return inst(s)->window ? inst(s)->window->native : nullptr; }
// createWindow passes the screen to qelWindowCreate, and the window procedure and commandEnabled
// use this to get back from the window to its screen.
QelScreen* screenOf(QelWindow* w) { return w ? static_cast<QelScreen*>(w->userData) : nullptr; }

// The title buffer holds 256 bytes, so the cut length is asked for with 255 and the last byte is
// left for the terminator; a null caption gives an empty title.
void copyTitle(char* dst, const char* caption) {
  std::string_view s(caption ? caption : "");
  size_t len = qelCp932CutLength(s, 255);
  std::memcpy(dst, s.data(), len);
  dst[len] = '\0';
}

}  // namespace

// ---- the surface table ----

QelSurfaceFormats qelScreenSurfaceFormats(int desktopDepth, int requestedDepth) {
  // Desktop depths 8, 15 and 16 all present through RGB555, 24 through BGR24, and any other depth
  // through XRGB32.
  int device;
  switch (desktopDepth) {
    case 8:
    case 15:
    case 16: device = QEL_FORMAT_RGB555; break;
    case 24: device = QEL_FORMAT_BGR24; break;
    default: device = QEL_FORMAT_XRGB32; break;
  }
  // A surface of its own exists only when the wanted depth differs from the desktop's and is one
  // of 15, 16, 24 or 32. For example, desktop 24 with request 16 gives {BGR24, RGB565}; request -1
  // or 24 gives {BGR24, -1}; desktop 32 with request 8 gives {XRGB32, -1}.
  int wanted = requestedDepth < 0 ? desktopDepth : requestedDepth;
  if (wanted == desktopDepth) return {device, -1};
  switch (wanted) {
    case 15: return {device, QEL_FORMAT_RGB555};
    case 16: return {device, QEL_FORMAT_RGB565};
    case 24: return {device, QEL_FORMAT_BGR24};
    case 32: return {device, QEL_FORMAT_XRGB32};
    default: return {device, -1};
  }
}

// ---- drivers ----

namespace {

void frameDestroy(QelScreen* s, QelWindow*);

// driverCreated is set before anything can fail, and every failure path goes through frameDestroy,
// which zeroes the driver data and both surface pointers.
int frameCreate(QelScreen* s, QelWindow*) {
  QelWindowInstance* in = inst(s);
  in->driverCreated = true;
  QelSurfaceFormats f = qelScreenSurfaceFormats(in->native->desktopDepth(), s->depth);
  QelFrameDriverData& d = in->driverData;
  d.device = qelPixmapCreate(s->width, s->height, f.device);
  // The front buffer is only asked for once the device pixmap exists; it is made in the same
  // device format, so presenting is a same-format blit.
  d.front = d.device ? in->native->createFront(nativeWindow(s), s->width, s->height, f.device) : nullptr;
  if (!d.front) {
    frameDestroy(s, nullptr);
    return -1;
  }
  // With no separate surface format, views draw straight on the device picture and devicePixmap
  // stays null. Otherwise views draw on a surface of the requested depth, and convertRect copies
  // it into the device picture.
  if (f.surface < 0) {
    in->surface = d.device;
    in->devicePixmap = nullptr;
  } else {
    in->surface = qelPixmapCreate(s->width, s->height, f.surface);
    in->devicePixmap = d.device;
    if (!in->surface) {
      frameDestroy(s, nullptr);
      return -1;
    }
  }
  return 0;
}

// The surface is freed only when it is a separate pixmap, because the device picture is freed just
// below. Zeroing afterwards lets a later create start from empty data.
void frameDestroy(QelScreen* s, QelWindow*) {
  QelWindowInstance* in = inst(s);
  QelFrameDriverData& d = in->driverData;
  if (in->surface && in->surface != d.device) qelPixmapDestroy(in->surface);
  if (d.front) in->native->destroyFront(nativeWindow(s), d.front);
  qelPixmapDestroy(d.device);
  d = QelFrameDriverData{};
  in->surface = nullptr;
  in->devicePixmap = nullptr;
}

// The front buffer is painted first, then the child views over it in list order. Without a front
// buffer or a native window, nothing is painted.
void framePaint(QelScreen* s, QelWindow*) {
  QelWindowInstance* in = inst(s);
  if (!in->driverData.front || !nativeWindow(s)) return;
  in->native->paint(nativeWindow(s), in->driverData.front, in->paintContext);
  qelChildViewsPaint(s, nativeWindow(s), in->native, in->paintContext);
}

// Empty or negative strips are skipped, so an offset of zero fills nothing.
void fillBlack(QelPixmap* p, int x, int y, int w, int h) {
  if (w > 0 && h > 0) qelPixmapFillRect(p, x, y, w, h, 0);
}

// Copies the rectangle of the device picture to (x + offsetX, y + offsetY) of the window; the
// strips of the rectangle's area the shifted picture leaves uncovered turn black.
int framePresent(QelScreen* s, QelWindow*, const QelRect* rect, int offsetX, int offsetY) {
  // With a null rect the whole device picture is presented.
  QelWindowInstance* in = inst(s);
  QelFrameDriverData& d = in->driverData;
  if (!d.front || !d.device) return -1;
  QelRect r = rect ? *rect : QelRect{0, 0, d.device->width, d.device->height};
  // Worked case: rect {0,0,640,480} with offsetX -8. The strip x 632..639 turns black, the picture
  // is drawn at x -8, and the window is invalidated from x -8 with width 648.
  if (offsetX < 0) fillBlack(d.front, r.x + r.width + offsetX, r.y, -offsetX, r.height);
  if (offsetX > 0) fillBlack(d.front, r.x, r.y, offsetX, r.height);
  if (offsetY < 0) fillBlack(d.front, r.x, r.y + r.height + offsetY, r.width, -offsetY);
  if (offsetY > 0) fillBlack(d.front, r.x, r.y, r.width, offsetY);
  qelPixmapBlit(d.front, r.x + offsetX, r.y + offsetY, d.device, r.x, r.y, r.width, r.height);
  d.lastOffsetX = offsetX;
  d.lastOffsetY = offsetY;
  // A closed window (not kept) shows nothing; the driver keeps its pictures until it goes.
  if (!nativeWindow(s)) return 0;
  int left = offsetX < 0 ? r.x + offsetX : r.x;
  int top = offsetY < 0 ? r.y + offsetY : r.y;
  in->native->invalidate(nativeWindow(s), left, top, r.width + (offsetX < 0 ? -offsetX : offsetX),
                         r.height + (offsetY < 0 ? -offsetY : offsetY));
  return 0;
}

// Passes on the back end's answer: 0 done, -1 refused. applyHeader treats any non-zero answer as
// refusal and tries the next candidate.
int frameSetFullScreen(QelScreen* s, QelWindow*, int on) {
  return inst(s)->native->setFullScreen(nativeWindow(s), on != 0);
}

// Full screen scales the picture; the display mode is never changed, so there is none to restore.
int frameRestoreDisplayMode() { return 0; }
// The frame driver needs no work on move or resize; the window procedure still calls it for both
// messages.
void frameMovedOrSized(QelScreen*, QelWindow*) {}

// Only a separate surface needs converting. When the surface is the device picture, devicePixmap
// is null and nothing is copied.
void frameConvertRect(QelScreen* s, QelWindow*, int x, int y, int width, int height) {
  QelWindowInstance* in = inst(s);
  if (in->devicePixmap && in->surface) qelPixmapBlit(in->devicePixmap, x, y, in->surface, x, y, width, height);
}

// The placeholder driver: creating it always fails, presenting succeeds doing nothing, and full
// screen is always refused. As a candidate it therefore never succeeds; applyHeader installs it
// while no working driver is held.
int noneFail(QelScreen*, QelWindow*) { return -1; }
void noneNothing(QelScreen*, QelWindow*) {}
int nonePresent(QelScreen*, QelWindow*, const QelRect*, int, int) { return 0; }
int noneSetFullScreen(QelScreen*, QelWindow*, int) { return -1; }
void noneConvert(QelScreen*, QelWindow*, int, int, int, int) {}

}  // namespace

const QelScreenDriver qelFrameDriver = {
    " [FRAME]", frameCreate, frameDestroy, framePaint, framePresent, frameSetFullScreen,
    frameRestoreDisplayMode, frameMovedOrSized, frameConvertRect,
};

const QelScreenDriver qelNoneDriver = {
    " [None]", noneFail, noneNothing, noneNothing, nonePresent, noneSetFullScreen,
    frameRestoreDisplayMode, noneNothing, noneConvert,
};

// ---- applying the header ----

namespace {

void destroyWindowNow(QelScreen* s);

// A window with no screen, no menu or a detached menu lets every command through. An id the menu
// lacks makes itemEnabled return -1, which is non-zero, so it also counts as enabled.
int commandEnabled(QelWindow* w, unsigned id) {
  QelScreen* s = screenOf(w);
  if (!s) return 1;
  QelWindowInstance* in = inst(s);
  // With the menu detached (full screen) a command is sent whatever its item's state.
  if (!in->menu || !in->menuAttached) return 1;
  return in->native->itemEnabled(in->menu, id) != 0;
}

// After the current driver's destroy, the data is zeroed and the placeholder is installed, so
// messages arriving before the next create reach harmless functions.
void dropDriver(QelWindowInstance* in, QelScreen* s) {
  in->driver->destroy(s, in->window);
  in->driverData = QelFrameDriverData{};
  in->driverCreated = false;
  in->driver = &qelNoneDriver;
}

// The menu flag follows the decor's menu name alone, whether or not that menu loads later.
QelNativeStyle styleFor(QelScreen* s, bool fullScreen) {
  QelNativeStyle st{};
  st.fullScreen = fullScreen;
  st.resizable = s->decor.resizable != 0;
  st.minimised = (s->mode & QEL_SCREEN_MINIMISED) != 0;
  st.menu = nameOf(s->decor.menu) != nullptr;
  return st;
}

// in->window is set before the native window is made, and cleared again if that fails. s->x and
// s->y go in as the wanted position and come back as the real one; a minimised window is never
// shown here.
int createWindow(QelScreen* s, const QelNativeStyle& st) {
  QelWindowInstance* in = inst(s);
  QelWindow* w = qelWindowCreate(nullptr, qelScreenWindowProc, s);
  if (!w) return -1;
  w->commandEnabled = commandEnabled;
  in->window = w;
  int x = s->x, y = s->y;
  w->native = in->native->createWindow(w, in->title, &st, &x, &y, s->width, s->height);
  if (!w->native) {
    in->window = nullptr;
    qelWindowDestroy(w);
    return -1;
  }
  s->x = x;
  s->y = y;
  // QEL_WM_CREATE reaches the window procedure only after the native window exists, because that
  // handler loads cursors and the menu into it.
  qelWindowSend(w, QEL_WM_CREATE, 0, 0);
  if (!st.minimised) in->native->show(w->native, 1);
  return 0;
}

// With old null this creates the screen; otherwise it reapplies the header to the live window.
// Worked case: a first full-screen call creates the frame driver and asks for full screen. If
// refused, the surface is cloned and the driver dropped. The mode falls back to window, and with
// old null changed becomes false. The next pass recreates the frame driver, blits the clone onto
// it and calls viewRefresh.
int applyHeader(QelScreen* s, const QelScreen* old) {
  QelWindowInstance* in = inst(s);
  // A mode with neither full screen nor window set counts as a window.
  if (!(s->mode & (QEL_SCREEN_FULLSCREEN | QEL_SCREEN_WINDOW))) s->mode |= QEL_SCREEN_WINDOW;
  const QelScreenDriver* candidates[2];
  int count = 0;
  // On the first call there is no driver, so the frame driver is the only candidate. Later calls
  // try the current driver first, which is kept without a new create.
  bool fresh = in->driver == nullptr;
  if (in->driver) candidates[count++] = in->driver;
  candidates[count++] = &qelFrameDriver;

  QelPixmap* clone = nullptr;
  bool surfaceRecreated = false;
  for (;;) {
    bool fullScreen = (s->mode & QEL_SCREEN_FULLSCREEN) != 0;
    // Only a change in the two low mode bits between old and new asks the driver to switch.
    // Without old, only full screen counts as a change.
    bool changed = old ? ((s->mode ^ old->mode) & 3) != 0 : fullScreen;
    QelNativeStyle st = styleFor(s, fullScreen);
    const char* caption = nameOf(s->decor.caption);
    copyTitle(in->title, caption ? caption : kNoNameTitle);
    if (!in->window) {
      // The placeholder is in place while the window is created, so messages sent during creation
      // find a driver that does nothing.
      if (!in->driver) in->driver = &qelNoneDriver;
      if (createWindow(s, st) < 0) return -1;
    }
    bool ok = false;
    for (int i = 0; i < count && !ok; ++i) {
      in->driver = candidates[i];
      if (fresh) {
        in->driverData = QelFrameDriverData{};
        if (in->driver->create(s, in->window) < 0) continue;
        fresh = false;
      }
      // A driver that was just created, or is already held, needs no switch when the mode did not
      // change.
      if (!changed) {
        ok = true;
        break;
      }
      if (in->driver->setFullScreen(s, in->window, fullScreen) == 0) {
        ok = true;
        break;
      }
      // The picture survives the driver: it is cloned once and drawn onto the next surface.
      if (!clone && in->surface) clone = qelPixmapClone(in->surface);
      dropDriver(in, s);
      fresh = true;
      surfaceRecreated = true;
    }
    // The clone is freed on every way out of the loop, whether it was used or not.
    if (ok) {
      if (surfaceRecreated) {
        if (clone && in->surface) qelPixmapBlit(in->surface, 0, 0, clone, 0, 0, clone->width, clone->height);
        s->viewRefresh(s);
      }
      qelPixmapDestroy(clone);
      // Restyling happens only for a change of an existing screen or for full screen. A
      // full-screen window is placed at 0,0.
      if (old || fullScreen) {
        in->native->restyle(nativeWindow(s), caption ? in->title : nullptr, &st, s->width, s->height);
        if (nameOf(s->decor.icon)) in->native->setIcon(nativeWindow(s), nameOf(s->decor.icon));
        if (fullScreen) {
          s->x = 0;
          s->y = 0;
        }
      }
      // Reset on success, so a later destruction of the window posts the quit message again.
      in->closing = false;
      return 0;
    }
    // Only a refused full screen falls back, once, to a window: the mode loses its full-screen
    // bit, and every candidate is created afresh on the next pass.
    if (fullScreen && changed) {
      s->mode = (s->mode & ~QEL_SCREEN_FULLSCREEN) | QEL_SCREEN_WINDOW;
      fresh = true;
      continue;
    }
    qelPixmapDestroy(clone);
    // A failed first creation destroys the window with closing set, so the destroy message posts
    // no quit. A failed change leaves the existing window in place.
    if (!old) {
      in->closing = true;
      destroyWindowNow(s);
    }
    return -1;
  }
}

// What destruction of the window does, whoever asked for it: the window procedure sees its
// destroy message, then the native window goes.
void destroyWindowNow(QelScreen* s) {
  // Clearing in->window before the native window goes means a nested call returns at the null
  // check, and window operations find no window.
  QelWindowInstance* in = inst(s);
  QelWindow* w = in->window;
  if (!w) return;
  qelWindowSend(w, QEL_WM_DESTROY, 0, 0);
  in->window = nullptr;
  in->native->destroyWindow(w->native);
  // Input already queued for the window must not reach it once it is freed.
  qelAppDiscardMessages(w);
  qelWindowDestroy(w);
}

}  // namespace

// ---- the window procedure ----

namespace {

// The low and high 16 bits of a message parameter: client coordinates or a size in lParam, a
// command id or wheel delta in wParam.
unsigned lowWord(uintptr_t v) { return static_cast<unsigned>(v & 0xFFFF); }
unsigned highWord(uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }

void dispatch(QelScreen* s, uint32_t code, int a, int b, int x, int y, int delta) {
  QelEvent e{code, s, a, b, x, y, delta};
  qelEventDispatch(&e);
}

// Every message without a case of its own returns 0. Only a close that reaches here destroys the
// window.
intptr_t defaultProc(QelScreen* s, uint32_t message) {
  // Closing a window that is not kept destroys it.
  if (message == QEL_WM_CLOSE && s) destroyWindowNow(s);
  return 0;
}

}  // namespace

intptr_t qelScreenWindowProc(QelWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  QelScreen* s = screenOf(window);
  if (!s) return 0;
  QelWindowInstance* in = inst(s);
  auto lp = static_cast<uintptr_t>(lParam);
  switch (message) {
    // Runs once per window, from createWindow. The menu is attached even when null, and
    // menuAttached is true only when a menu loaded.
    case QEL_WM_CREATE: {
      // A marker or a missing name gives the system arrow and wait cursors.
      in->cursor = nameOf(s->decor.cursor);
      in->busyCursor = nameOf(s->decor.busyCursor);
      if (in->native->setCursors) in->native->setCursors(window->native, in->cursor, in->busyCursor);
      const char* menu = nameOf(s->decor.menu);
      in->menu = menu ? in->native->loadMenu(window->native, menu) : nullptr;
      in->native->attachMenu(window->native, in->menu);
      in->menuAttached = in->menu != nullptr;
      return 0;
    }
    case QEL_WM_DESTROY:
      if (in->menu) {
        in->native->attachMenu(window->native, nullptr);
        in->native->destroyMenu(in->menu);
        in->menu = nullptr;
        in->menuAttached = false;
      }
      // The console must not be kept behind a window that is gone.
      qelLogSetMainWindow(nullptr);
      // Closing the window ends the application unless the screen is kept on close or the window
      // is going because creation failed.
      if (!s->decor.keepOnClose && !in->closing) qelAppPostMessage(nullptr, QEL_WM_QUIT, 0, 0);
      return 0;
    case QEL_WM_SIZE:
      // Event field a gets the new client width and b the height, from the low and high words of
      // lParam.
      dispatch(s, QEL_EVENT_SIZE, static_cast<int>(lowWord(lp)), static_cast<int>(highWord(lp)), 0, 0, 0);
      if (in->driver) in->driver->movedOrSized(s, window);
      return 0;
    case QEL_WM_MOVE:
      if (in->driver) in->driver->movedOrSized(s, window);
      return 0;
    case QEL_WM_SETFOCUS:
      // The log console stays directly behind the focused game window.
      qelLogSetMainWindow(window);
      return 0;
    case QEL_WM_PAINT:
      // The paint context is valid only while the driver paints, so it is cleared again
      // afterwards.
      in->paintContext = wParam;
      if (in->driver) in->driver->paint(s, window);
      in->paintContext = 0;
      return 0;
    case QEL_WM_CLOSE:
      qelLogSetMainWindow(nullptr);
      dispatch(s, QEL_EVENT_CLOSE, 0, 0, 0, 0, 0);
      if (s->decor.keepOnClose) return 0;
      return defaultProc(s, message);
    case QEL_WM_KEYDOWN:
    case QEL_WM_SYSKEYDOWN:
      // Field a carries the Alt state and b the virtual key. A key-down whose repeat bit is set
      // becomes a repeat event.
      dispatch(s, (lParam & kQelKeyRepeatBit) ? QEL_EVENT_KEY_REPEAT : QEL_EVENT_KEY_DOWN,
               (lParam & kQelKeyAltBit) ? 1 : 0, static_cast<int>(wParam), 0, 0, 0);
      return 0;
    case QEL_WM_KEYUP:
    case QEL_WM_SYSKEYUP:
      dispatch(s, QEL_EVENT_KEY_UP, (lParam & kQelKeyAltBit) ? 1 : 0, static_cast<int>(wParam), 0, 0, 0);
      return 0;
    case QEL_WM_COMMAND:
      dispatch(s, QEL_EVENT_COMMAND, static_cast<int>(lowWord(wParam)), 0, 0, 0, 0);
      return 0;
    case QEL_WM_SYSCOMMAND: {
      // The low four bits of a system command are masked off before comparing.
      unsigned cmd = static_cast<unsigned>(wParam) & 0xFFF0;
      // The screen saver and monitor power-off are refused while the game has the focus.
      if (cmd == kQelScScreenSave || cmd == kQelScMonitorPower) return 1;
      return 0;
    }
    case QEL_WM_MOUSEMOVE:
      // The low two wParam bits become the button state.
      dispatch(s, QEL_EVENT_MOUSE_MOVE, static_cast<int>(wParam & 3), 0, static_cast<int>(lowWord(lp)),
               static_cast<int>(highWord(lp)), 0);
      return 0;
    case QEL_WM_LBUTTONDOWN:
    case QEL_WM_RBUTTONDOWN:
      dispatch(s, QEL_EVENT_MOUSE_DOWN, message == QEL_WM_LBUTTONDOWN ? 1 : 2, 0, static_cast<int>(lowWord(lp)),
               static_cast<int>(highWord(lp)), 0);
      return 0;
    case QEL_WM_LBUTTONUP:
    case QEL_WM_RBUTTONUP:
      dispatch(s, QEL_EVENT_MOUSE_UP, message == QEL_WM_LBUTTONUP ? 1 : 2, 0, static_cast<int>(lowWord(lp)),
               static_cast<int>(highWord(lp)), 0);
      return 0;
    case QEL_WM_MOUSEWHEEL:
      // The back ends give client coordinates: the engine hit-tests the wheel like any mouse
      // event, in game pixels.
      dispatch(s, QEL_EVENT_MOUSE_WHEEL, static_cast<int>(wParam & 3), 0, static_cast<int>(lowWord(lp)),
               static_cast<int>(highWord(lp)), static_cast<int16_t>(highWord(wParam)));
      return 0;
    case QEL_WM_DROPFILES:
      dispatch(s, QEL_EVENT_DROP, static_cast<int>(wParam), 0, 0, 0, 0);
      return 0;
    default:
      return defaultProc(s, message);
  }
}

// ---- the env's operations ----

namespace {

// Null while there is no window. The window operations then fail or do nothing.
QelWindowInstance* withWindow(QelScreen* s) {
  QelWindowInstance* in = inst(s);
  return in->window ? in : nullptr;
}

// A negative width or height means the screen's full width or height. The last argument is not
// read.
int opPresentRectOffset(QelScreen* s, int x, int y, int width, int height, int offsetX, int offsetY, intptr_t) {
  QelWindowInstance* in = inst(s);
  if (!in->driver) return -1;
  if (width < 0) width = s->width;
  if (height < 0) height = s->height;
  QelRect r{x, y, width, height};
  return in->driver->present(s, in->window, &r, offsetX, offsetY);
}

void opPresentRect(QelScreen* s, int x, int y, int width, int height) {
  opPresentRectOffset(s, x, y, width, height, 0, 0, 0);
}

// Each decor member that is not the marker is applied. A null caption empties the title, and a
// null menu detaches and frees the current one.
int opSetDecor(QelScreen* s, const QelScreenDecor* decor) {
  QelWindowInstance* in = withWindow(s);
  if (!in || !decor) return -1;
  void* native = in->window->native;
  if (decor->caption != kQelScreenNoChange) {
    copyTitle(in->title, decor->caption);
    in->native->setTitle(native, in->title);
    // A later restyle must not bring back the creation-time title.
    s->decor.caption = nullptr;
  }
  if (decor->icon != kQelScreenNoChange) in->native->setIcon(native, decor->icon);
  if (decor->menu != kQelScreenNoChange) {
    if (in->menu) {
      in->native->attachMenu(native, nullptr);
      in->native->destroyMenu(in->menu);
    }
    in->menu = decor->menu ? in->native->loadMenu(native, decor->menu) : nullptr;
    in->native->attachMenu(native, in->menu);
    in->menuAttached = in->menu != nullptr;
  }
  return 0;
}

// Fails without a window, even though envMove still records a position.
int opGetPosition(QelScreen* s, int* x, int* y) {
  QelWindowInstance* in = withWindow(s);
  if (!in) return -1;
  return in->native->getPosition(in->window->native, x, y);
}

// Only 0 (hide) and 1 (show and focus) are accepted; any other value fails with -1.
int opShow(QelScreen* s, int how) {
  QelWindowInstance* in = withWindow(s);
  if (!in || (how != 0 && how != 1)) return -1;
  return in->native->show(in->window->native, how);
}

// Reattaches the menu loaded earlier, for example after full screen detached it; without a menu
// this does nothing.
void opShowMenu(QelScreen* s) {
  QelWindowInstance* in = withWindow(s);
  if (!in || !in->menu) return;
  in->native->attachMenu(in->window->native, in->menu);
  in->menuAttached = true;
}

void opHideMenu(QelScreen* s) {
  QelWindowInstance* in = withWindow(s);
  if (!in) return;
  in->native->attachMenu(in->window->native, nullptr);
  in->menuAttached = false;
}

void opRedrawMenuBar(QelScreen* s) {
  QelWindowInstance* in = withWindow(s);
  if (in && in->native->redrawMenu) in->native->redrawMenu(in->window->native);
}

void opEnableMenuItem(QelScreen* s, unsigned id) {
  QelWindowInstance* in = withWindow(s);
  if (in && in->menu) in->native->setItemEnabled(in->menu, id, true);
}

void opGrayMenuItem(QelScreen* s, unsigned id) {
  QelWindowInstance* in = withWindow(s);
  if (in && in->menu) in->native->setItemEnabled(in->menu, id, false);
}

// The bounds are inclusive. For example, first 10, last 12 and id 11 uncheck 10 and 12 and check
// 11; first greater than last changes nothing.
void opCheckMenuRadio(QelScreen* s, unsigned first, unsigned last, unsigned id) {
  QelWindowInstance* in = withWindow(s);
  if (!in || !in->menu) return;
  for (unsigned i = first; i <= last; ++i) in->native->setItemChecked(in->menu, i, i == id);
}

void opCheckMenuItem(QelScreen* s, unsigned id, int on) {
  QelWindowInstance* in = withWindow(s);
  if (in && in->menu) in->native->setItemChecked(in->menu, id, on != 0);
}

void opEnumFontFamilies(QelScreen* s, QelFontFamilyFn fn, void* user) {
  QelWindowInstance* in = withWindow(s);
  if (in && fn && in->native->enumFontFamilies) in->native->enumFontFamilies(fn, user);
}

const QelScreenOps kWindowOps = {
    nullptr,         nullptr,          opPresentRect,      opPresentRectOffset, nullptr,          opSetDecor,
    opGetPosition,   nullptr,          opShow,             opShowMenu,          opHideMenu,       opRedrawMenuBar,
    opEnableMenuItem, opGrayMenuItem,  opCheckMenuRadio,   opCheckMenuItem,     opEnumFontFamilies,
};

// COM is started for the module's life and stopped in envModuleStop.
int envModuleStart() {
  qelComStart();
  return 0;
}

void envModuleStop() {
  // The frame driver never changes the display mode, so this call only returns 0.
  qelFrameDriver.restoreDisplayMode();
  qelComStop();
}

// Fails when the installed env is not a window env, since the native table is found through
// gsQelScreenEnv.
int envCreate(QelScreen* s) {
  QelWindowInstance* in = inst(s);
  in->native = qelWindowEnvNative();
  if (!in->native) return -1;
  return applyHeader(s, nullptr);
}

// The placeholder is installed before the window goes, so any paint or size message sent during
// destruction reaches a driver that does nothing.
void envDestroy(QelScreen* s) {
  QelWindowInstance* in = inst(s);
  if (in->driver) {
    in->driver->destroy(s, in->window);
    in->driverData = QelFrameDriverData{};
  }
  in->driver = &qelNoneDriver;
  destroyWindowNow(s);
}

QelPixmap* envGetPixmap(QelScreen* s) { return inst(s)->surface; }

int envChangeMode(QelScreen* s, const QelScreen* old) { return applyHeader(s, old); }

// The position is stored even without a window, so the next createWindow places the window there.
int envMove(QelScreen* s, int x, int y) {
  s->x = x;
  s->y = y;
  QelWindowInstance* in = withWindow(s);
  if (!in) return -1;
  return in->native->move(in->window->native, x, y);
}

// Always reports success; the frame driver copies from the surface into the device picture only
// when they are separate.
int envConvertRect(QelScreen* s, int x, int y, int width, int height) {
  QelWindowInstance* in = inst(s);
  if (in->driver) in->driver->convertRect(s, in->window, x, y, width, height);
  return 0;
}

}  // namespace

QelWindowEnv qelWindowEnvMake(const QelNativeWindowOps* native, const char* name) {
  QelWindowEnv e{};
  e.env = QelScreenEnv{sizeof(QelWindowInstance), kQelScreenOpCount, &kWindowOps, envModuleStart, envModuleStop,
                       envCreate, envDestroy, envGetPixmap, envChangeMode, envMove, envConvertRect, name};
  e.native = native;
  return e;
}

// A screen env is known to be a window env by its create slot being envCreate. Its native table is
// then read through QelWindowEnv, whose first member is that env.
const QelNativeWindowOps* qelWindowEnvNative() {
  const QelScreenEnv* env = gsQelScreenEnv;
  if (!env || env->create != envCreate) return nullptr;
  return reinterpret_cast<const QelWindowEnv*>(env)->native;
}

void qelScreenPostKey(QelWindow* window, unsigned virtualKey, bool down, bool alt, bool repeat) {
  // Each posted key counts as one press. The repeat bit is set for auto-repeats and for every
  // key-up, and an Alt key is posted as a system key message.
  intptr_t lParam = 1;  // repeat count
  if (alt) lParam |= kQelKeyAltBit;
  if (repeat || !down) lParam |= kQelKeyRepeatBit;
  uint32_t message = down ? (alt ? QEL_WM_SYSKEYDOWN : QEL_WM_KEYDOWN) : (alt ? QEL_WM_SYSKEYUP : QEL_WM_KEYUP);
  qelAppPostMessage(window, message, virtualKey, lParam);
}

QelWindow* qelScreenGetWindow(QelScreen* screen) {
  // Returns null without a screen or when the installed env is not a window env, and otherwise the
  // current window, which may itself be null.
  if (!screen || !qelWindowEnvNative()) return nullptr;
  return qelWindowInstanceOf(screen)->window;
}
