// The headless screen back end: native windows that exist only in memory.
#include "platform/headless/QelHeadlessScreen.h"

#include <string>
#include <vector>

#include "platform/app/QelApp.h"
#include "platform/screen/screen_internal.h"
#include "platform/util/QelMem.h"

namespace {

// One command of a loaded menu; collect creates every item enabled and unchecked.
struct HeadlessMenuItem {
  unsigned id;
  bool enabled;
  bool checked;
};

// The command items of one menu resource, with popups flattened into a single list. find returns
// the first item with the id, so when ids repeat, only that first item is enabled, checked or
// clicked.
struct HeadlessMenu {
  std::vector<HeadlessMenuItem> items;
  HeadlessMenuItem* find(unsigned id) {
    for (auto& i : items)
      if (i.id == id) return &i;
    return nullptr;
  }
};

// The native handle the window env passes back as void*. It is built with new HeadlessWindow{}, so
// visible, fullScreen, menu and every held entry start false or null.
struct HeadlessWindow {
  QelWindow* window;
  std::string title;
  std::string icon;
  QelNativeStyle style;
  int x, y;
  bool visible;
  bool fullScreen;
  HeadlessMenu* menu;
  std::vector<QelRect> presents;  // every rectangle presented, in order
  bool held[256];     // keys down, to mark auto-repeats
};

// Test switches that the functions below set. They only affect later calls to desktopDepth,
// setFullScreen and createFront.
int gDesktopDepth = 32;
bool gRefuseFullScreen = false;
bool gRefuseFront = false;

HeadlessWindow* hw(void* native) { return static_cast<HeadlessWindow*>(native); }

int desktopDepth() { return gDesktopDepth; }

// An unset coordinate becomes 0 and is written back through x and y, so the caller learns the
// chosen position. The size arguments are ignored.
void* createWindow(QelWindow* window, const char* title, const QelNativeStyle* style, int* x, int* y, int, int) {
  auto* w = new HeadlessWindow{};
  w->window = window;
  w->title = title ? title : "";
  w->style = *style;
  // The system's choice for an unset position: the origin.
  if (*x == kQelScreenDefaultPosition) *x = 0;
  if (*y == kQelScreenDefaultPosition) *y = 0;
  w->x = *x;
  w->y = *y;
  return w;
}

void destroyWindow(void* native) { delete hw(native); }

// A null title keeps the old one. A full-screen style moves the window to 0,0, and every restyle
// marks the window visible.
void restyle(void* native, const char* title, const QelNativeStyle* style, int, int) {
  HeadlessWindow* w = hw(native);
  if (title) w->title = title;
  w->style = *style;
  if (style->fullScreen) w->x = w->y = 0;
  w->visible = true;
}

void setTitle(void* native, const char* title) { hw(native)->title = title ? title : ""; }
void setIcon(void* native, const char* icon) { hw(native)->icon = icon ? icon : ""; }

// Only how == 1 makes the window visible; any other value hides it.
int show(void* native, int how) {
  hw(native)->visible = how == 1;
  return 0;
}

int getPosition(void* native, int* x, int* y) {
  if (x) *x = hw(native)->x;
  if (y) *y = hw(native)->y;
  return 0;
}

int move(void* native, int x, int y) {
  hw(native)->x = x;
  hw(native)->y = y;
  return 0;
}

// Walks the resource depth first and keeps only command items, in resource order. Popups recurse,
// and other kinds are skipped.
void collect(HeadlessMenu* m, const QelMenuItem* items, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const QelMenuItem& it = items[i];
    if (it.kind == QEL_MENU_COMMAND) m->items.push_back({it.command, true, false});
    if (it.kind == QEL_MENU_POPUP) collect(m, it.children, it.childCount);
  }
}

// Returns null when the resource is missing. The caller owns the menu and frees it with
// destroyMenu.
void* loadMenu(void*, const char* name) {
  const QelMenuResource* r = qelResourceFindMenu(qelAppGetInstance(), name);
  if (!r) return nullptr;
  auto* m = new HeadlessMenu;
  collect(m, r->items, r->count);
  return m;
}

