// Inside the screen area: the window env shared by every windowing back end, its screen drivers,
// and the native-window table a back end supplies.
//
// The window env is the whole of the specified window behaviour (applying the header with its
// driver candidates and fallback, the window procedure, decor and menus); a back end only says
// how to make a native window, menu and front buffer. The GTK back end and the headless twin run
// the same env, so the headless tests exercise the code the real window runs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/app/QelMsg.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/QelScreen.h"

// Window style chosen by the header.
struct QelNativeStyle {
  bool fullScreen;
  bool resizable;
  bool minimised;   // create minimised and hidden
  bool menu;        // the client size leaves room for a menu bar
};

// What a back end does natively. Every text is CP932. Slots may be null where noted.
struct QelNativeWindowOps {
  int (*desktopDepth)();      // bits per pixel of the desktop
  // Makes the native window for `window` (whose userData is the screen); the client area is
  // width x height. x, y may be kQelScreenDefaultPosition; the real position is written back.
  void* (*createWindow)(QelWindow* window, const char* title, const QelNativeStyle* style, int* x, int* y,
                        int width, int height);
  void (*destroyWindow)(void* native);
  void (*restyle)(void* native, const char* title, const QelNativeStyle* style, int width, int height);
  void (*setTitle)(void* native, const char* title);
  void (*setIcon)(void* native, const char* iconName);        // null removes the icon
  int (*show)(void* native, int how);                         // 0 hide, 1 show and focus
  int (*getPosition)(void* native, int* x, int* y);
  int (*move)(void* native, int x, int y);
  void (*setCursors)(void* native, const char* cursorName, const char* busyName);
  // Menus: a menu is built from a menu resource and attached to (or detached from) the window.
  void* (*loadMenu)(void* native, const char* name);          // null when there is no such menu
  void (*destroyMenu)(void* menu);
  void (*attachMenu)(void* native, void* menu);               // null detaches
  void (*setItemEnabled)(void* menu, unsigned id, bool enabled);
  // Sets a check mark; programmatic changes never report a command.
  void (*setItemChecked)(void* menu, unsigned id, bool checked);
  // -1 when the menu has no such item, else 0 greyed / 1 enabled.
  int (*itemEnabled)(void* menu, unsigned id);
  void (*redrawMenu)(void* native);
  // The front buffer: what the window shows. A pixmap of `format` the back end can paint.
  QelPixmap* (*createFront)(void* native, int width, int height, int format);
  void (*destroyFront)(void* native, QelPixmap* front);
  void (*invalidate)(void* native, int x, int y, int width, int height);
  // Paints the front buffer into the paint context the paint message carried.
  void (*paint)(void* native, QelPixmap* front, uintptr_t paintContext);
  int (*setFullScreen)(void* native, bool on);                // 0 done, -1 refused
  void (*enumFontFamilies)(QelFontFamilyFn fn, void* user);   // may be null
  // Paints a child view's picture (0x00RRGGBB words) scaled into x, y, width, height of the game
  // picture, over what paint drew; may be null (a back end that shows nothing).
  void (*paintChild)(void* native, const uint32_t* pixels, int pictureWidth, int pictureHeight, int stride,
                     int x, int y, int width, int height, uintptr_t paintContext);
};

struct QelScreenDriver;

// Driver data of the frame driver, zeroed whenever a driver is created or dropped.
struct QelFrameDriverData {
  QelPixmap* device;      // the desktop-format picture the window is presented from
  QelPixmap* front;       // what the window shows
  int lastOffsetX;        // offsets of the last present, pixels
  int lastOffsetY;
};

// The window env's instance data.
struct QelWindowInstance {
  QelFrameDriverData driverData;
  bool driverCreated;
  bool closing;            // a failed creation destroys the window: no quit message then
  QelPixmap* surface;      // what views draw on (owned by the driver)
  QelPixmap* devicePixmap; // the device picture when the surface has another depth, else null
  QelWindow* window;       // null while there is no window
  void* menu;              // the window's menu, or null
  bool menuAttached;
  const char* cursor;      // cursor name in use (null: the system arrow)
  const char* busyCursor;
  const QelScreenDriver* driver;
  const QelNativeWindowOps* native;
  uintptr_t paintContext;  // valid during a paint message
  char title[256];
};

struct QelScreenDriver {
  const char* name;
  int (*create)(QelScreen* screen, QelWindow* window);
  void (*destroy)(QelScreen* screen, QelWindow* window);
  void (*paint)(QelScreen* screen, QelWindow* window);
  int (*present)(QelScreen* screen, QelWindow* window, const QelRect* rect, int offsetX, int offsetY);
  int (*setFullScreen)(QelScreen* screen, QelWindow* window, int on);
  int (*restoreDisplayMode)();
  void (*movedOrSized)(QelScreen* screen, QelWindow* window);
  void (*convertRect)(QelScreen* screen, QelWindow* window, int x, int y, int width, int height);
};

extern const QelScreenDriver qelFrameDriver;   // presents through the back end's front buffer
extern const QelScreenDriver qelNoneDriver;    // " [None]": the placeholder while no driver works

inline QelWindowInstance* qelWindowInstanceOf(QelScreen* screen) {
  return static_cast<QelWindowInstance*>(screen->instance);
}

// The surface layout for a desktop depth and a requested depth (negative: the desktop's): the
// device format, and the surface format when the surface is a separate pixmap (-1: the device
// picture itself).
struct QelSurfaceFormats {
  int device;
  int surface;
};
QelSurfaceFormats qelScreenSurfaceFormats(int desktopDepth, int requestedDepth);

// A back end's screen env: the window env around its native table. gsQelScreenEnv points at the
// `env` member, so the window env finds the native table behind it.
struct QelWindowEnv {
  QelScreenEnv env;
  const QelNativeWindowOps* native;
};
QelWindowEnv qelWindowEnvMake(const QelNativeWindowOps* native, const char* name);
// The native table of the installed env; null when the installed env is not a window env.
const QelNativeWindowOps* qelWindowEnvNative();

// Child views (QelChildView.h): painted after the picture in list order; detached from a screen
// that goes away, so they outlive it harmlessly.
void qelChildViewsPaint(QelScreen* screen, void* native, const QelNativeWindowOps* ops, uintptr_t paintContext);
void qelChildViewsDetach(QelScreen* screen);

// The window procedure every screen window runs.
intptr_t qelScreenWindowProc(QelWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Fontconfig's installed Japanese fixed-pitch outline families, CP932, sorted, without '@' faces.
void qelScreenEnumJapaneseFonts(QelFontFamilyFn fn, void* user);

// Posts a key message as the native keyboard reports it: down or up, the Alt state, and whether
// the key was already down (an auto-repeat).
void qelScreenPostKey(QelWindow* window, unsigned virtualKey, bool down, bool alt, bool repeat);
