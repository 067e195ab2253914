// The GTK 3 screen back end: the native side of the window env.
//
// Divisions: the virtual-key table; the window (signals turned into window messages: input is
// posted so that it passes the accelerators and message hooks, everything else is sent); the
// menu bar; the front buffer and its painting, scaled with black bars in full screen; the pump,
// the idle wait and message boxes; the env record.
//
// The front buffer is a cairo RGB24 image surface: its 0x00RRGGBB words are exactly pixel
// format 0, so the frame driver copies into it without conversion.
#include "platform/gtk/QelGtkScreen.h"
#include "platform/gtk/QelGtkConsole.h"
#include "platform/gtk/QelGtkModal.h"
#include "platform/gtk/QelGtkScreenSaver.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/app/QelApp.h"
#include "platform/app/QelMessageBox.h"
#include "platform/screen/screen_internal.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"

namespace {

// ---- virtual keys ----

struct KeyRow {
  guint keyval;
  unsigned vk;
};

// The keys the engine maps, by the keyval of the unshifted key. Letters, digits, F-keys and the
// keypad digits are ranges handled beside the table.
const KeyRow kKeys[] = {
    {GDK_KEY_BackSpace, 0x08}, {GDK_KEY_Tab, 0x09},      {GDK_KEY_Return, 0x0D},    {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},   {GDK_KEY_Shift_R, 0x10},  {GDK_KEY_Control_L, 0x11}, {GDK_KEY_Control_R, 0x11},
    {GDK_KEY_Alt_L, 0x12},     {GDK_KEY_Alt_R, 0x12},    {GDK_KEY_Meta_L, 0x12},    {GDK_KEY_Meta_R, 0x12},
    {GDK_KEY_Pause, 0x13},     {GDK_KEY_Escape, 0x1B},   {GDK_KEY_space, 0x20},     {GDK_KEY_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22}, {GDK_KEY_End, 0x23},      {GDK_KEY_Home, 0x24},      {GDK_KEY_Left, 0x25},
    {GDK_KEY_Up, 0x26},        {GDK_KEY_Right, 0x27},    {GDK_KEY_Down, 0x28},      {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},    {GDK_KEY_KP_Multiply, 0x6A}, {GDK_KEY_KP_Add, 0x6B}, {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E}, {GDK_KEY_KP_Divide, 0x6F},
};

unsigned virtualKeyOf(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  for (const KeyRow& r : kKeys)
    if (r.keyval == keyval) return r.vk;
  return 0;
}

// The key as printed on the keyboard, whatever Shift or Caps Lock do to it.
unsigned virtualKeyOf(const GdkEventKey* e) {
  guint keyval = e->keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
  guint plain = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0), e->group, &plain,
                                          nullptr, nullptr, nullptr)) {
    keyval = plain;
  }
  return virtualKeyOf(keyval);
}

// ---- the window ----

struct GtkMenuEntry {
  unsigned id;
  GtkWidget* item;
  gulong handler;
  bool check;
};

struct GtkQelMenu {
  GtkWidget* bar;
  std::vector<GtkMenuEntry> entries;
  QelWindow* window;
  GtkMenuEntry* find(unsigned id) {
    for (auto& e : entries)
      if (e.id == id) return &e;
    return nullptr;
  }
};

struct GtkQelWindow {
  QelWindow* window;
  GtkWidget* toplevel;
  GtkWidget* box;
  GtkWidget* overlay;         // holds the area and the hosted views over it
  GtkWidget* area;
  GtkQelMenu* attached;
  cairo_surface_t* front;     // borrowed from the front pixmap
  int width, height;          // the surface, game pixels
  int allocW, allocH;         // the drawing area, widget pixels
  bool presented;             // a picture was presented since the window was made
  bool fullScreen;
  bool resizable;
  bool focused;               // the toplevel has the keyboard focus
  bool holdingSaver;          // this window holds the screen saver off
  std::set<guint16> held;     // hardware keycodes down, to tell auto-repeats
  GdkCursor* cursor;
  GdkCursor* busyCursor;
};

GtkQelWindow* gw(void* native) { return static_cast<GtkQelWindow*>(native); }

// Where the picture sits in the drawing area: scale and offsets (black bars beside it).
struct Placement {
  double scale;
  double x, y;
};

Placement placementOf(const GtkQelWindow* w) {
  if (w->width <= 0 || w->height <= 0 || w->allocW <= 0 || w->allocH <= 0) return {1, 0, 0};
  double sx = double(w->allocW) / w->width, sy = double(w->allocH) / w->height;
  double scale = std::min(sx, sy);
  if (!w->fullScreen && scale >= 1.0) scale = 1.0;
  return {scale, (w->allocW - w->width * scale) / 2, (w->allocH - w->height * scale) / 2};
}

