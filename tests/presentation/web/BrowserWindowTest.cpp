// The hosted browser on WebKitGTK in the real game window, under a virtual X display: a page of
// the engine's own server runs an engine script through window.external and reads its result
// back; a page of another origin gets no window.external. Runs from its own ctest entry under
// xvfb-run; without a display it skips itself.
#if ENGINE_GTK && ENGINE_WEBKIT && ENGINE_HTTP
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/gtk/QelGtkScreen.h"
#include "platform/screen/QelWebView.h"
#include "presentation/http/HttpServer.h"
#include "presentation/web/VNBrowser.h"
#include "tests/common/LogCapture.h"
#include "tests/common/XShell.h"
#include "tests/presentation/WebWindowFixture.h"

namespace {

// Fixture that writes a probe script and five pages into the game folder before opening the game,
// so each test only creates a Browser object and navigates; every page reports what it saw through
// document.title, which the tests poll.
class BrowserWindowTest : public WebWindowFixture {
 protected:
  void SetUp() override {
    // When setUpWindow returns false, nothing is written and the game is not opened.
    if (!setUpWindow()) return;
    std::filesystem::create_directories(game_ + "script");
    // The probe stores "s:(n*6):b" in the user variable answer, so the call probe(7, "seven",
    // true) yields "seven:42:true".
    std::ofstream(game_ + "script/probe.lua")
        << "local n, s, b = ...\n"
        << "engine.setUserVariable(\"answer\", s .. \":\" .. (n * 6) .. \":\" .. tostring(b))\n";
    // Polls until the script has run (it runs on the engine's next tick).
    std::ofstream(game_ + "page.htm") << R"(<html><head><title>start</title></head>
<body style="background:#ff0000"><script>
function poll() {
  try {
    var v = window.external.engine.getUserVariable("answer");
    if (v === null || v === undefined) { setTimeout(poll, 20); return; }
    document.title = "RESULT " + v;
  } catch (e) { document.title = "ERROR " + e; }
}
try { window.external.probe(7, "seven", true); poll(); } catch (e) { document.title = "ERROR " + e; }
</script></body></html>)";
    std::ofstream(game_ + "other.htm") << R"(<html><head><title>start</title></head><body><script>
var r = "OTHER";
try { window.external.probe(1, "other", false); r += " called"; } catch (e) { r += " none"; }
try {
  var x = new XMLHttpRequest();
  x.open("POST", "vnext://external/guess", false);
  x.send('{"op":"external","name":"probe","flags":1,"args":[1,"other",false]}');
  r += " answered " + x.status;
} catch (e) { r += " refused"; }
document.title = r;
</script></body></html>)";
    std::ofstream(game_ + "help.htm") << "<html><head><title>help page</title></head><body>help</body></html>";
    std::ofstream(game_ + "opener.htm") << R"(<html><head><title>opener</title></head><body><script>
window.external.open("help", "help.htm");
</script></body></html>)";
    // The input covers 0..400 by 0..100 at the top-left and copies its value into the title; the
    // title also records whether window.open returned null.
    std::ofstream(game_ + "form.htm") << R"(<html><head><title>form</title></head><body style="margin:0">
<input id="f" style="position:absolute;left:0;top:0;width:400px;height:100px"
       oninput="document.title = 'typed ' + this.value">
<script>document.title = "form " + (window.open("help.htm", "_blank") === null ? "blocked" : "opened");</script>
</body></html>)";
    // The game opens only after every file is in place, so the pages and the script exist when a
    // test navigates.
    openGame();
  }
  void TearDown() override {
    // The Browser is released before the fixture closes the game, and browser_ is cleared so a
    // repeated TearDown releases nothing twice.
    if (browser_) browser_->release();
    browser_ = nullptr;
    WebWindowFixture::TearDown();
  }
  bool titleStarts(const EngineBrowserWindow& window, const char* prefix) {
    // rfind with position 0 only matches at the start, so this is a starts-with test.
    return window.title().rfind(prefix, 0) == 0;
  }

  VNBrowser* browser_ = nullptr;
};

TEST_F(BrowserWindowTest, AnEnginePageCallsAScriptAndReadsItsResult) {
  ScriptArgs create({ScriptArgs::s("Browser")});
  browser_ = static_cast<VNBrowser*>(vnCreateObject(engine_.get(), "Browser", &create));
  ASSERT_NE(browser_, nullptr);
  EngineBrowserWindow& window = browser_->window();
  ASSERT_TRUE(window.isOK());
  window.navigate("page.htm");
  // An ERROR title also ends the wait, so a failing page shows its message instead of running into
  // the 60000 ms limit.
  ASSERT_TRUE(runUntil([&] { return titleStarts(window, "RESULT") || titleStarts(window, "ERROR"); }, 60000))
      << "title: " << window.title();
  EXPECT_EQ(window.title(), "RESULT seven:42:true");
  // The page covers the game picture.
  int ox = 0, oy = 0;
  // Checked only when the import command exists and the client origin is known; the point 400, 300
  // of the client area must show the page's red background.
  if (!vnShell("command -v import").empty() && qelGtkScreenClientOrigin(screen(), &ox, &oy) == 0) {
    // The first frame of the page may take a moment to reach the screen.
    uint32_t centre = 0;
    runUntil([&] { return (centre = vnRootPixel(ox + 400, oy + 300, "browser-screen")) == 0xFF0000u; }, 5000);
    EXPECT_EQ(centre, 0xFF0000u) << std::hex << centre;
  }
}

