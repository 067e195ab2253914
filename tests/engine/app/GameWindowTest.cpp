// The program in its real window under a virtual X display: while the game runs with its window
// in front, the X server's screen saver stays off (no session bus answers here), and kill ends
// the game in order, its settings written, also while one of its boxes holds the player. The
// demo game, played with the keys, loads its saves back to the screens they were made on.
#if ENGINE_GTK && ENGINE_XSS
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ProgramRun.h"
#include "tests/common/XShell.h"
#include "tests/engine/TestTempDir.h"
#include "tests/common/XScreenSaverProbe.h"  // last: Xlib's macros

namespace {

// The program's shown windows.
std::vector<std::string> windowsOf(const VnProgramRun& run) {
  std::stringstream ids(vnShell("xdotool search --onlyvisible --pid " + std::to_string(run.pid()) + " 2>/dev/null"));
  std::vector<std::string> all;
  for (std::string id; ids >> id;) all.push_back(id);
  return all;
}

// The game's window, not the log window its debug line opened; empty when none shows.
std::string gameWindowOf(const VnProgramRun& run) {
  for (const std::string& id : windowsOf(run)) {
    if (vnShell("xdotool getwindowname " + id) != "Log Window") return id;
  }
  return "";
}

}  // namespace

TEST(GameWindowTest, TheScreenSaverStaysOffWhileTheGameRunsAndKillEndsItInOrder) {
  if (const char* why = vnWindowTestSkipReason({"xdotool"})) GTEST_SKIP() << why;
  XScreenSaverProbe saver;
  if (!saver.ok()) GTEST_SKIP() << "the X server has no screen-saver extension";
  const std::filesystem::path dir = vnTestTempDir("vn_game_window_");
  // No bus: the address is empty and the runtime folder has no bus socket.
  vnExpectSignalEndsTheGameInOrder(
      dir, SIGTERM, {"QEL_SCREEN=gtk", "QEL_SOUND=null", "DBUS_SESSION_BUS_ADDRESS="}, [&](const VnProgramRun& run) {
        const std::string wid = gameWindowOf(run);
        ASSERT_FALSE(wid.empty()) << run.err();
        vnShell("xdotool windowfocus --sync " + wid);
        saver.reset();
        bool cameOn = false;
        vnPollUntil([] {}, [&] { return (cameOn = saver.on()); }, 3000);
        EXPECT_FALSE(cameOn) << "the screen saver came on over the game\n" << run.err();
      });
  std::filesystem::remove_all(dir);
}

namespace {

// What a window manager sends when the player clicks a window's close box.
void closeBoxClicked(const std::string& wid) {
  Display* x = XOpenDisplay(nullptr);
  if (!x) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = std::stoul(wid);
  e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, e.xclient.window, False, NoEventMask, &e);
  XSync(x, False);
  XCloseDisplay(x);
}

// A game that says it is ready, then runs `then` (a box of its own) and waits.
std::string gameThatThen(const std::string& then) {
  return "engine.setTextSpeed(7)\nengine.debug('ready')\n" + then +
         "engine.createObject(\"Timer\").wait(3600000)\nengine.exit()\n";
}

// A game whose file dialog (flags, title) keeps in the user variable "chosen" whether it gave a
// file (1) or none (0).
std::string gameWithFileDialog(const std::string& flags, const std::string& title) {
  return gameThatThen("local path = engine.openFileDialog(" + flags + ", '" + title + "', 'sav')\n"
                      "engine.setUserVariable('chosen', path and 1 or 0)\n");
}

struct BoxCase {
  const char* box;
  std::string script;
  // Opens the box over the focused game window (gameWindow) and says whether it shows.
  std::function<bool(const VnProgramRun& run, const std::string& gameWindow)> open;
  int chosen = -1;  // "chosen" as the game left it; -1: not set
};

// A title as the window shows it (the sources' plain texts are CP932).
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool keysOpen(const std::string& keys, const std::string& title) {
  vnShell("xdotool key " + keys);
  return !vnFindWindowNamed(title).empty();
}

// Types path into the save dialog titled title and chooses it: the dialog then asks a question of
// its own, in one more window.
bool typedPathAsks(const VnProgramRun& run, const char* title, const std::string& path) {
  const std::string dialog = vnFindWindowNamed(title);
  if (dialog.empty()) return false;
  const size_t before = windowsOf(run).size();
  vnShell("xdotool windowfocus --sync " + dialog + "; sleep 0.3; xdotool type --delay 20 '" + path +
          "'; sleep 0.3; xdotool key Return");
  return vnPollUntil([] {}, [&] { return windowsOf(run).size() > before; }, 10000);
}

}  // namespace

