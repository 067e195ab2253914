// Keeping the screen saver and monitor power-off away while the game window is shown and has the
// focus, so that a game playing by itself (auto mode, a movie) is not blanked.
//
// The desktop's own interface comes first: org.freedesktop.ScreenSaver's Inhibit on the session
// bus, which desktops also apply to monitor power-off. Where no bus answers, the X server's
// screen saver is suspended for this client (MIT-SCREEN-SAVER 1.1), which also holds off the
// server's power-off; the server ends a suspension by itself when the client goes. Both are
// released when the last window lets go.
#include "platform/gtk/QelGtkScreenSaver.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/log/QelLog.h"

#if defined(GDK_WINDOWING_X11) && ENGINE_XSS
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#define QEL_X_SCREEN_SAVER 1
#endif

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr int kBusTimeoutMs = 1000;

enum class Held { kNothing, kBus, kX };

int gHolders = 0;
Held gHeld = Held::kNothing;
GDBusConnection* gBus = nullptr;  // the connection the inhibition was made on
guint32 gCookie = 0;
#if QEL_X_SCREEN_SAVER
Display* gXDisplay = nullptr;
#endif

// A connection of its own to the session bus the environment names, held while the inhibition
// lasts: a desktop also ends an inhibition when its client goes. Without an address GIO would
// start a bus of its own (autolaunch) for a game run outside a desktop session; none is made.
GDBusConnection* connectSessionBus() {
  std::string address;
  if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named) {
    address = named;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    if (!g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) return nullptr;
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    address = std::string("unix:path=") + escaped;
    g_free(escaped);
  } else {
    return nullptr;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) g_clear_error(&error);
  return bus;
}

void closeBus(GDBusConnection* bus) {
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

bool inhibitOnBus(const char* title) {
  GDBusConnection* bus = connectSessionBus();
  if (!bus) return false;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kService, kPath, kService, "Inhibit",
      g_variant_new("(ss)", title && *title ? title : "vnengine", "The game is running"), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, &error);
  if (!reply) {
    g_clear_error(&error);
    closeBus(bus);
    return false;
  }
  g_variant_get(reply, "(u)", &gCookie);
  g_variant_unref(reply);
  gBus = bus;
  return true;
}

void uninhibitOnBus() {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(gBus, kService, kPath, kService, "UnInhibit",
                                                g_variant_new("(u)", gCookie), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kBusTimeoutMs, nullptr, &error);
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);
  closeBus(gBus);
  gBus = nullptr;
}

bool suspendX(bool suspend) {
#if QEL_X_SCREEN_SAVER
  GdkDisplay* display = gdk_display_get_default();
  if (suspend) {
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XScreenSaverQueryExtension(x, &event, &error) || !XScreenSaverQueryVersion(x, &major, &minor) ||
        (major < 1 || (major == 1 && minor < 1))) {
      return false;
    }
    gXDisplay = x;
  }
  if (!gXDisplay) return false;
  XScreenSaverSuspend(gXDisplay, suspend ? True : False);
  XFlush(gXDisplay);
  if (!suspend) gXDisplay = nullptr;
  return true;
#else
  (void)suspend;
  return false;
#endif
}

void acquire(const char* title) {
  if (inhibitOnBus(title)) {
    gHeld = Held::kBus;
  } else if (suspendX(true)) {
    gHeld = Held::kX;
  } else {
    qelLogNote("screen: the screen saver cannot be held off here\n");
  }
}

void release() {
  if (gHeld == Held::kBus) uninhibitOnBus();
  if (gHeld == Held::kX) suspendX(false);
  gHeld = Held::kNothing;
}

}  // namespace

void qelGtkScreenSaverHold(bool* holding, bool want, const char* title) {
  if (*holding == want) return;
  *holding = want;
  if (want) {
    if (gHolders++ == 0) acquire(title);
  } else if (--gHolders == 0) {
    release();
  }
}