void destroyMenu(void* menu) { delete static_cast<HeadlessMenu*>(menu); }
// Stores the pointer without taking ownership; destroyWindow does not free the menu.
void attachMenu(void* native, void* menu) { hw(native)->menu = static_cast<HeadlessMenu*>(menu); }

void setItemEnabled(void* menu, unsigned id, bool on) {
  if (auto* i = static_cast<HeadlessMenu*>(menu)->find(id)) i->enabled = on;
}

void setItemChecked(void* menu, unsigned id, bool on) {
  if (auto* i = static_cast<HeadlessMenu*>(menu)->find(id)) i->checked = on;
}

// 1 or 0 for a known id, and -1 when no item has that id.
int itemEnabled(void* menu, unsigned id) {
  auto* i = static_cast<HeadlessMenu*>(menu)->find(id);
  return i ? (i->enabled ? 1 : 0) : -1;
}

// A refused front gives null, so callers' failure path can be exercised.
QelPixmap* createFront(void*, int width, int height, int format) {
  return gRefuseFront ? nullptr : qelPixmapCreate(width, height, format);
}

void destroyFront(void*, QelPixmap* front) { qelPixmapDestroy(front); }
// The headless display is the list of presents: a picture is shown as soon as it is presented.
void invalidate(void* native, int x, int y, int w, int h) {
  hw(native)->presents.push_back({x, y, w, h});
  qelScreenFrameShown();
}
void paint(void*, QelPixmap*, uintptr_t) {}

// Only turning full screen on can be refused; turning it off always succeeds.
int setFullScreen(void* native, bool on) {
  if (on && gRefuseFullScreen) return -1;
  hw(native)->fullScreen = on;
  return 0;
}

// The ops are positional. The nullptr slots are operations this back end does not provide.
const QelNativeWindowOps kNative = {
    desktopDepth, createWindow, destroyWindow, restyle, setTitle, setIcon, show, getPosition, move,
    nullptr,      loadMenu,     destroyMenu,   attachMenu, setItemEnabled, setItemChecked, itemEnabled,
    nullptr,      createFront,  destroyFront,  invalidate, paint, setFullScreen, qelScreenEnumJapaneseFonts,
    nullptr,  // paintChild: tests read child views back directly
};

const QelWindowEnv kEnv = qelWindowEnvMake(&kNative, "headless");

// Gives null unless the installed env is this one and the screen has a window. Every query below
// therefore returns its default (null, 0, false or -1) under another back end.
HeadlessWindow* windowOf(QelScreen* s) {
  if (!s || gsQelScreenEnv != &kEnv.env) return nullptr;
  QelWindowInstance* in = qelWindowInstanceOf(s);
  return in->window ? hw(in->window->native) : nullptr;
}

}  // namespace

const QelScreenEnv* const qelHeadlessScreenEnv = &kEnv.env;
int qelHeadlessScreenAvailable() { return 1; }

void qelHeadlessSetDesktopDepth(int bits) { gDesktopDepth = bits; }
void qelHeadlessRefuseFullScreen(bool refuse) { gRefuseFullScreen = refuse; }
void qelHeadlessRefuseFront(bool refuse) { gRefuseFront = refuse; }