// A widget position in game pixels; false when it lies outside the picture.
bool toGame(const GtkQelWindow* w, double px, double py, int* x, int* y) {
  Placement p = placementOf(w);
  double gx = (px - p.x) / p.scale, gy = (py - p.y) / p.scale;
  bool inside = gx >= 0 && gy >= 0 && gx < w->width && gy < w->height;
  *x = std::clamp(int(gx), 0, std::max(0, w->width - 1));
  *y = std::clamp(int(gy), 0, std::max(0, w->height - 1));
  return inside;
}

unsigned buttonsHeld(guint state) {
  return ((state & GDK_BUTTON1_MASK) ? 1u : 0u) | ((state & GDK_BUTTON3_MASK) ? 2u : 0u);
}

intptr_t pointParam(int x, int y) { return static_cast<intptr_t>(qelMakeWParam(unsigned(x), unsigned(y))); }

gboolean onKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  GtkQelWindow* w = gw(data);
  bool down = e->type == GDK_KEY_PRESS;
  // A hosted view with the focus (a page's form) gets the keys before the game's accelerators,
  // so editing, Tab and copy and paste work in it; the game sees only the releases of keys it
  // saw pressed.
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w->toplevel));
  if (focus && focus != w->area && gtk_widget_is_ancestor(focus, w->overlay)) {
    gtk_window_propagate_key_event(GTK_WINDOW(w->toplevel), e);
    if (down || !w->held.count(e->hardware_keycode)) return TRUE;
  }
  unsigned vk = virtualKeyOf(e);
  bool repeat = down && w->held.count(e->hardware_keycode);
  if (down) w->held.insert(e->hardware_keycode);
  else w->held.erase(e->hardware_keycode);
  bool alt = (e->state & GDK_MOD1_MASK) != 0 || (down && vk == QEL_VK_MENU);
  if (vk) qelScreenPostKey(w->window, vk, down, alt, repeat);
  // Handled here, so GTK's own key bindings (menu-bar key, mnemonics) never see the key.
  return TRUE;
}

gboolean onButton(GtkWidget*, GdkEventButton* e, gpointer data) {
  GtkQelWindow* w = gw(data);
  // A double click is two presses, as for a window class without double-click messages.
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  if (e->button != 1 && e->button != 3) return TRUE;
  // A click on the picture takes the keys back from a hosted view.
  if (e->type == GDK_BUTTON_PRESS) gtk_window_set_focus(GTK_WINDOW(w->toplevel), nullptr);
  int x, y;
  bool inside = toGame(w, e->x, e->y, &x, &y);
  bool down = e->type == GDK_BUTTON_PRESS;
  if (down && !inside) return TRUE;
  unsigned held = buttonsHeld(e->state) | (e->button == 1 ? 1u : 2u);
  uint32_t msg = e->button == 1 ? (down ? QEL_WM_LBUTTONDOWN : QEL_WM_LBUTTONUP)
                                : (down ? QEL_WM_RBUTTONDOWN : QEL_WM_RBUTTONUP);
  qelAppPostMessage(w->window, msg, held, pointParam(x, y));
  return TRUE;
}

gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  GtkQelWindow* w = gw(data);
  int x, y;
  // Moves outside the picture come only from GTK's implicit grab while a button is down; an
  // uncaptured window would not see them.
  if (toGame(w, e->x, e->y, &x, &y)) qelAppPostMessage(w->window, QEL_WM_MOUSEMOVE, buttonsHeld(e->state), pointParam(x, y));
  return TRUE;
}

gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  GtkQelWindow* w = gw(data);
  int delta = e->direction == GDK_SCROLL_UP ? 120 : e->direction == GDK_SCROLL_DOWN ? -120 : 0;
  if (!delta) return TRUE;
  int x, y;
  toGame(w, e->x, e->y, &x, &y);
  qelAppPostMessage(w->window, QEL_WM_MOUSEWHEEL, qelMakeWParam(buttonsHeld(e->state), unsigned(delta)),
                    pointParam(x, y));
  return TRUE;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  qelWindowSend(gw(data)->window, QEL_WM_CLOSE, 0, 0);
  return TRUE;  // whether the window goes is the window procedure's decision
}

