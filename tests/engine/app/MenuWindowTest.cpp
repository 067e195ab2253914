// Every menu command in the program's own window: the program runs a small game of its own under
// a virtual X display, and xdotool sends the accelerator keys and walks the menus (a click opens
// the first popup, the arrow keys go on from there, Return chooses). The game shows what happened
// in a row of coloured cells; the window's size, the dialogs that open, and what the stand-in
// updater and web browser were started with show the rest. Skips without a display; run under
// xvfb-run (the menu_commands_under_xvfb test does).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/db/Database.h"
#include "tests/common/XShell.h"
#include "tests/engine/TestTempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The game: a choice that waits (the scene plays, so saving, auto and skip are possible), a
// message window, and cells: 0 auto mode, 1 skip mode, 2 a scene is playing (green when on);
// 3 save, 4 load, 5 backlog, 6 replay voice, 7 back to title (red, green, blue, white by the
// number of runs); 8 white once the game waits for Return to start its scene.
const char kStartScript[] = R"(display.clear(0x203060)
display.setTitle("menu test")
engine.setSkipAllText(true)
local colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}
cells = {}
for i = 0, 8 do
  cells[i] = engine.createObject("Layer", 20 + i * 40, 20, 30, 30)
  cells[i].draw(0x000000, 255, true)
  cells[i].show(true)
end
counts = {}
function bump(i)
  counts[i] = (counts[i] or 0) + 1
  cells[i].draw(colours[(counts[i] - 1) % 4 + 1], 255, true)
end
function startScene()
  if not player then player = engine.createObject("ScenePlayer", "scene") end
  player.start(1, 0)
end
function watch()
  local last = {}
  while true do
    local now = {[0] = engine.getAutoMode(), engine.getSkipMode(), engine.canSave()}
    for i = 0, 2 do
      if now[i] ~= last[i] then
        cells[i].draw(now[i] and 0x00FF00 or 0x000000, 255, true)
        last[i] = now[i]
      end
    end
    delay(50, function() end).wait()
  end
end
msgWin = engine.createObject("MessageWindow", 40, 420, 720, 160, 20, 28, 20, 28, 3)
msgWin.setBackground(0xF0C020, 255)
msgWin.show(true)
selectWin = engine.createObject("SelectWindow", 250, 160, 300, 100, 16, 16, 16, 16, 1, false, false, true, false)
selectWin.setBackground(0x182848, 160)
local gate = engine.createObject("Window", 300, 300, 200, 60, 20)
gate.setBackground(0x808080, 255)
local go = false
gate.addScript(KEY_RETURN, function() go = true end)
gate.show(true)
gate.getFocus()
cells[8].draw(0xFFFFFF, 255, true)
while not go do delay(50, function() end).wait() end
gate.show(false)
startScene()
watch()
)";

// Both answers lead back to the same scene, so the story never ends.
const char kScene[] = R"(INSERT INTO scene VALUES (1, 1, 'menu', NULL, NULL);
INSERT INTO line VALUES (1, 0, 6, 1);
INSERT INTO choice VALUES (1, 1, 1, 'one', 1, NULL, NULL), (1, 1, 2, 'two', 1, NULL, NULL);
)";

const uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
const uint32_t kMessageWindow = 0xF0C020, kBackground = 0x203060;

void writeFile(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  if (executable) chmod(path.c_str(), 0755);
}

std::string readFile(const fs::path& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Window names as the X server gives them: UTF-8, whatever the program's own encoding.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool waitUntil(const std::function<bool()>& done, int ms = 8000) {
  const int64_t end = nowMs() + ms;
  while (nowMs() < end) {
    if (done()) return true;
    usleep(100000);
  }
  return done();
}

class MenuWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if ENGINE_GTK
    if (!vnDisplayWanted()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    if (vnShell("command -v xdotool").empty() || vnShell("command -v import").empty()) {
      GTEST_SKIP() << "needs xdotool and ImageMagick";
    }
#else
    GTEST_SKIP() << "built without GTK";
#endif
    dir_ = vnTestTempDir("vn_menu_");
    game_ = dir_ / "game";
    writeFile(game_ / "script" / "system_start.lua", kStartScript);
    {
      // A game folder holds a system.db; this one names the game's web page.
      Database system(game_.c_str(), "system.db");
      ASSERT_EQ(system.exec("create table VariableTable (name TEXT, value, PRIMARY KEY (name));"
                            "insert into VariableTable values ('webSite', 'https://game.example.org/');"),
                0);
    }
    const std::pair<const char*, int> commands[] = {{"save", 3}, {"load", 4}, {"logmode", 5}, {"replayVoice", 6}};
    for (const auto& [name, cell] : commands) {
      writeFile(game_ / "script" / (std::string(name) + ".lua"), "bump(" + std::to_string(cell) + ")\n");
    }
    writeFile(game_ / "script" / "title.lua", "bump(7)\nstartScene()\nwatch()\n");
    writeFile(dir_ / "scene.sql", kScene);
    const std::string make = "timeout 60 " + std::string(VN_SOURCE_DIR) + "/scripts/make-scene-db --utf8 '" + (game_ / "scene.db").string() +
                             "' '" + (dir_ / "scene.sql").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // Stand-ins for the updater beside the game and for the desktop's web browser: each writes
    // the arguments it was started with to a file.
    writeFile(game_ / "updater.exe", "#!/bin/sh\necho \"$@\" >> '" + (dir_ / "updater-ran").string() + "'\n", true);
    writeFile(dir_ / "browser", "#!/bin/sh\necho \"$@\" >> '" + (dir_ / "browser-ran").string() + "'\n", true);
    writeFile(dir_ / "data" / "applications" / "vn-test-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + (dir_ / "browser").string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    writeFile(dir_ / "config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=vn-test-browser.desktop\n"
              "x-scheme-handler/http=vn-test-browser.desktop\n");
    fs::create_directories(dir_ / "runtime");
    chmod((dir_ / "runtime").c_str(), 0700);
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts the program on the game and waits until the game waits for Return.
  void start() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "QEL_SCREEN" && name != "QEL_SOUND" && name != "XDG_DATA_HOME" && name != "XDG_CONFIG_HOME" &&
          name != "XDG_RUNTIME_DIR") {
        env.push_back(entry);
      }
    }
    env.push_back("QEL_SCREEN=gtk");
    env.push_back("QEL_SOUND=null");
    env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "runtime").string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = std::string(VN_BINARY_DIR) + "/vnengine";
    std::string folder = game_.string();
    char* argv[] = {exe.data(), folder.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    window_ = vnShell("timeout 20 xdotool search --sync --onlyvisible --name 'menu test$' | head -1");
    ASSERT_FALSE(window_.empty()) << "no game window";
    ASSERT_TRUE(waitUntil([&] { return cell(8) == kWhite; }, 20000)) << "the game did not start";
  }

  // Where game pixel (x, y) shows on the screen: in a window the picture fills the bottom of the
  // window; in full screen it is scaled to fit the screen, centred.
  void onScreen(int x, int y, int* sx, int* sy) {
    std::stringstream g(vnShell("xdotool getwindowgeometry --shell " + window_));
    std::string line;
    int wx = 0, wy = 0, h = 600;
    while (std::getline(g, line)) {
      if (line.rfind("X=", 0) == 0) wx = std::atoi(line.c_str() + 2);
      if (line.rfind("Y=", 0) == 0) wy = std::atoi(line.c_str() + 2);
      if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
    }
    int rootW = 0, rootH = 0;
    if (size() == screenSize() && vnRootSize(&rootW, &rootH)) {
      const double scale = std::min(rootW / 800.0, rootH / 600.0);
      *sx = int((rootW - 800 * scale) / 2 + (x + 0.5) * scale);
      *sy = int((rootH - 600 * scale) / 2 + (y + 0.5) * scale);
      return;
    }
    *sx = wx + x;
    *sy = wy + h - 600 + y;
  }
  std::string size() {
    std::string g = vnShell("xdotool getwindowgeometry " + window_ + " | grep Geometry");
    return g.substr(g.find(':') + 2);
  }
  // The screen's size as size() gives a window's: a window in full screen covers it.
  std::string screenSize() {
    int w = 0, h = 0;
    return vnRootSize(&w, &h) ? std::to_string(w) + "x" + std::to_string(h) : "?";
  }
  uint32_t pixel(int x, int y) {
    int sx, sy;
    onScreen(x, y, &sx, &sy);
    return vnRootPixel(sx, sy, "menu");
  }
  // The screen's top rows, where the window's menu bar is.
  std::vector<unsigned char> menuBar() {
    const std::string path = (dir_ / "bar.rgb").string();
    vnShell("import -window root -crop 800x" + std::to_string(kBarRows) + "+0+0 -depth 8 rgb:" + path);
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  static constexpr int kBarRows = 20;
  uint32_t cell(int i) { return pixel(35 + i * 40, 35); }
  bool cellBecomes(int i, uint32_t colour) {
    return waitUntil([&] { return cell(i) == colour; }, 5000);
  }

  void focus(const std::string& window) { vnShell("xdotool windowfocus --sync " + window); }
  void key(const std::string& keys) {
    focus(window_);
    vnShell("xdotool key " + keys);
    usleep(300000);
  }
  // Opens the File popup with a click, goes `right` menus to the right and `down` items down in
  // the popup, and chooses the item with Return.
  void menu(int right, int down) {
    focus(window_);
    const size_t before = visibleWindows().size();
    vnShell("xdotool mousemove --window " + window_ + " 20 12 click 1");
    // The keys go to the popup only once it is open (it is a window of its own).
    waitUntil([&] { return visibleWindows().size() > before; }, 5000);
    usleep(200000);
    for (int i = 0; i < right; ++i) vnShell("xdotool key Right");
    for (int i = 0; i < down; ++i) vnShell("xdotool key Down");
    vnShell("xdotool key Return");
    usleep(300000);
  }

  std::vector<std::string> visibleWindows() {
    std::stringstream ids(vnShell("xdotool search --onlyvisible --name '' 2>/dev/null"));
    std::vector<std::string> all;
    for (std::string id; ids >> id;) all.push_back(id);
    return all;
  }
  // The window named `name` that the program has opened (a dialog or message box), or "".
  std::string dialogNamed(const std::string& name) {
    std::string found;
    waitUntil([&] {
      for (const std::string& id : visibleWindows()) {
        if (vnShell("xdotool getwindowname " + id) == name) found = id;
      }
      return !found.empty();
    }, 5000);
    return found;
  }
  bool dialogGone(const std::string& id) {
    return waitUntil([&] {
      const std::vector<std::string> all = visibleWindows();
      return std::find(all.begin(), all.end(), id) == all.end();
    }, 5000);
  }
  // Answers the dialog named `name` with `keys`; false when it did not open or did not close.
  bool answerDialog(const std::string& name, const std::string& keys) {
    const std::string id = dialogNamed(name);
    if (id.empty()) return false;
    focus(id);
    usleep(200000);
    vnShell("xdotool key " + keys);
    return dialogGone(id);
  }

  bool running() { return waitpid(pid_, nullptr, WNOHANG) == 0; }
  int exitStatus() {
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(100000);
    }
    return -2;
  }

  fs::path dir_, game_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_F(MenuWindowTest, SceneCommandsAreGrayedUntilAScenePlaysAndThenRunTheirScripts) {
  start();
  // No scene yet: saving, loading, backlog, voice, auto and skip are grayed, so their keys do nothing.
  key("F3 F2 F8 F4 F5 F6");
  usleep(500000);
  for (int i : {0, 1, 2, 3, 4, 5, 6}) EXPECT_EQ(cell(i), kBlack) << "cell " << i;
  // In full screen the menu is detached, and a key sends its command whatever the item's state.
  key("alt+Return");
  ASSERT_TRUE(waitUntil([&] { return size() == screenSize(); })) << size();
  key("F3");
  EXPECT_TRUE(cellBecomes(3, kRed));
  key("alt+Return");
  ASSERT_TRUE(waitUntil([&] { return size() != screenSize(); })) << size();

  key("Return");
  ASSERT_TRUE(cellBecomes(2, kGreen)) << "the scene did not start";
  // The accelerators: F3 save, F2 load, F8 backlog, F4 replay voice.
  key("F3");
  EXPECT_TRUE(cellBecomes(3, kGreen));
  key("F2");
  EXPECT_TRUE(cellBecomes(4, kRed));
  key("F8");
  EXPECT_TRUE(cellBecomes(5, kRed));
  key("F4");
  EXPECT_TRUE(cellBecomes(6, kRed));
  // The same commands from the menu: File > load, File > save, and the bar's voice and backlog items.
  menu(0, 1);
  EXPECT_TRUE(cellBecomes(4, kGreen));
  menu(0, 2);
  EXPECT_TRUE(cellBecomes(3, kBlue));
  menu(1, 0);
  EXPECT_TRUE(cellBecomes(6, kGreen));
  menu(5, 0);
  EXPECT_TRUE(cellBecomes(5, kGreen));
  // F10 does not open the menu bar (else Down and Return would load again).
  key("F10");
  key("Down Return");
  usleep(500000);
  EXPECT_EQ(cell(4), kGreen);

  // F5 and the bar's item switch auto mode, F6 and its item skip mode; the items show a check.
  const std::vector<unsigned char> plain = menuBar();
  key("F5");
  EXPECT_TRUE(cellBecomes(0, kGreen));
  EXPECT_NE(menuBar(), plain);
  menu(2, 0);
  EXPECT_TRUE(cellBecomes(0, kBlack));
  key("F6");
  EXPECT_TRUE(cellBecomes(1, kGreen));
  menu(2, 0);  // while skipping, auto is grayed and the arrow keys pass over it
  EXPECT_TRUE(cellBecomes(1, kBlack));
}