TEST_F(BrowserWindowTest, APageOfAnotherOriginGetsNoWindowExternal) {
  HttpServer other(engine_.get(), nullptr);  // the same files at another port: another origin
  ASSERT_EQ(other.start(), HttpServer::Started::Listening);
  // Another port is what makes this page another origin than the engine's own server.
  ASSERT_NE(other.port(), display_->getHttpPort());
  LogCapture log;
  ScriptArgs create({ScriptArgs::s("Browser")});
  browser_ = static_cast<VNBrowser*>(vnCreateObject(engine_.get(), "Browser", &create));
  EngineBrowserWindow& window = browser_->window();
  window.navigate(("http://127.0.0.1:" + std::to_string(other.port()) + "/other.htm").c_str());
  ASSERT_TRUE(runUntil([&] { return titleStarts(window, "OTHER"); }, 60000)) << "title: " << window.title();
  EXPECT_EQ(window.title(), "OTHER none refused");
  // Waiting 100 ms gives the engine ticks in which a queued script would have run, so an empty
  // answer below shows it never ran.
  runUntil([] { return false; }, 100);
  std::string answer;
  engine_->getUserString("answer", &answer, "");
  EXPECT_EQ(answer, "");  // the script never ran
  EXPECT_NE(log.text().find("window.external from http://127.0.0.1:" + std::to_string(other.port()) + " was refused"),
            std::string::npos)
      << log.text();
  other.stop();
}

TEST_F(BrowserWindowTest, APageOpensANamedPopupThatKeepsItsRectangle) {
  ScriptArgs create({ScriptArgs::s("Browser")});
  browser_ = static_cast<VNBrowser*>(vnCreateObject(engine_.get(), "Browser", &create));
  browser_->window().navigate("opener.htm");
  ASSERT_TRUE(runUntil([&] { return engine_->findBrowserWindow("help") != nullptr; }, 60000));
  auto* help = dynamic_cast<EngineBrowserWindow*>(engine_->findBrowserWindow("help"));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->topLevel());
  ASSERT_TRUE(runUntil([&] { return help->title() == "help page"; }, 60000)) << help->title();
  help->place(40, 50, 320, 240);
  int x, y, w, h;
  // Placement reaches the screen asynchronously, so the size is polled until it reads 320 by 240.
  ASSERT_TRUE(runUntil([&] { return help->screenRect(&x, &y, &w, &h) && w == 320 && h == 240; }, 5000));
  help->requestClose();
  runUntil([&] { return !engine_->hasPopupBrowsers(); }, 1000);
  EXPECT_FALSE(engine_->hasPopupBrowsers());
  int saved = 0;
  // Closing the popup stores its rectangle under browser.<name>; -1 is read back if nothing was
  // saved.
  engine_->getUserInt("browser.help.w", &saved, -1);
  EXPECT_EQ(saved, 320);
}

TEST_F(BrowserWindowTest, KeysGoToThePageThatHasTheFocusAndItOpensNoWindows) {
  // Skips with the helper's reason when xdotool cannot be used.
  if (const char* reason = vnWindowTestSkipReason({"xdotool"})) GTEST_SKIP() << reason;
  ScriptArgs create({ScriptArgs::s("Browser")});
  browser_ = static_cast<VNBrowser*>(vnCreateObject(engine_.get(), "Browser", &create));
  EngineBrowserWindow& window = browser_->window();
  window.navigate("form.htm");
  ASSERT_TRUE(runUntil([&] { return titleStarts(window, "form "); }, 60000)) << window.title();
  EXPECT_EQ(window.title(), "form blocked");  // a Browser object's page opens no new windows
  int ox = 0, oy = 0;
  ASSERT_EQ(qelGtkScreenClientOrigin(screen(), &ox, &oy), 0);
  // Takes the first visible window of this process, found through its pid.
  const std::string wid = vnShell("xdotool search --sync --onlyvisible --pid " + std::to_string(getpid()) + " | head -1");
  ASSERT_FALSE(wid.empty());
  vnShell("xdotool windowfocus --sync " + wid);
  // Clicking at 50, 50 of the client area lands inside the input, which gives it the focus.
  vnShell("xdotool mousemove " + std::to_string(ox + 50) + " " + std::to_string(oy + 50) + " click 1");
  // The 300 ms wait lets the focus settle before the keys are typed.
  runUntil([] { return false; }, 300);
  vnShell("xdotool type --delay 50 ab");
  EXPECT_TRUE(runUntil([&] { return window.title() == "typed ab"; }, 10000)) << window.title();
}

}  // namespace
#endif