// The screen saver and monitor power-off are held off while the window is shown and has the
// focus, as the game refuses them when it is the window in front.
void holdScreenSaver(GtkQelWindow* w) {
  const bool want = w->focused && gtk_widget_get_visible(w->toplevel);
  qelGtkScreenSaverHold(&w->holdingSaver, want, gtk_window_get_title(GTK_WINDOW(w->toplevel)));
}

gboolean onFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  GtkQelWindow* w = gw(data);
  w->focused = e->in != 0;
  holdScreenSaver(w);
  if (e->in) {
    qelWindowSend(w->window, QEL_WM_SETFOCUS, 0, 0);
  } else {
    // Keys released while another window has the focus are never reported to us.
    w->held.clear();
    qelAppSetKeyState(QEL_VK_SHIFT, false);
    qelAppSetKeyState(QEL_VK_CONTROL, false);
    qelAppSetKeyState(QEL_VK_MENU, false);
    qelWindowSend(w->window, QEL_WM_KILLFOCUS, 0, 0);
  }
  return FALSE;
}

gboolean onConfigure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  qelWindowSend(gw(data)->window, QEL_WM_MOVE, 0, pointParam(e->x, e->y));
  return FALSE;
}

void onAllocate(GtkWidget*, GdkRectangle* a, gpointer data) {
  GtkQelWindow* w = gw(data);
  if (a->width == w->allocW && a->height == w->allocH) return;
  w->allocW = a->width;
  w->allocH = a->height;
  qelWindowSend(w->window, QEL_WM_SIZE, 0, pointParam(a->width, a->height));
}

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  qelWindowSend(gw(data)->window, QEL_WM_PAINT, reinterpret_cast<uintptr_t>(cr), 0);
  return TRUE;
}

void onRealize(GtkWidget* area, gpointer data) {
  GtkQelWindow* w = gw(data);
  if (w->cursor) gdk_window_set_cursor(gtk_widget_get_window(area), w->cursor);
}

int desktopDepth() { return 32; }

void applyGeometry(GtkQelWindow* w) {
  if (w->fullScreen) {
    gtk_widget_set_size_request(w->area, 1, 1);
    return;
  }
  gtk_widget_set_size_request(w->area, w->width, w->height);
  gtk_window_set_resizable(GTK_WINDOW(w->toplevel), w->resizable);
}

void* createWindow(QelWindow* window, const char* title, const QelNativeStyle* style, int* x, int* y, int width,
                   int height) {
  auto* w = new GtkQelWindow{};
  w->window = window;
  w->width = width;
  w->height = height;
  w->resizable = style->resizable;
  w->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(w->toplevel);
  gtk_window_set_title(GTK_WINDOW(w->toplevel), qelCp932ToUtf8(title ? title : "").c_str());
  w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(w->toplevel), w->box);
  w->overlay = gtk_overlay_new();
  gtk_box_pack_end(GTK_BOX(w->box), w->overlay, TRUE, TRUE, 0);
  w->area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(w->overlay), w->area);
  applyGeometry(w);
  gtk_widget_add_events(w->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_SCROLL_MASK);
  gtk_widget_add_events(w->toplevel, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                         GDK_STRUCTURE_MASK);
  g_signal_connect(w->toplevel, "key-press-event", G_CALLBACK(onKey), w);
  g_signal_connect(w->toplevel, "key-release-event", G_CALLBACK(onKey), w);
  g_signal_connect(w->toplevel, "delete-event", G_CALLBACK(onDelete), w);
  g_signal_connect(w->toplevel, "focus-in-event", G_CALLBACK(onFocus), w);
  g_signal_connect(w->toplevel, "focus-out-event", G_CALLBACK(onFocus), w);
  g_signal_connect(w->toplevel, "configure-event", G_CALLBACK(onConfigure), w);
  g_signal_connect(w->area, "button-press-event", G_CALLBACK(onButton), w);
  g_signal_connect(w->area, "button-release-event", G_CALLBACK(onButton), w);
  g_signal_connect(w->area, "motion-notify-event", G_CALLBACK(onMotion), w);
  g_signal_connect(w->area, "scroll-event", G_CALLBACK(onScroll), w);
  g_signal_connect(w->area, "draw", G_CALLBACK(onDraw), w);
  g_signal_connect(w->area, "size-allocate", G_CALLBACK(onAllocate), w);
  g_signal_connect(w->area, "realize", G_CALLBACK(onRealize), w);
  if (*x != kQelScreenDefaultPosition && *y != kQelScreenDefaultPosition) gtk_window_move(GTK_WINDOW(w->toplevel), *x, *y);
  if (style->minimised) gtk_window_iconify(GTK_WINDOW(w->toplevel));
  gtk_widget_realize(w->toplevel);
  gtk_window_get_position(GTK_WINDOW(w->toplevel), x, y);
  return w;
}