TEST_F(MenuWindowTest, WindowsHideFullScreenAndBackToTitle) {
  start();
  key("Return");
  ASSERT_TRUE(cellBecomes(2, kGreen));
  // F7 and the bar's item hide the message window and bring it back.
  EXPECT_EQ(pixel(400, 500), kMessageWindow);
  key("F7");
  EXPECT_TRUE(waitUntil([&] { return pixel(400, 500) == kBackground; }));
  menu(4, 0);
  EXPECT_TRUE(waitUntil([&] { return pixel(400, 500) == kMessageWindow; }));

  // Alt+Enter and File > screen mode: the window covers the screen without its menu, and back.
  const std::string windowed = size();
  key("alt+Return");
  EXPECT_TRUE(waitUntil([&] { return size() == screenSize(); })) << size();
  EXPECT_TRUE(cellBecomes(2, kGreen));  // the picture fills the screen
  key("alt+Return");
  EXPECT_TRUE(waitUntil([&] { return size() == windowed; })) << size();
  menu(0, 4);
  EXPECT_TRUE(waitUntil([&] { return size() == screenSize(); })) << size();
  key("alt+Return");
  EXPECT_TRUE(waitUntil([&] { return size() == windowed; })) << size();

  // Alt+T asks first; No leaves the game as it was, Yes runs the title script.
  key("alt+t");
  ASSERT_TRUE(answerDialog(utf8(u8"終了確認"), "Escape"));
  EXPECT_EQ(cell(7), kBlack);
  menu(0, 5);
  ASSERT_TRUE(answerDialog(utf8(u8"終了確認"), "Return"));
  EXPECT_TRUE(cellBecomes(7, kRed));
  EXPECT_TRUE(cellBecomes(2, kGreen));  // the title script started the scene again

  // Alt+Q and File > exit ask too; No keeps the program running.
  key("alt+q");
  ASSERT_TRUE(answerDialog(utf8(u8"終了確認"), "Escape"));
  menu(0, 6);
  ASSERT_TRUE(answerDialog(utf8(u8"終了確認"), "Escape"));
  EXPECT_TRUE(running());
}

