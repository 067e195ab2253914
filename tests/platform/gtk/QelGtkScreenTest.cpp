// The GTK window on a real display: keys and clicks sent with xdotool arrive as events, a menu
// click sends its command, and a presented picture can be read back from the screen. Runs under
// Xvfb from its own ctest entry; without a display (or on the headless screen) it skips itself.
#if ENGINE_GTK
#include "platform/gtk/QelGtkScreen.h"

#include <gio/gio.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/app/QelApp.h"
#include "platform/app/QelClock.h"
#include "platform/app/QelMessageBox.h"
#include "platform/files/QelFileDialog.h"
#include "platform/log/QelLog.h"
#include "platform/log/QelLogConsole.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/QelEvent.h"
#include "platform/screen/QelScreen.h"
#include "tests/common/ProcessScopes.h"
#include "tests/common/XShell.h"

namespace {

const QelAccelEntry kAccel[] = {{QEL_ACCEL_VIRTKEY, 0x74, 101}};  // F5
const QelAccelTable kAccelTables[] = {{"ACCELERATOR", kAccel, 1}};
const QelMenuItem kFile[] = {{QEL_MENU_COMMAND, 103, "Quit", nullptr, 0}};
// The plain item comes first, so a click just left of the bar's start hits it.
const QelMenuItem kBar[] = {{QEL_MENU_COMMAND, 101, "Auto", nullptr, 0}, {QEL_MENU_POPUP, 0, "File", kFile, 1}};
const QelMenuResource kMenus[] = {{"TESTMENU", kBar, 2}};
const QelResourceSet kResources = {kAccelTables, 1, kMenus, 1, nullptr, 0, nullptr, 0};

struct Seen {
  uint32_t code;
  int a, b, x, y, delta;
};
std::vector<Seen> gEvents;

int record(QelEvent* e, void*) {
  gEvents.push_back({e->code, e->a, e->b, e->x, e->y, e->delta});
  return 0;
}

// Lets GTK and the queue run for a while, as the main loop does.
void run(int ms) {
  for (int i = 0; i < ms / 5; ++i) {
    qelAppPumpMessages();
    QelMsg m;
    while (qelAppPeekMessage(&m)) qelAppDispatchMessage(&m);
    usleep(5000);
  }
}

const auto shell = vnShell;

void xdotool(const std::string& args) {
  shell("xdotool " + args);
  run(300);
}

std::vector<Seen> ofClass(uint32_t cls) {
  std::vector<Seen> r;
  for (const Seen& s : gEvents)
    if ((s.code & 0xFF000000u) == cls) r.push_back(s);
  return r;
}

uint32_t screenPixel(int x, int y) { return vnRootPixel(x, y, "gtk-screen"); }

class QelGtkScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vnDisplayWanted()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    if (!qelGtkScreenAvailable()) GTEST_SKIP() << "GTK cannot open the display";
    if (shell("command -v xdotool").empty() || shell("command -v import").empty()) GTEST_SKIP() << "no xdotool";
    qelAppInit(&kResources);
    qelScreenUseEnv(qelGtkScreenEnv);
    qelEventModuleStart();
    qelEventAddHook(record, 0x07000000, nullptr);
    decor = {nullptr, "QelGtkTest", "TESTMENU", kQelScreenNoChange, kQelScreenNoChange, 0, 1};
    screen = qelScreenCreate(40, 40, 320, 240, 32, QEL_SCREEN_WINDOW, &decor);
    ASSERT_NE(screen, nullptr);
    qelAppSetAccelerators(window(), "ACCELERATOR");
    run(500);
    wid = shell("xdotool search --sync --name QelGtkTest | head -1");
    ASSERT_FALSE(wid.empty());
    shell("xdotool windowfocus --sync " + wid);
    run(200);
    ASSERT_EQ(qelGtkScreenClientOrigin(screen, &originX, &originY), 0);
    gEvents.clear();
  }
  void TearDown() override {
    if (screen) {
      qelAppSetAccelerators(window(), nullptr);
      screen->ops->destroy(screen);
      run(50);
    }
    qelEventModuleStop();
    qelScreenUseEnv(nullptr);
    qelAppInit(nullptr);
  }
  QelWindow* window() { return qelScreenGetWindow(screen); }
  std::string at(int x, int y) { return std::to_string(originX + x) + " " + std::to_string(originY + y); }
  QelScreenDecor decor{};
  QelScreen* screen = nullptr;
  std::string wid;
  int originX = 0, originY = 0;
};

