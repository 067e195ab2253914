// Flash movies in the real game window through the web Flash player, under a virtual X display:
// a movie written here byte by byte shows its stage colour and the shape its second frame places,
// its FSCommands run scripts with their arguments and "close" closes the object, a movie runs like
// a script by name, and a movie reaches nothing beyond the engine's own server. Runs from its own
// ctest entry under xvfb-run; without a display it skips itself, and so it does without the player
// unless QEL_FLASH_PLAYER_REQUIRED is set (CI).
#if ENGINE_GTK && ENGINE_WEBKIT && ENGINE_HTTP
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "presentation/movie/VNFlash.h"
#include "presentation/movie/WebFlashControl.h"
#include "tests/presentation/WebWindowFixture.h"
#include "tests/presentation/movie/SwfWriter.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// A 320 x 240 red stage at 12 frames per second; frame 2 places a blue rectangle at (100, 80),
// 100 x 80, and stops there. Each frame sends an FSCommand: frame 1 `first`, frame 2 `second`.
std::string movie(const std::string& first, const std::string& firstArgs, const std::string& second,
                  const std::string& secondArgs) {
  SwfWriter swf(320, 240, 12, kRed);
  swf.fsCommand(first, firstArgs);
  swf.showFrame();
  swf.rectangle(100, 80, 100, 80, kBlue);
  swf.fsCommand(second, secondArgs);
  swf.stop();
  swf.showFrame();
  return swf.bytes();
}

// A server elsewhere (another port is another origin) that only counts who connects to it.
class OutsideServer {
 public:
  OutsideServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~OutsideServer() { close(fd_); }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  int connections() {
    for (int c; (c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      close(c);
      ++count_;
    }
    return count_;
  }

 private:
  int fd_;
  int port_ = 0;
  int count_ = 0;
};

class FlashWindowTest : public WebWindowFixture {
 protected:
  void SetUp() override {
    if (!vnWebFlashPlayerInstalled()) {
      if (std::getenv("QEL_FLASH_PLAYER_REQUIRED")) FAIL() << "the Flash player is not installed";
      GTEST_SKIP() << "the Flash player is not installed (scripts/flash-player fetches it)";
    }
    if (!setUpWindow()) return;
    std::filesystem::create_directories(game_ + "script");
    std::ofstream(game_ + "script/seen.lua") << "local a = ...\n"
                                             << "local v = engine.getUserVariable(\"seen\") or \"\"\n"
                                             << "engine.setUserVariable(\"seen\", v .. \"[\" .. tostring(a) .. \"]\")\n";
    std::ofstream(game_ + "shapes.swf", std::ios::binary) << movie("seen", "one", "seen", "two");
    std::ofstream(game_ + "closing.swf", std::ios::binary) << movie("seen", "before", "close", "");
    std::ofstream(game_ + "script/intro.swf", std::ios::binary) << movie("seen", "intro", "close", "");
    openGame();
  }
  void TearDown() override {
    if (flash_) flash_->release();
    flash_ = nullptr;
    WebWindowFixture::TearDown();
  }
  std::string seen() {
    std::string value;
    engine_->getUserString("seen", &value, "");
    return value;
  }
  VNFlash* make() {
    ScriptArgs create({ScriptArgs::s("Flash")});
    flash_ = static_cast<VNFlash*>(vnCreateObject(engine_.get(), "Flash", &create));
    return flash_;
  }
  void call(const char* method, std::vector<ScriptArgs::Arg> args = {}) {
    ScriptArgs a(std::move(args));
    flash_->invoke(&a, flash_->methodIdOf(method));
  }

