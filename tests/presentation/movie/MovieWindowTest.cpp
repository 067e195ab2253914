// A movie's picture in the real game window: GTK under a virtual X display, read back from the
// screen. Runs from its own ctest entry under xvfb-run; without a display it skips itself.
#if ENGINE_GTK && ENGINE_GSTREAMER
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gtk/QelGtkScreen.h"
#include "presentation/movie/VNDirectShow.h"
#include "tests/presentation/DisplayFixture.h"
#include "tests/presentation/movie/MovieFixture.h"

namespace {

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The colour of a pixel of the 800 x 600 root window, read back with ImageMagick.
uint32_t screenPixel(int x, int y) {
  std::string path = std::string(VN_BINARY_DIR) + "/movie-screen-" + std::to_string(getpid()) + ".rgb";
  shell("import -window root -depth 8 rgb:" + path);
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  size_t at = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
  if (at + 2 >= data.size()) return 0xFFFFFFFFu;
  return (uint32_t(data[at]) << 16) | (uint32_t(data[at + 1]) << 8) | data[at + 2];
}

class MovieWindowTest : public DisplayFixture {
 protected:
  void SetUp() override {
    const char* screenName = std::getenv("QEL_SCREEN");
    if (!std::getenv("DISPLAY") || (screenName && std::strcmp(screenName, "headless") == 0)) {
      GTEST_SKIP() << "needs a display (run under xvfb-run)";
    }
    if (!qelGtkScreenAvailable()) GTEST_SKIP() << "GTK cannot open the display";
    if (shell("command -v import").empty()) GTEST_SKIP() << "no ImageMagick import";
    DisplayFixture::SetUp();
    if (!makeMovie(game_ + "clip.ogv", 10, 64, 48, "green")) GTEST_SKIP() << "no Theora or Vorbis encoder";
    qelScreenUseEnv(qelGtkScreenEnv);
    open();
    ASSERT_NE(screen(), nullptr);
    runFor(500);
    ASSERT_EQ(qelGtkScreenClientOrigin(screen(), &originX_, &originY_), 0);
  }
  int originX_ = 0, originY_ = 0;
};

TEST_F(MovieWindowTest, TheMovieIsSeenInTheGameWindow) {
  auto isGreen = [](uint32_t c) { return ((c >> 8) & 0xFF) > 0xA0 && ((c >> 16) & 0xFF) < 0x60 && (c & 0xFF) < 0x60; };
  EXPECT_FALSE(isGreen(screenPixel(originX_ + 400, originY_ + 300)));
  ScriptArgs create({ScriptArgs::s("DirectShow")});
  auto* movie = static_cast<VNDirectShow*>(vnCreateObject(engine_.get(), "DirectShow", &create));
  ASSERT_NE(movie, nullptr);
  movie->open("clip.ogv");
  ASSERT_EQ(movie->state(), VNDirectShow::STATE_READY);
  movie->player().setStretchMode(STRETCH_KEEP_ASPECT);  // 800 x 600: the whole window
  movie->play(true);
  runFor(800);
  uint32_t centre = screenPixel(originX_ + 400, originY_ + 300);
  uint32_t corner = screenPixel(originX_ + 5, originY_ + 5);
  EXPECT_TRUE(isGreen(centre)) << std::hex << centre;
  EXPECT_TRUE(isGreen(corner)) << std::hex << corner;
  movie->close();
  runFor(300);
  EXPECT_FALSE(isGreen(screenPixel(originX_ + 400, originY_ + 300)));  // the game picture again
  movie->release();
}

}  // namespace
#endif