TEST_F(QelGtkScreenTest, KeysAcceleratorsClicksMenusAndThePicture) {
  xdotool("key a");
  xdotool("key F5");
  std::vector<Seen> keys = ofClass(QEL_EVENT_CLASS_KEY);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].code, QEL_EVENT_KEY_DOWN);
  EXPECT_EQ(keys[0].b, 'A');
  EXPECT_EQ(keys[1].code, QEL_EVENT_KEY_UP);
  EXPECT_EQ(keys[1].b, 'A');
  // F5's key-down became the accelerator's command; its key-up still arrives.
  EXPECT_EQ(keys[2].code, QEL_EVENT_KEY_UP);
  EXPECT_EQ(keys[2].b, 0x74);
  std::vector<Seen> window = ofClass(QEL_EVENT_CLASS_WINDOW);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(window.back().code, QEL_EVENT_COMMAND);
  EXPECT_EQ(window.back().a, 101);

  gEvents.clear();
  xdotool("mousemove " + at(10, 20) + " click 1");
  xdotool("click 5");
  std::vector<Seen> mouse = ofClass(QEL_EVENT_CLASS_MOUSE);
  ASSERT_GE(mouse.size(), 4u);
  EXPECT_EQ(mouse[0].code, QEL_EVENT_MOUSE_MOVE);
  bool down = false, up = false, wheel = false;
  for (const Seen& m : mouse) {
    if (m.code == QEL_EVENT_MOUSE_DOWN) down = m.a == 1 && m.x == 10 && m.y == 20;
    if (m.code == QEL_EVENT_MOUSE_UP) up = m.a == 1 && m.x == 10 && m.y == 20;
    if (m.code == QEL_EVENT_MOUSE_WHEEL) wheel = m.delta == -120 && m.x == 10 && m.y == 20;
  }
  EXPECT_TRUE(down);
  EXPECT_TRUE(up);
  EXPECT_TRUE(wheel);

  // The menu bar sits just above the picture; its first item is the plain command 101.
  gEvents.clear();
  screen->ops->checkMenuItem(screen, 101, 1);  // a programmatic check sends nothing
  run(100);
  EXPECT_TRUE(ofClass(QEL_EVENT_CLASS_WINDOW).empty());
  xdotool("mousemove " + at(12, -8) + " click 1");
  window = ofClass(QEL_EVENT_CLASS_WINDOW);
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0].code, QEL_EVENT_COMMAND);
  EXPECT_EQ(window[0].a, 101);
  gEvents.clear();
  screen->ops->grayMenuItem(screen, 101);
  xdotool("mousemove " + at(12, -8) + " click 1");
  xdotool("key F5");  // greyed: the key is swallowed and nothing is sent
  EXPECT_TRUE(ofClass(QEL_EVENT_CLASS_WINDOW).empty());

  QelPixmap* v = screen->ops->createView(screen, 0, 0, -1, -1);
  ASSERT_NE(v, nullptr);
  qelPixmapFillRect(v, 0, 0, 320, 240, 0x0000FF);
  qelPixmapFillRect(v, 0, 0, 40, 30, 0xFF0000);
  screen->ops->presentRect(screen, 0, 0, -1, -1);
  run(300);
  EXPECT_EQ(screenPixel(originX + 5, originY + 5), 0xFF0000u);
  EXPECT_EQ(screenPixel(originX + 200, originY + 200), 0x0000FFu);

  // Full screen: the picture is scaled to fit the screen, centred, and clicks map back to game
  // pixels.
  int rootW = 0, rootH = 0;
  ASSERT_TRUE(vnRootSize(&rootW, &rootH));
  const double scale = std::min(rootW / 320.0, rootH / 240.0);
  auto onScreen = [&](double gx, double gy) {
    return std::to_string(int((rootW - 320 * scale) / 2 + gx * scale)) + " " +
           std::to_string(int((rootH - 240 * scale) / 2 + gy * scale));
  };
  auto fullScreenPixel = [&](double gx, double gy) {
    int x = 0, y = 0;
    std::sscanf(onScreen(gx, gy).c_str(), "%d %d", &x, &y);
    return screenPixel(x, y);
  };
  ASSERT_EQ(screen->ops->setMode(screen, 32, QEL_SCREEN_FULLSCREEN, kQelScreenCopied), 0);
  EXPECT_EQ(screen->mode & 1, QEL_SCREEN_FULLSCREEN);
  screen->ops->hideMenu(screen);
  run(500);
  screen->ops->presentRect(screen, 0, 0, -1, -1);
  run(300);
  EXPECT_EQ(fullScreenPixel(36, 24), 0xFF0000u);
  EXPECT_EQ(fullScreenPixel(280, 200), 0x0000FFu);
  gEvents.clear();
  xdotool("mousemove " + onScreen(160.5, 120.5) + " click 3");
  bool mapped = false;
  for (const Seen& m : ofClass(QEL_EVENT_CLASS_MOUSE))
    if (m.code == QEL_EVENT_MOUSE_DOWN) mapped = m.a == 2 && m.x == 160 && m.y == 120;
  EXPECT_TRUE(mapped);
  qelPixmapDestroy(v);
}