TEST_F(MenuWindowTest, DialogsWebSiteAndUpdater) {
  start();
  key("Return");
  ASSERT_TRUE(cellBecomes(2, kGreen));
  // F1 and Help > version open the version box; File > behaviour settings the sheet.
  key("F1");
  ASSERT_TRUE(answerDialog(utf8(u8"バージョン情報"), "Return"));
  menu(7, 2);
  ASSERT_TRUE(answerDialog(utf8(u8"バージョン情報"), "Return"));
  menu(0, 3);
  ASSERT_TRUE(answerDialog(utf8(u8"動作設定"), "Escape"));

  // Help > web site: the game's address goes to the desktop's browser.
  menu(7, 1);
  EXPECT_TRUE(waitUntil([&] { return readFile(dir_ / "browser-ran") == "https://game.example.org/\n"; }))
      << readFile(dir_ / "browser-ran");

  // Update > settings starts the updater with -config and the game goes on.
  menu(6, 2);
  EXPECT_TRUE(waitUntil([&] { return readFile(dir_ / "updater-ran") == "-config\n"; })) << readFile(dir_ / "updater-ran");
  EXPECT_TRUE(running());

  // Update > run asks first: No goes on; Yes ends the game and then starts the updater with -on.
  menu(6, 1);
  ASSERT_TRUE(answerDialog(utf8(u8"終了確認"), "Escape"));
  EXPECT_TRUE(running());
  menu(6, 1);
  ASSERT_TRUE(answerDialog(utf8(u8"終了確認"), "Return"));
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_TRUE(waitUntil([&] { return readFile(dir_ / "updater-ran") == "-config\n-on\n"; })) << readFile(dir_ / "updater-ran");
}

}  // namespace