QelPixmap* qelHeadlessFront(QelScreen* s) {
  return windowOf(s) ? qelWindowInstanceOf(s)->driverData.front : nullptr;
}
// windowOf returns null for a screen without a window, and then the count is 0.
int qelHeadlessPresentCount(QelScreen* s) { return windowOf(s) ? static_cast<int>(windowOf(s)->presents.size()) : 0; }
bool qelHeadlessPresentAt(QelScreen* s, int index, QelRect* out) {
  HeadlessWindow* w = windowOf(s);
  // A negative or past-the-end index gives false, and out may be null to test only the index.
  if (!w || index < 0 || index >= static_cast<int>(w->presents.size())) return false;
  if (out) *out = w->presents[static_cast<size_t>(index)];
  return true;
}
const char* qelHeadlessTitle(QelScreen* s) { return windowOf(s) ? windowOf(s)->title.c_str() : nullptr; }
const char* qelHeadlessIcon(QelScreen* s) { return windowOf(s) ? windowOf(s)->icon.c_str() : nullptr; }
bool qelHeadlessIsVisible(QelScreen* s) { return windowOf(s) && windowOf(s)->visible; }
bool qelHeadlessIsFullScreen(QelScreen* s) { return windowOf(s) && windowOf(s)->fullScreen; }
bool qelHeadlessHasWindow(QelScreen* s) { return windowOf(s) != nullptr; }
bool qelHeadlessMenuAttached(QelScreen* s) { return windowOf(s) && windowOf(s)->menu; }

// Reads the instance's menu, not the one attached to the headless window that qelHeadlessClickMenu
// uses.
int qelHeadlessMenuItemEnabled(QelScreen* s, unsigned id) {
  QelWindowInstance* in = windowOf(s) ? qelWindowInstanceOf(s) : nullptr;
  return in && in->menu ? itemEnabled(in->menu, id) : -1;
}

int qelHeadlessMenuItemChecked(QelScreen* s, unsigned id) {
  QelWindowInstance* in = windowOf(s) ? qelWindowInstanceOf(s) : nullptr;
  HeadlessMenuItem* i = in && in->menu ? static_cast<HeadlessMenu*>(in->menu)->find(id) : nullptr;
  return i ? (i->checked ? 1 : 0) : -1;
}

// Only the low 8 bits of vk index held. A second down without an up is a repeat: the first down
// gives repeat false, the next down true, and an up clears it. Alt is read after the update, so an
// Alt down reports alt true.
void qelHeadlessKey(QelScreen* s, unsigned vk, bool down) {
  HeadlessWindow* w = windowOf(s);
  if (!w) return;
  bool repeat = down && w->held[vk & 0xFF];
  w->held[vk & 0xFF] = down;
  bool alt = w->held[QEL_VK_MENU];
  qelScreenPostKey(w->window, vk, down, alt, repeat);
}

// Only the low two bits of buttons are kept, and x and y are packed with qelMakeWParam as the last
// argument.
void qelHeadlessMouse(QelScreen* s, uint32_t message, unsigned buttons, int x, int y) {
  HeadlessWindow* w = windowOf(s);
  if (w) qelAppPostMessage(w->window, message, buttons & 3, static_cast<intptr_t>(qelMakeWParam(x, y)));
}

// The first argument packs the low two button bits with the delta, passed as unsigned.
void qelHeadlessWheel(QelScreen* s, int delta, unsigned buttons, int x, int y) {
  HeadlessWindow* w = windowOf(s);
  if (w) {
    qelAppPostMessage(w->window, QEL_WM_MOUSEWHEEL, qelMakeWParam(buttons & 3, static_cast<unsigned>(delta)),
                      static_cast<intptr_t>(qelMakeWParam(x, y)));
  }
}

// Sent with qelWindowSend, not posted like mouse and wheel input.
void qelHeadlessClose(QelScreen* s) {
  HeadlessWindow* w = windowOf(s);
  if (w) qelWindowSend(w->window, QEL_WM_CLOSE, 0, 0);
}

// Gives -1 when no menu is attached or the id is unknown or disabled. Otherwise it sends
// QEL_WM_COMMAND with the id packed with 0 and returns 0.
int qelHeadlessClickMenu(QelScreen* s, unsigned id) {
  HeadlessWindow* w = windowOf(s);
  if (!w || !w->menu) return -1;
  HeadlessMenuItem* i = w->menu->find(id);
  if (!i || !i->enabled) return -1;
  qelWindowSend(w->window, QEL_WM_COMMAND, qelMakeWParam(id, 0), 0);
  return 0;
}