// The main loop's idle wait on the GTK main context: a click on the window, a wake from another
// thread and the timeout each end it. The limits are long but finite, so a missed wake fails.
TEST_F(QelGtkScreenTest, TheIdleWaitEndsForAClickAWakeOrItsTimeout) {
  auto waited = [](int timeoutMs) {
    const uint32_t start = qelClockNow();
    qelAppWaitMessages(timeoutMs);
    return qelClockNow() - start;
  };
  run(100);
  std::thread clicker([this] { shell("xdotool mousemove " + at(30, 40) + " click 1"); });
  bool clicked = false;
  const uint32_t start = qelClockNow();
  // GTK may dispatch other events first (the pointer's entry, focus); each ends one wait.
  while (!clicked && qelClockNow() - start < 10000) {
    qelAppWaitMessages(20000);
    QelMsg m;
    while (qelAppPeekMessage(&m)) {
      clicked = clicked || m.message == QEL_WM_LBUTTONDOWN;
      qelAppDispatchMessage(&m);
    }
  }
  clicker.join();
  EXPECT_TRUE(clicked);
  EXPECT_LT(qelClockNow() - start, 10000u);

  run(100);
  std::thread waker([] { qelAppWake(); });
  EXPECT_LT(waited(20000), 10000u);
  waker.join();

  // A quit signal (Ctrl+C) ends it too, so the main loop sees the signal at once, also when the
  // handler runs on another thread (a sound thread) and the main thread's poll goes on.
  run(100);
  qelAppCatchQuitSignals();
  std::thread signaller([] {
    usleep(100000);
    raise(SIGINT);
  });
  EXPECT_LT(waited(20000), 10000u);
  signaller.join();
  EXPECT_EQ(qelAppQuitSignal(), SIGINT);
  qelAppCatchQuitSignals();  // forgets the signal
  qelAppRestoreQuitSignals();

  run(100);
  EXPECT_GE(waited(30), 29u);  // the clock counts whole ms
}

TEST_F(QelGtkScreenTest, TheLogConsoleOpensWithoutTakingTheFocus) {
  qelWindowSend(window(), QEL_WM_SETFOCUS, 0, 0);
  QelLogSink* sink = qelLogSinkCreate(-1, nullptr);
  ASSERT_NE(sink, nullptr);
  qelLogSinkWrite(sink, "first line\n");
  run(500);
  std::string console = shell("xdotool search --name 'Log Window' | head -1");
  EXPECT_FALSE(console.empty());
  std::string focused = shell("xdotool getwindowfocus");
  EXPECT_EQ(focused, wid);
  qelLogSinkDestroy(sink);
  run(100);
  EXPECT_TRUE(shell("xdotool search --onlyvisible --name 'Log Window'").empty());
}