void destroyWindow(void* native) {
  GtkQelWindow* w = gw(native);
  qelGtkScreenSaverHold(&w->holdingSaver, false, nullptr);
  g_signal_handlers_disconnect_by_data(w->toplevel, w);
  g_signal_handlers_disconnect_by_data(w->area, w);
  if (w->attached) gtk_container_remove(GTK_CONTAINER(w->box), w->attached->bar);
  gtk_widget_destroy(w->toplevel);
  g_object_unref(w->toplevel);
  if (w->cursor) g_object_unref(w->cursor);
  if (w->busyCursor) g_object_unref(w->busyCursor);
  delete w;
}

void setTitle(void* native, const char* title) {
  gtk_window_set_title(GTK_WINDOW(gw(native)->toplevel), qelCp932ToUtf8(title ? title : "").c_str());
}

void restyle(void* native, const char* title, const QelNativeStyle* style, int width, int height) {
  GtkQelWindow* w = gw(native);
  if (title) setTitle(native, title);
  w->resizable = style->resizable;
  w->width = width;
  w->height = height;
  applyGeometry(w);
  if (!w->fullScreen) gtk_window_resize(GTK_WINDOW(w->toplevel), 1, 1);
}

// No icon images are compiled in; the name is handed to the icon theme, and a name it does not
// know leaves the default icon.
void setIcon(void* native, const char* icon) { gtk_window_set_icon_name(GTK_WINDOW(gw(native)->toplevel), icon); }

int show(void* native, int how) {
  GtkQelWindow* w = gw(native);
  if (how == 0) {
    gtk_widget_hide(w->toplevel);
    holdScreenSaver(w);
    return 0;
  }
  gtk_widget_show_all(w->toplevel);
  gtk_window_present(GTK_WINDOW(w->toplevel));
  gtk_widget_queue_draw(w->area);
  holdScreenSaver(w);
  return 0;
}

int getPosition(void* native, int* x, int* y) {
  gtk_window_get_position(GTK_WINDOW(gw(native)->toplevel), x, y);
  return 0;
}

int move(void* native, int x, int y) {
  gtk_window_move(GTK_WINDOW(gw(native)->toplevel), x, y);
  return 0;
}

// Named cursors are not compiled in: every window gets the system arrow and wait cursors.
void setCursors(void* native, const char*, const char*) {
  GtkQelWindow* w = gw(native);
  GdkDisplay* d = gtk_widget_get_display(w->toplevel);
  if (!w->cursor) w->cursor = gdk_cursor_new_from_name(d, "default");
  if (!w->busyCursor) w->busyCursor = gdk_cursor_new_from_name(d, "wait");
}

// ---- the menu bar ----

void onActivate(GtkMenuItem* item, gpointer data) {
  auto* menu = static_cast<GtkQelMenu*>(data);
  auto id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "qel-command"));
  GtkMenuEntry* e = menu->find(id);
  if (e && e->check) {
    // A click does not change the check mark: the program sets it, as it does for a native menu.
    g_signal_handler_block(item, e->handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), !gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
    g_signal_handler_unblock(item, e->handler);
  }
  if (menu->window) qelWindowSend(menu->window, QEL_WM_COMMAND, qelMakeWParam(id, 0), 0);
}

// "Alt+Enter" and the like, as GTK's accelerator syntax, for the label only: the keys themselves
// go through the accelerator tables.
void showShortcut(GtkWidget* item, const std::string& label) {
  std::string spec;
  size_t pos = 0;
  std::string rest = label;
  while ((pos = rest.find('+')) != std::string::npos) {
    std::string mod = rest.substr(0, pos);
    spec += mod == "Ctrl" ? "<Control>" : "<" + mod + ">";
    rest = rest.substr(pos + 1);
  }
  spec += rest == "Enter" ? "Return" : rest;
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(spec.c_str(), &key, &mods);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (key && GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, mods);
}

GtkWidget* makeItem(GtkQelMenu* menu, const QelMenuItem& it, bool check) {
  std::string caption = qelCp932ToUtf8(it.caption ? it.caption : "");
  std::string shortcut;
  size_t tab = caption.find('\t');
  if (tab != std::string::npos) {
    shortcut = caption.substr(tab + 1);
    caption.resize(tab);
  }
  GtkWidget* item = check ? gtk_check_menu_item_new_with_label(caption.c_str()) : gtk_menu_item_new_with_label(caption.c_str());
  if (!shortcut.empty()) showShortcut(item, shortcut);
  if (it.kind == QEL_MENU_COMMAND) {
    g_object_set_data(G_OBJECT(item), "qel-command", GUINT_TO_POINTER(it.command));
    gulong h = g_signal_connect(item, "activate", G_CALLBACK(onActivate), menu);
    if (GtkMenuEntry* e = menu->find(it.command)) *e = {it.command, item, h, check};
    else menu->entries.push_back({it.command, item, h, check});
  }
  return item;
}

