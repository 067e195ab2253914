// The game window and its presentation surface. A QelScreen is generic: callers draw into pixmap
// views of the surface and ask the screen to present rectangles. The installed service record
// gsQelScreenEnv implements it (the GTK window or the headless twin), and a screen driver inside
// that env owns the surface itself.
//
// One allocation holds the header, the screen's own copy of its operation table and the env's
// instance data, in that order.
#pragma once
#include <cstddef>
#include <cstdint>

struct QelPixmap;
struct QelScreen;
struct QelScreenView;
struct QelChildView;
struct QelWindow;

// Decor: the window's look. Names are CP932 texts; the two marker texts below are compared by
// address, never by content.
struct QelScreenDecor {
  const char* icon;         // icon resource name
  const char* caption;      // window title
  const char* menu;         // menu resource name
  const char* cursor;       // cursor resource name
  const char* busyCursor;   // busy-cursor resource name
  intptr_t resizable;       // nonzero keeps the sizing border and the maximise box
  intptr_t keepOnClose;     // nonzero: closing only reports the close event
};

// Given to setDecor in a decor word: leave that item unchanged.
extern const char kQelScreenNoChange[];   // "NOCHANGE"
// Given to setMode instead of a decor record: keep the whole current decor.
extern const QelScreenDecor* const kQelScreenCopied;  // points at the text "COPYED"

// Mode bits.
enum : int {
  QEL_SCREEN_FULLSCREEN = 1,
  QEL_SCREEN_WINDOW = 2,
  QEL_SCREEN_MINIMISED = 4,  // create minimised and do not show
};

constexpr int kQelScreenDefaultPosition = static_cast<int>(0x80000000u);  // let the system choose

using QelFontFamilyFn = void (*)(void* user, const char* faceName);

struct QelScreenOps {
  int (*destroy)(QelScreen* screen);
  QelPixmap* (*createView)(QelScreen* screen, int x, int y, int width, int height);
  void (*presentRect)(QelScreen* screen, int x, int y, int width, int height);
  int (*presentRectOffset)(QelScreen* screen, int x, int y, int width, int height, int offsetX, int offsetY,
                           intptr_t reserved);
  int (*setMode)(QelScreen* screen, int depth, int mode, const QelScreenDecor* decor);
  int (*setDecor)(QelScreen* screen, const QelScreenDecor* decor);
  int (*getPosition)(QelScreen* screen, int* x, int* y);
  int (*setPosition)(QelScreen* screen, int x, int y);
  int (*show)(QelScreen* screen, int how);
  void (*showMenu)(QelScreen* screen);
  void (*hideMenu)(QelScreen* screen);
  void (*redrawMenuBar)(QelScreen* screen);
  void (*enableMenuItem)(QelScreen* screen, unsigned id);
  void (*grayMenuItem)(QelScreen* screen, unsigned id);
  void (*checkMenuRadio)(QelScreen* screen, unsigned first, unsigned last, unsigned id);
  void (*checkMenuItem)(QelScreen* screen, unsigned id, int on);
  void (*enumFontFamilies)(QelScreen* screen, QelFontFamilyFn fn, void* user);
};
constexpr size_t kQelScreenOpCount = sizeof(QelScreenOps) / sizeof(void*);
static_assert(kQelScreenOpCount == 17);

struct QelScreen {
  QelScreenOps* ops;          // the screen's copy of the env's table
  void* instance;             // the env's instance data, behind the table
  int x, y;                   // window position; kQelScreenDefaultPosition until the window exists
  int width, height;          // client size = surface size, pixels
  int depth;                  // surface bits per pixel; negative: the desktop's
  int mode;                   // QEL_SCREEN_* bits; after a refused full screen it reads as a window
  QelScreenDecor decor;
  QelScreenView* views;       // head of the view list
  void (*viewRefresh)(QelScreen* screen);  // re-binds every view to the current surface
  QelChildView* children;     // head of the child-view list (QelChildView.h), painted over the picture
};

struct QelScreenEnv {
  size_t instanceSize;
  size_t opCount;             // entries of ops; at most kQelScreenOpCount are used
  const QelScreenOps* ops;    // null slots take the library defaults
  int (*moduleStart)();
  void (*moduleStop)();
  int (*create)(QelScreen* screen);
  void (*destroy)(QelScreen* screen);
  QelPixmap* (*getPixmap)(QelScreen* screen);
  int (*changeMode)(QelScreen* screen, const QelScreen* oldHeader);
  int (*move)(QelScreen* screen, int x, int y);
  int (*convertRect)(QelScreen* screen, int x, int y, int width, int height);
  const char* name;           // for the start-up log line
};

extern const QelScreenEnv* gsQelScreenEnv;

// The library's default operations (slots an env leaves empty).
extern const QelScreenOps qelScreenDefaultOps;

QelScreen* qelScreenCreate(int x, int y, int width, int height, int depth, int mode, const QelScreenDecor* decor);

// The screen's window (for accelerator tables, message boxes and dialogs); null while it has none.
QelWindow* qelScreenGetWindow(QelScreen* screen);

// Module hooks of the screen module: choose the env (QEL_SCREEN names one; otherwise the first
// available candidate) and call its module start / stop.
int qelScreenModuleStart();
// Adds a screen back end that the program links (the GTK window) to the candidates, tried in the
// order added and before the headless screen, which is always there. 0, or -1 for a null name,
// function or env, or when the table is full.
int qelScreenAddBackEnd(const char* name, int (*available)(), const QelScreenEnv* env);
// The same for a back end in a module of its own (platform/app/QelBackEndModule.h): file beside the
// executable, opened when the back end is tried, whose function entry (const QelScreenEnv* ()) answers
// the env, or null when the back end cannot run here. 0, or -1 for a null text or a full table.
int qelScreenAddBackEndModule(const char* name, const char* file, const char* entry);
// A back end calls this when a presented picture has reached the display. With QEL_FIRST_FRAME=exit
// in the environment the first one ends the process at once with status 0 (start-up timing).
void qelScreenFrameShown();
void qelScreenModuleStop();
// Installs an env directly (tests); the next module start chooses again.
void qelScreenUseEnv(const QelScreenEnv* env);
// 1 while the installed env is the headless screen: its window is off-screen, so nobody sees the
// game or gives it input but a test or a script; 0 for a back end on a real display.
int qelScreenIsHeadless();

// Counted start and stop of the component hosting the hosted controls.
int qelComStart();
void qelComStop();