TEST_F(QelGtkScreenTest, TheFileDialogReturnsTheTypedPathWithItsExtensionOrACancel) {
  std::string folder = std::string(VN_BINARY_DIR);
  // The dialog runs its own loop; the keys come from another thread once it is up.
  std::thread keys([&] {
    shell("sleep 1; w=$(xdotool search --sync --name SaveTest | head -1); xdotool windowfocus --sync $w; "
          "xdotool type --delay 30 '" + folder + "/qelsave'; sleep 0.3; xdotool key Return");
  });
  char path[512] = "untouched";
  int r = qelFileDialog(screen, QEL_FILEDIALOG_SAVE, "SaveTest", "sav", path, sizeof path);
  keys.join();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(path), folder + "/qelsave.sav");

  std::thread cancel([&] {
    shell("sleep 1; w=$(xdotool search --sync --name OpenTest | head -1); xdotool windowfocus --sync $w; "
          "xdotool key Escape");
  });
  std::strcpy(path, "untouched");
  EXPECT_EQ(qelFileDialog(screen, QEL_FILEDIALOG_MUSTEXIST, "OpenTest", "sav", path, sizeof path), -1);
  cancel.join();
  EXPECT_STREQ(path, "untouched");
}

TEST_F(QelGtkScreenTest, AYesNoBoxIsModalOnTheWindowAndAnswersYesByDefault) {
  std::thread keys([] {
    shell("sleep 1; w=$(xdotool search --sync --name BoxTest | head -1); xdotool windowfocus --sync $w; "
          "xdotool key Return");
  });
  int answer = qelMessageBox(window(), "Quit?", "BoxTest", QEL_MB_YESNO | QEL_MB_ICONQUESTION);
  keys.join();
  EXPECT_EQ(answer, QEL_IDYES);
}

// A session bus of the test's own (dbus-daemon, bounded by timeout) with a stand-in for the
// desktop's screen-saver service on a thread and main context of its own, which records the
// calls it answers.
class FakeScreenSaverBus {
 public:
  FakeScreenSaverBus() {
    FILE* p = popen("sh -c 'echo $$; exec timeout -k 5 120 dbus-daemon --session --nofork --print-address=1' 2>/dev/null",
                    "r");
    if (!p) return;
    daemon_ = p;
    char line[512];
    if (!fgets(line, sizeof line, p)) return;
    pid_ = std::atoi(line);
    if (!fgets(line, sizeof line, p)) return;
    address_ = line;
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    vnPollUntil([] {}, [this] { return started() >= 0; }, 10000);
  }
  ~FakeScreenSaverBus() {
    if (thread_.joinable()) {
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_,
          nullptr);
      g_source_attach(quit, context_);
      g_source_unref(quit);
      thread_.join();
    }
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (daemon_) pclose(daemon_);
  }
  FakeScreenSaverBus(const FakeScreenSaverBus&) = delete;
  FakeScreenSaverBus& operator=(const FakeScreenSaverBus&) = delete;

  bool ok() { return started() == 1; }
  const std::string& address() const { return address_; }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }

 private:
  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.ScreenSaver'>"
        "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* args,
           GDBusMethodInvocation* call, gpointer self) {
          gchar* text = g_variant_print(args, FALSE);
          static_cast<FakeScreenSaverBus*>(self)->record(std::string(method) + text);
          g_free(text);
          g_dbus_method_invocation_return_value(
              call, std::strcmp(method, "Inhibit") == 0 ? g_variant_new("(u)", 42u) : nullptr);
        },
        nullptr, nullptr, {}};
    guint object = 0, name = 0;
    if (bus && node) {
      object = g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", node->interfaces[0], &vtable,
                                                 this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      if (reply) {
        g_variant_get(reply, "(u)", &name);
        g_variant_unref(reply);
      }
    }
    const int owned = object != 0 && name == 1 ? 1 : 0;  // 1: the primary owner
    {
      std::lock_guard<std::mutex> hold(lock_);
      owned_ = owned;
    }
    if (owned == 1) g_main_loop_run(loop_);
    if (object) g_dbus_connection_unregister_object(bus, object);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  }
  // -1 while the service is starting, then 1 when it owns its name, else 0.
  int started() {
    std::lock_guard<std::mutex> hold(lock_);
    return owned_;
  }
  void record(std::string call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(std::move(call));
  }

  FILE* daemon_ = nullptr;
  int pid_ = -1;
  std::string address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex lock_;
  int owned_ = -1;
  std::vector<std::string> calls_;
};