// A command item on the bar itself: GTK's menu bar would only select it on a quick click (the
// shell takes a short press for "open and keep open"), so the click is the item's own.
gboolean onBarItemButton(GtkWidget* item, GdkEventButton* e, gpointer) {
  if (e->type == GDK_BUTTON_RELEASE && e->button == 1) gtk_menu_item_activate(GTK_MENU_ITEM(item));
  return TRUE;
}

void clickOnBar(GtkWidget* item) {
  g_signal_connect(item, "button-press-event", G_CALLBACK(onBarItemButton), nullptr);
  g_signal_connect(item, "button-release-event", G_CALLBACK(onBarItemButton), nullptr);
}

void fillShell(GtkQelMenu* menu, GtkWidget* shell, const QelMenuItem* items, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const QelMenuItem& it = items[i];
    if (it.kind == QEL_MENU_SEPARATOR) {
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = makeItem(menu, it, false);
    if (GTK_IS_MENU_BAR(shell) && it.kind == QEL_MENU_COMMAND) clickOnBar(item);
    if (it.kind == QEL_MENU_POPUP) {
      GtkWidget* sub = gtk_menu_new();
      fillShell(menu, sub, it.children, it.childCount);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
  }
}

const QelMenuItem* findResourceItem(const QelMenuItem* items, size_t count, unsigned id) {
  for (size_t i = 0; i < count; ++i) {
    if (items[i].kind == QEL_MENU_COMMAND && items[i].command == id) return &items[i];
    if (items[i].kind == QEL_MENU_POPUP) {
      if (const QelMenuItem* f = findResourceItem(items[i].children, items[i].childCount, id)) return f;
    }
  }
  return nullptr;
}

void* loadMenu(void* native, const char* name) {
  const QelMenuResource* r = qelResourceFindMenu(qelAppGetInstance(), name);
  if (!r) return nullptr;
  auto* m = new GtkQelMenu{};
  m->window = gw(native)->window;
  m->bar = gtk_menu_bar_new();
  g_object_ref_sink(m->bar);
  g_object_set_data(G_OBJECT(m->bar), "qel-resource", const_cast<QelMenuResource*>(r));
  fillShell(m, m->bar, r->items, r->count);
  return m;
}

void destroyMenu(void* menu) {
  auto* m = static_cast<GtkQelMenu*>(menu);
  gtk_widget_destroy(m->bar);
  g_object_unref(m->bar);
  delete m;
}

void attachMenu(void* native, void* menu) {
  GtkQelWindow* w = gw(native);
  auto* m = static_cast<GtkQelMenu*>(menu);
  if (w->attached == m) return;
  if (w->attached) gtk_container_remove(GTK_CONTAINER(w->box), w->attached->bar);
  w->attached = m;
  if (m) {
    gtk_box_pack_start(GTK_BOX(w->box), m->bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(w->box), m->bar, 0);
    gtk_widget_show_all(m->bar);
  }
  if (!w->fullScreen) gtk_window_resize(GTK_WINDOW(w->toplevel), 1, 1);
}

void setItemEnabled(void* menu, unsigned id, bool on) {
  if (GtkMenuEntry* e = static_cast<GtkQelMenu*>(menu)->find(id)) gtk_widget_set_sensitive(e->item, on);
}

// A plain item becomes a check item the first time it is checked, so only the items the program
// checks show a check box.
void setItemChecked(void* menu, unsigned id, bool on) {
  auto* m = static_cast<GtkQelMenu*>(menu);
  GtkMenuEntry* e = m->find(id);
  if (!e) return;
  if (!e->check) {
    if (!on) return;
    GtkWidget* shell = gtk_widget_get_parent(e->item);
    auto* r = static_cast<const QelMenuResource*>(g_object_get_data(G_OBJECT(m->bar), "qel-resource"));
    const QelMenuItem* src = r ? findResourceItem(r->items, r->count, id) : nullptr;
    if (!shell || !src) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    int index = g_list_index(children, e->item);
    g_list_free(children);
    bool sensitive = gtk_widget_get_sensitive(e->item);
    gtk_widget_destroy(e->item);
    GtkWidget* item = makeItem(m, *src, true);
    if (GTK_IS_MENU_BAR(shell)) clickOnBar(item);
    e = m->find(id);
    gtk_widget_set_sensitive(item, sensitive);
    gtk_menu_shell_insert(GTK_MENU_SHELL(shell), item, index);
    gtk_widget_show(item);
  }
  // Setting the state emits "activate": blocked, so the change reports no command.
  g_signal_handler_block(e->item, e->handler);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(e->item), on);
  g_signal_handler_unblock(e->item, e->handler);
}