// A quit signal while a box holds the player answers the box as its cancel and ends the game in
// order, its settings written: the exit and title questions, the version box, the settings sheet,
// a file dialog and the questions a save dialog asks (the engine's own and GTK's).
TEST(GameWindowTest, AQuitSignalEndsTheGameInOrderWhateverBoxIsOpen) {
  if (const char* why = vnWindowTestSkipReason({"xdotool"})) GTEST_SKIP() << why;
  const std::filesystem::path dir = vnTestTempDir("vn_quit_boxes_");
  const std::string existing = (dir / "existing.sav").string();
  const std::string missing = (dir / "missing.sav").string();
  const std::string keep = gameThatThen("");
  const BoxCase cases[] = {
      {"the exit question (Alt+Q)", keep, [](auto&, auto&) { return keysOpen("alt+q", utf8(u8"終了確認")); }},
      {"the exit question (close box)", keep,
       [](auto&, const std::string& game) {
         closeBoxClicked(game);
         return !vnFindWindowNamed(utf8(u8"終了確認")).empty();
       }},
      {"the title question (Alt+T)", keep, [](auto&, auto&) { return keysOpen("alt+t", utf8(u8"終了確認")); }},
      {"the version box (F1)", keep, [](auto&, auto&) { return keysOpen("F1", utf8(u8"バージョン情報")); }},
      {"the settings sheet (File menu)", keep,
       [](const VnProgramRun& run, const std::string& game) {
         const size_t before = windowsOf(run).size();
         vnShell("xdotool mousemove --window " + game + " 20 12 click 1");
         // The keys go to the popup once it is open; saving and loading are gray, so the first
         // item the keys reach is the settings.
         vnPollUntil([] {}, [&] { return windowsOf(run).size() > before; }, 5000);
         usleep(300000);
         return keysOpen("Down Return", utf8(u8"動作設定"));
       }},
      // A file dialog gives no file.
      {"a file dialog", gameWithFileDialog("0", "QuitTestOpen"),
       [](auto&, auto&) { return !vnFindWindowNamed("QuitTestOpen").empty(); }, 0},
      {"the save dialog's create question", gameWithFileDialog("FILEDIALOG_SAVE + FILEDIALOG_CREATE", "QuitTestCreate"),
       [&](const VnProgramRun& run, auto&) { return typedPathAsks(run, "QuitTestCreate", missing); }, 0},
      {"the save dialog's overwrite question",
       gameWithFileDialog("FILEDIALOG_SAVE + FILEDIALOG_OVERWRITE", "QuitTestOverwrite"),
       [&](const VnProgramRun& run, auto&) { return typedPathAsks(run, "QuitTestOverwrite", existing); }, 0},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.box);
    const std::filesystem::path run = dir / "run";
    std::filesystem::remove_all(run);
    std::filesystem::create_directories(run);
    std::ofstream(existing) << "saved";
    vnExpectSignalEndsTheGameInOrder(
        // The file dialog keeps its settings in memory, not in the desktop's store, which needs a bus.
        run, SIGTERM, {"QEL_SCREEN=gtk", "QEL_SOUND=null", "DBUS_SESSION_BUS_ADDRESS=", "GSETTINGS_BACKEND=memory"},
        [&](const VnProgramRun& program) {
          std::string game;
          vnPollUntil([] {}, [&] { return !(game = gameWindowOf(program)).empty(); }, 10000);
          ASSERT_FALSE(game.empty()) << program.err();
          vnShell("xdotool windowfocus --sync " + game);
          ASSERT_TRUE(c.open(program, game)) << "the box did not open\n" << program.err();
        },
        c.script.c_str());
    EXPECT_EQ(vnUserDbInt((run / "data" / "QEL" / "game" / "user.db").string(), "chosen"), c.chosen);
  }
  std::filesystem::remove_all(dir);
}
namespace {

// The demo game (scripts/make-demo) played in its window with the keys, as a player plays it.
class DemoWindow {
 public:
  explicit DemoWindow(const std::filesystem::path& dir) : dir_(dir), game_((dir / "game").string()) {}

  // Builds the game and starts it in a user folder of its own; false when the window did not open.
  bool start() {
    const std::string make = "cd / && timeout 120 '" + std::string(VN_SOURCE_DIR) + "/scripts/make-demo' '" + game_ +
                             "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    run_ = std::make_unique<VnProgramRun>(
        game_, std::vector<std::string>{"QEL_SCREEN=gtk", "QEL_SOUND=null", "DBUS_SESSION_BUS_ADDRESS=",
                                        "XDG_DATA_HOME=" + (dir_ / "data").string(),
                                        "XDG_DOCUMENTS_DIR=" + (dir_ / "documents").string(),
                                        "XDG_RUNTIME_DIR=" + dir_.string()});
    vnPollUntil([] {}, [&] { return !(window_ = gameWindowOf(*run_)).empty(); }, 20000);
    int height = 0;
    std::sscanf(vnShell("xdotool getwindowgeometry --shell " + window_ + " | grep HEIGHT").c_str(), "HEIGHT=%d", &height);
    menuBar_ = height - 600;
    return !window_.empty() && menuBar_ >= 0;
  }
  const VnProgramRun& run() const { return *run_; }
  const std::string& game() const { return game_; }