// With a session bus that has the desktop's screen-saver service, the shown and focused window
// holds the saver off there, named after the game, and lets go when it is hidden.
TEST_F(QelGtkScreenTest, TheDesktopsScreenSaverIsInhibitedWhileTheFocusedWindowIsShown) {
  if (shell("command -v dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
  screen->ops->show(screen, 0);
  run(100);
  FakeScreenSaverBus bus;
  ASSERT_TRUE(bus.ok()) << "the stand-in service did not start on " << bus.address();
  EnvScope onBus("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  screen->ops->show(screen, 1);
  shell("xdotool windowfocus --sync " + wid);
  run(200);
  // The focus may come and go more than once on the way (showing, then xdotool); what counts is
  // that each call is one of the two, and how many inhibitions are left.
  auto held = [&bus] {
    int count = 0;
    for (const std::string& call : bus.calls()) {
      if (call == "Inhibit('QelGtkTest', 'The game is running')") {
        ++count;
      } else if (call == "UnInhibit(42,)") {
        --count;
      } else {
        ADD_FAILURE() << call;
      }
    }
    return count;
  };
  EXPECT_EQ(held(), 1);
  screen->ops->show(screen, 0);
  run(100);
  EXPECT_EQ(held(), 0);
  EXPECT_FALSE(bus.calls().empty());
}

}  // namespace
#if ENGINE_XSS
// Last in the file: Xlib's macros (None, Bool, Status) would clash with the code above.
#include "tests/common/XScreenSaverProbe.h"

// Where no session bus answers, the shown and focused game window suspends the X server's screen
// saver: with a one-second timeout and no input it stays off for three times as long, and it
// comes on once the window is hidden.
TEST_F(QelGtkScreenTest, TheXScreenSaverStaysOffWhileTheFocusedWindowIsShown) {
  XScreenSaverProbe saver;
  if (!saver.ok()) GTEST_SKIP() << "the X server has no screen-saver extension";
  screen->ops->show(screen, 0);
  run(100);
  // No bus is found, so the hold goes to the X server.
  EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  noBus.set("XDG_RUNTIME_DIR", "/nonexistent");
  screen->ops->show(screen, 1);
  shell("xdotool windowfocus --sync " + wid);
  run(200);
  saver.reset();
  bool cameOn = false;
  vnPollUntil([] { run(20); }, [&] { return (cameOn = saver.on()); }, 3000);
  EXPECT_FALSE(cameOn) << "the screen saver came on over the focused game window";

  screen->ops->show(screen, 0);
  EXPECT_TRUE(vnPollUntil([] { run(20); }, [&] { return saver.on(); }, 5000))
      << "the screen saver stayed off after the window was hidden";
}

// Where neither a session bus nor the X server's screen-saver extension answers, that is a note
// about the machine, no fault of the game: it is logged, and the log window stays shut. Runs
// from an entry of its own, under an X server without the extension.
class QelGtkScreenWithoutSaverTest : public QelGtkScreenTest {};

TEST_F(QelGtkScreenWithoutSaverTest, TheNoteThatTheScreenSaverCannotBeHeldOffLeavesTheLogWindowShut) {
  if (XScreenSaverProbe().ok()) GTEST_SKIP() << "the X server has the screen-saver extension";
  screen->ops->show(screen, 0);
  run(100);
  EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  noBus.set("XDG_RUNTIME_DIR", "/nonexistent");
  QelLogSink* console = qelLogSinkCreate(-1, nullptr);
  ASSERT_NE(console, nullptr);
  QelLogSink* before = qelLogSetSink(kQelLogSlotDefault, console);
  screen->ops->show(screen, 1);
  shell("xdotool windowfocus --sync " + wid);
  run(500);
  const std::string text = qelLogConsoleText(qelLogConsoleCurrent());
  const bool consoleShown = !shell("xdotool search --onlyvisible --name 'Log Window'").empty();
  qelLogSetSink(kQelLogSlotDefault, before);
  qelLogSinkDestroy(console);
  EXPECT_NE(text.find("screen: the screen saver cannot be held off here\r\n"), std::string::npos) << text;
  EXPECT_FALSE(consoleShown);
}
#endif  // ENGINE_XSS
#endif