int itemEnabled(void* menu, unsigned id) {
  GtkMenuEntry* e = static_cast<GtkQelMenu*>(menu)->find(id);
  return e ? (gtk_widget_get_sensitive(e->item) ? 1 : 0) : -1;
}

void redrawMenu(void* native) {
  GtkQelWindow* w = gw(native);
  if (w->attached) gtk_widget_queue_draw(w->attached->bar);
}

// ---- front buffer and painting ----

void releaseFront(QelPixmap*, void* surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); }

const cairo_user_data_key_t kFrontPixels = {};

// The cairo surface belongs to the front pixmap (released with it), so the picture outlives a
// window that is closed while its driver still holds the front buffer. Its pixels are the
// library's own block, zero-filled whole (the unused top byte of each word too), so the picture
// starts black without a fill, and the surface frees them when it goes.
QelPixmap* createFront(void* native, int width, int height, int format) {
  GtkQelWindow* w = gw(native);
  // cairo refuses images of more than 32767 pixels a side; refused here before any allocation.
  if (format != QEL_FORMAT_XRGB32 || width < 0 || height < 0 || width > 32767 || height > 32767) return nullptr;
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (stride < 0) return nullptr;
  auto* data = static_cast<uint8_t*>(qelMemAllocZeroForWrite(static_cast<size_t>(stride) * static_cast<size_t>(height)));
  if (!data) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, width, height, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kFrontPixels, data, qelMemFree) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    qelMemFree(data);
    return nullptr;
  }
  QelPixmap* p = qelPixmapWrap(width, height, QEL_FORMAT_XRGB32, data, stride, 4);
  if (!p) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  p->setReleaseHook(p, releaseFront, s);
  w->front = s;
  return p;
}

void destroyFront(void* native, QelPixmap* front) {
  if (GtkQelWindow* w = gw(native)) w->front = nullptr;
  qelPixmapDestroy(front);
}

void invalidate(void* native, int x, int y, int width, int height) {
  GtkQelWindow* w = gw(native);
  if (!w->front) return;
  w->presented = true;
  cairo_surface_mark_dirty_rectangle(w->front, x, y, width, height);
  Placement p = placementOf(w);
  if (p.scale == 1.0) {
    gtk_widget_queue_draw_area(w->area, int(p.x) + x, int(p.y) + y, width, height);
  } else {
    gtk_widget_queue_draw(w->area);
  }
}

void paint(void* native, QelPixmap*, uintptr_t context) {
  GtkQelWindow* w = gw(native);
  auto* cr = reinterpret_cast<cairo_t*>(context);
  if (!cr || !w->front) return;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  Placement p = placementOf(w);
  cairo_save(cr);
  cairo_translate(cr, p.x, p.y);
  cairo_scale(cr, p.scale, p.scale);
  cairo_set_source_surface(cr, w->front, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), p.scale == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, w->width, w->height);
  cairo_fill(cr);
  cairo_restore(cr);
  if (w->presented) qelScreenFrameShown();
}

// A child view's picture, scaled into its rectangle of the game picture and clipped to it.
void paintChild(void* native, const uint32_t* pixels, int pw, int ph, int stride, int x, int y, int width,
                int height, uintptr_t context) {
  GtkQelWindow* w = gw(native);
  auto* cr = reinterpret_cast<cairo_t*>(context);
  if (!cr || pw <= 0 || ph <= 0 || width <= 0 || height <= 0) return;
  // cairo only reads the words during the fill below, while the caller holds the picture.
  cairo_surface_t* picture = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_RGB24, pw, ph, stride);
  Placement p = placementOf(w);
  cairo_save(cr);
  cairo_translate(cr, p.x, p.y);
  cairo_scale(cr, p.scale, p.scale);
  cairo_rectangle(cr, 0, 0, w->width, w->height);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, double(width) / pw, double(height) / ph);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, pw, ph);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(picture);
}