  void keys(const std::string& keys) { vnShell("xdotool windowfocus --sync " + window_ + " key --delay 100 " + keys); }

  // The game's picture as the screen shows it (the window stands at its top left, and the
  // screen's bottom may cut it), RGB; empty when it cannot be read.
  std::string screen() {
    const std::string path = std::string(VN_BINARY_DIR) + "/demo-window-" + std::to_string(getpid()) + ".rgb";
    vnShell("import -window root -crop 800x" + std::to_string(600 - menuBar_) + "+0+" + std::to_string(menuBar_) +
            " -depth 8 rgb:" + path);
    std::ifstream f(path, std::ios::binary);
    std::string pixels((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return pixels;
  }
  // The picture once it has stood still for 0.4 s; empty when it keeps moving for 20 s.
  std::string settled() {
    std::string last = screen(), now;
    const bool still = vnPollUntil([] {}, [&] {
      usleep(400000);
      now = screen();
      if (now == last) return !now.empty();
      last = now;
      return false;
    }, 20000);
    return still ? now : "";
  }
  // Waits for the screen to show picture again; false when it does not within 15 s.
  bool shows(const std::string& picture) {
    return vnPollUntil([] {}, [&] { return screen() == picture; }, 15000);
  }
  // Whether the screen shows the top edge of the frame the game's panels and notices stand in
  // (the slot panel's at y 60, a notice's at 40).
  bool frameAt(int y) { return vnRootPixel(400, menuBar_ + y + 2, "demo-window") == 0xF0C020; }

 private:
  std::filesystem::path dir_;
  std::string game_;
  std::unique_ptr<VnProgramRun> run_;
  std::string window_;
  int menuBar_ = 0;
};

}  // namespace

// Saves made after a talk and at the choice (F3, a slot chosen with the keys) load (F2) back to
// the screens they were made on, after the story went on to the next scene too; skip mode (F6)
// stops at the choice on the screen reading shows; a save whose scene the game no longer has
// is refused with a notice, and the screen stays as it was.
TEST(GameWindowTest, TheDemoLoadsItsSavesBackToTheScreensTheyWereMadeOn) {
  if (const char* why = vnWindowTestSkipReason({"xdotool", "import"})) GTEST_SKIP() << why;
  const std::filesystem::path dir = vnTestTempDir("vn_demo_window_");
  {
    DemoWindow demo(dir);
    ASSERT_TRUE(demo.start()) << "the game was not built, or its window did not open";
    ASSERT_FALSE(demo.settled().empty()) << demo.run().err();  // the title
    // The title's start button, then the story's first talk and the next.
    demo.keys("Down Return");
    ASSERT_FALSE(demo.settled().empty());
    demo.keys("Return");
    const std::string afterTalk = demo.settled();
    ASSERT_FALSE(afterTalk.empty());
    // The save and load panels list the three slots; Down walks them from the first.
    auto slotKeys = [](int slot) {
      std::string keys;
      for (int i = 0; i < slot; ++i) keys += "Down ";
      return keys + "Return";
    };
    auto inSlot = [&](const char* menuKey, int slot) {
      demo.keys(menuKey);
      EXPECT_TRUE(vnPollUntil([] {}, [&] { return demo.frameAt(60); }, 10000)) << menuKey << ": no slot panel";
      demo.keys(slotKeys(slot));
    };
    inSlot("F3", 1);
    EXPECT_TRUE(demo.shows(afterTalk)) << "after the save";
    for (int talk = 0; talk < 3; ++talk) {
      demo.keys("Return");
      ASSERT_FALSE(demo.settled().empty());
    }
    const std::string choice = demo.settled();  // the question and its answers
    inSlot("F3", 2);
    EXPECT_TRUE(demo.shows(choice)) << "after the save";
    // The first answer: snow falls in the park of the next scene.
    demo.keys("Return");
    EXPECT_TRUE(vnPollUntil([] {}, [&] { return demo.screen() != choice; }, 10000));
    inSlot("F2", 2);
    EXPECT_TRUE(demo.shows(choice)) << "the save at the choice, loaded from the next scene";
    inSlot("F2", 1);
    EXPECT_TRUE(demo.shows(afterTalk)) << "the save after the talk, loaded";
    demo.keys("F6");
    EXPECT_TRUE(demo.shows(choice)) << "skipped to the choice";

    // The game is updated, and the scene of the saves is gone: the load says so and the choice
    // stays on the screen.
    sqlite3* scenes = nullptr;
    ASSERT_EQ(sqlite3_open((demo.game() + "/scene.db").c_str(), &scenes), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(scenes, "UPDATE scene SET sceneId = 11 WHERE sceneId = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(scenes);
    inSlot("F2", 1);
    EXPECT_TRUE(vnPollUntil([] {}, [&] { return demo.frameAt(40); }, 10000)) << "no notice";
    EXPECT_TRUE(demo.shows(choice)) << "after the refused load";
  }
  std::filesystem::remove_all(dir);
}
#endif