  VNFlash* flash_ = nullptr;
};

TEST_F(FlashWindowTest, TheStageAndTheSecondFramesShapeShowAndCommandsRunScripts) {
  ASSERT_NE(make(), nullptr);
  ASSERT_TRUE(flash_->isOk());
  call("play", {ScriptArgs::s("shapes.swf")});
  ASSERT_TRUE(runUntil([&] { return seen() == "[one][two]"; }, 60000)) << "seen: " << seen();
  EXPECT_TRUE(flash_->window().shown());
  int ox = 0, oy = 0;
  if (vnShell("command -v import").empty() || qelGtkScreenClientOrigin(screen(), &ox, &oy) != 0) {
    GTEST_SKIP() << "the window cannot be read back (ImageMagick's import)";
  }
  // The 320 x 240 stage fills the 800 x 600 window: 2.5 times, the rectangle at (250, 200) to
  // (500, 400).
  uint32_t inside = 0, outside = 0;
  runUntil([&] {
    inside = vnRootPixel(ox + 375, oy + 300, "flash-screen");
    outside = vnRootPixel(ox + 100, oy + 100, "flash-screen");
    return inside == kBlue && outside == kRed;
  }, 10000);
  EXPECT_EQ(inside, kBlue) << std::hex << inside;
  EXPECT_EQ(outside, kRed) << std::hex << outside;
  EXPECT_EQ(vnRootPixel(ox + 240, oy + 300, "flash-screen"), kRed);
  EXPECT_EQ(vnRootPixel(ox + 510, oy + 300, "flash-screen"), kRed);
  EXPECT_EQ(vnRootPixel(ox + 375, oy + 190, "flash-screen"), kRed);
  EXPECT_EQ(vnRootPixel(ox + 375, oy + 410, "flash-screen"), kRed);
}

TEST_F(FlashWindowTest, AMovieReachesNothingBeyondTheEnginesServer) {
  OutsideServer outside;
  ASSERT_NE(outside.port(), 0);
  // Frame 1 loads a movie from elsewhere, runs page script through an address, has the page fetch
  // from elsewhere (ExternalInterface runs page functions), and loads a movie of the game's that
  // tells it came, in this order. (The player resolves a relative address against the page, not
  // the movie, so the game's movie is named from the server's root.)
  SwfWriter swf(320, 240, 12, kRed, 8);
  swf.getUrl(outside.address() + "/away.swf", "_level1");
  swf.getUrl("javascript:window.external.fsCommand('seen','javascript')", "");
  swf.externalCall("fetch", outside.address() + "/fetched");
  swf.externalCall("eval", "new Image().src = '" + outside.address() + "/picture.png'");
  swf.getUrl("/inside.swf", "_level2");
  swf.stop();
  swf.showFrame();
  std::ofstream(game_ + "fetching.swf", std::ios::binary) << swf.bytes();
  SwfWriter inside(320, 240, 12, kBlue);
  inside.fsCommand("seen", "inside");
  inside.stop();
  inside.showFrame();
  std::ofstream(game_ + "inside.swf", std::ios::binary) << inside.bytes();

  ASSERT_NE(make(), nullptr);
  call("play", {ScriptArgs::s("fetching.swf")});
  ASSERT_TRUE(runUntil([&] { return seen().find("[inside]") != std::string::npos; }, 60000)) << "seen: " << seen();
  // What frame 1 asked of elsewhere before the movie of the game's had its turn: nothing comes.
  runUntil([&] { return outside.connections() > 0 || seen() != "[inside]"; }, 1000);
  EXPECT_EQ(outside.connections(), 0);
  EXPECT_EQ(seen(), "[inside]");
}

TEST_F(FlashWindowTest, TheCloseCommandClosesTheObject) {
  ASSERT_NE(make(), nullptr);
  call("open", {ScriptArgs::s("closing.swf")});
  ASSERT_TRUE(runUntil([&] { return !flash_->window().shown(); }, 60000));
  EXPECT_EQ(seen(), "[before]");
}

TEST_F(FlashWindowTest, AMovieRunsLikeAScriptByName) {
  ASSERT_TRUE(engine_->runScript("intro", nullptr, false));
  auto it = std::find_if(engine_->running().begin(), engine_->running().end(),
                         [](VNThread* t) { return dynamic_cast<VNFlashThread*>(t) != nullptr; });
  ASSERT_NE(it, engine_->running().end());
  VNThread* thread = *it;
  thread->addRef();  // the scheduler drops the thread once it has ended
  EXPECT_TRUE(runUntil([&] { return thread->isEnded(); }, 60000));
  EXPECT_EQ(seen(), "[intro]");
  thread->release();
}

}  // namespace
#endif