// Full screen is a borderless window over the whole monitor with the picture scaled inside it;
// the display mode is never changed. Without a window manager fullscreen() alone does nothing,
// so the window is also placed and sized by hand.
int setFullScreen(void* native, bool on) {
  GtkQelWindow* w = gw(native);
  GtkWindow* win = GTK_WINDOW(w->toplevel);
  w->fullScreen = on;
  if (on) {
    GdkDisplay* d = gtk_widget_get_display(w->toplevel);
    GdkWindow* gdkw = gtk_widget_get_window(w->toplevel);
    GdkMonitor* mon = gdkw ? gdk_display_get_monitor_at_window(d, gdkw) : gdk_display_get_primary_monitor(d);
    GdkRectangle g{0, 0, w->width, w->height};
    if (mon) gdk_monitor_get_geometry(mon, &g);
    gtk_window_set_decorated(win, FALSE);
    gtk_window_set_resizable(win, TRUE);
    applyGeometry(w);
    gtk_window_move(win, g.x, g.y);
    gtk_window_resize(win, g.width, g.height);
    gtk_window_fullscreen(win);
  } else {
    gtk_window_unfullscreen(win);
    gtk_window_set_decorated(win, TRUE);
    applyGeometry(w);
    gtk_window_resize(win, 1, 1);
  }
  gtk_widget_queue_draw(w->area);
  return 0;
}

const QelNativeWindowOps kNative = {
    desktopDepth, createWindow, destroyWindow, restyle,        setTitle,       setIcon,
    show,         getPosition,  move,          setCursors,     loadMenu,       destroyMenu,
    attachMenu,   setItemEnabled, setItemChecked, itemEnabled, redrawMenu,     createFront,
    destroyFront, invalidate,   paint,         setFullScreen,  qelScreenEnumJapaneseFonts, paintChild,
};

const QelWindowEnv kEnv = qelWindowEnvMake(&kNative, "gtk");

// ---- pump and message boxes ----

void gtkPump() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

gboolean endWait(gpointer) { return G_SOURCE_REMOVE; }

// One blocking iteration of the main context: it returns after dispatching whatever became ready
// (window events post their input as they are dispatched), when the timeout source fires, or
// when another thread calls g_main_context_wakeup.
void gtkWait(int timeoutMs) {
  GSource* timeout = nullptr;
  if (timeoutMs >= 0) {
    timeout = g_timeout_source_new(static_cast<guint>(timeoutMs));
    g_source_set_callback(timeout, endWait, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
  }
  g_main_context_iteration(nullptr, TRUE);
  if (timeout) {
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
}

void gtkWake() { g_main_context_wakeup(nullptr); }

// A quit signal makes the fd readable, which ends the blocking iteration of gtkWait; the main
// loop then reads the signal. Emptied here, so a box's own loop does not spin on it; a box open
// now is answered as cancelled, so its loop returns to the main loop.
gboolean onQuitSignalFd(gint, GIOCondition, gpointer) {
  qelAppDrainQuitSignalFd();
  if (qelAppQuitSignal() != 0) qelGtkCancelModals();
  return G_SOURCE_CONTINUE;
}

const QelPumpEnv kGtkPump = {"gtk", gtkPump, gtkWait, gtkWake};

GtkWindow* toplevelOf(QelWindow* owner) {
  if (!owner || owner->proc != qelScreenWindowProc || gsQelScreenEnv != &kEnv.env || !owner->native) return nullptr;
  return GTK_WINDOW(gw(owner->native)->toplevel);
}

int gtkMessageBox(QelWindow* owner, const char* text, const char* title, unsigned flags) {
  GtkMessageType type = GTK_MESSAGE_OTHER;
  switch (flags & 0xF0) {
    case QEL_MB_ICONERROR: type = GTK_MESSAGE_ERROR; break;
    case QEL_MB_ICONQUESTION: type = GTK_MESSAGE_QUESTION; break;
    case QEL_MB_ICONWARNING: type = GTK_MESSAGE_WARNING; break;
    case QEL_MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
    default: break;
  }
  bool yesNo = (flags & 0x0F) == QEL_MB_YESNO;
  GtkWidget* dialog = gtk_message_dialog_new(toplevelOf(owner), GTK_DIALOG_MODAL, type,
                                             yesNo ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
                                             qelCp932ToUtf8(text ? text : "").c_str());
  if (yesNo) {
    // In the language of the questions the game asks, not GTK's stock "Yes" and "No".
    gtk_dialog_add_button(GTK_DIALOG(dialog), qelCp932ToUtf8("はい").c_str(), GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(dialog), qelCp932ToUtf8("いいえ").c_str(), GTK_RESPONSE_NO);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), qelCp932ToUtf8(title ? title : "").c_str());
  // The first button is the default one, as in a native message box.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), yesNo ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  int r = qelGtkRunModal(GTK_DIALOG(dialog), yesNo ? GTK_RESPONSE_NO : GTK_RESPONSE_OK);
  gtk_widget_destroy(dialog);
  if (yesNo) return r == GTK_RESPONSE_YES ? QEL_IDYES : QEL_IDNO;
  return QEL_IDOK;
}

const QelMessageBoxEnv kGtkMessageBox = {"gtk", gtkMessageBox};

// Runs parse (GTK's reading of its settings from the environment, before the display opens) with
// GDK's OpenGL turned off, unless the user's environment already says how GDK should use it. The
// window paints a cairo image surface and never draws with OpenGL, but GDK would otherwise load
// the GL driver when the display opens to pick its visuals: most of the window's start-up time and
// tens of megabytes. The environment is restored at once, so programs the engine starts (the
// updater, the desktop's browser) inherit the user's own; GDK keeps what it read.
template <class Parse>
void withoutGdkGl(Parse parse) {
  const bool set = std::getenv("GDK_GL") == nullptr && setenv("GDK_GL", "disable", 0) == 0;
  parse();
  if (set) unsetenv("GDK_GL");
}

}  // namespace

const QelScreenEnv* const qelGtkScreenEnv = &kEnv.env;

int qelGtkScreenAvailable() {
  static int available = -1;
  if (available < 0) {
    // Number formatting and parsing stay in the C locale.
    gtk_disable_setlocale();
    withoutGdkGl([] { gtk_parse_args(nullptr, nullptr); });
    available = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    if (available) {
      // F10 and mnemonics would open the menu bar; those keys belong to the accelerator table.
      g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", "gtk-enable-mnemonics", FALSE, nullptr);
      gsQelPumpEnv = &kGtkPump;
      if (qelAppQuitSignalFd() >= 0) g_unix_fd_add(qelAppQuitSignalFd(), G_IO_IN, onQuitSignalFd, nullptr);
      gsQelMessageBoxEnv = &kGtkMessageBox;
      qelGtkConsoleInstall();
      qelGtkFileDialogInstall();
      qelGtkDialogInstall();
      qelGtkWebViewInstall();
      qelGtkShellOpenInstall();
    }
  }
  return available;
}

void* qelGtkScreenWindow(QelScreen* screen) {
  if (!screen || gsQelScreenEnv != &kEnv.env) return nullptr;
  QelWindowInstance* in = qelWindowInstanceOf(screen);
  return in->window && in->window->native ? gw(in->window->native)->toplevel : nullptr;
}

int qelGtkScreenClientOrigin(QelScreen* screen, int* x, int* y) {
  if (!screen || gsQelScreenEnv != &kEnv.env) return -1;
  QelWindowInstance* in = qelWindowInstanceOf(screen);
  if (!in->window || !in->window->native) return -1;
  GtkQelWindow* w = gw(in->window->native);
  GdkWindow* gdkw = gtk_widget_get_window(w->area);
  if (!gdkw) return -1;
  int ox = 0, oy = 0;
  gdk_window_get_origin(gdkw, &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(w->area, &a);
  Placement p = placementOf(w);
  // A drawing area without its own window draws into its parent's.
  if (!gtk_widget_get_has_window(w->area)) {
    ox += a.x;
    oy += a.y;
  }
  *x = ox + int(p.x);
  *y = oy + int(p.y);
  return 0;
}

void* qelGtkWindowWidget(QelWindow* window) { return toplevelOf(window); }

void* qelGtkScreenOverlay(QelScreen* screen) {
  if (!screen || gsQelScreenEnv != &kEnv.env) return nullptr;
  QelWindowInstance* in = qelWindowInstanceOf(screen);
  return in->window && in->window->native ? gw(in->window->native)->overlay : nullptr;
}

int qelGtkScreenMapRect(QelScreen* screen, int x, int y, int width, int height, int* out) {
  if (!screen || gsQelScreenEnv != &kEnv.env) return -1;
  QelWindowInstance* in = qelWindowInstanceOf(screen);
  if (!in->window || !in->window->native) return -1;
  Placement p = placementOf(gw(in->window->native));
  out[0] = int(p.x + x * p.scale);
  out[1] = int(p.y + y * p.scale);
  out[2] = std::max(1, int(width * p.scale));
  out[3] = std::max(1, int(height * p.scale));
  return 0;
}
