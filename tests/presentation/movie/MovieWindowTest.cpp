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
#include "tests/common/XShell.h"
#include "tests/presentation/DisplayFixture.h"
#include "tests/presentation/movie/MovieFixture.h"

namespace {

const auto shell = vnShell;

uint32_t screenPixel(int x, int y) { return vnRootPixel(x, y, "movie-screen"); }

class MovieWindowTest : public DisplayFixture {
 protected:
  void SetUp() override {
    if (!vnDisplayWanted()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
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
  // The picture is painted by the main loop; a loaded machine may take a while to get there.
  uint32_t centre = 0, corner = 0;
  EXPECT_TRUE(runUntil(
      [&] {
        centre = screenPixel(originX_ + 400, originY_ + 300);
        corner = screenPixel(originX_ + 5, originY_ + 5);
        return isGreen(centre) && isGreen(corner);
      },
      10000))
      << std::hex << centre << " " << corner;
  movie->close();
  uint32_t after = 0;
  EXPECT_TRUE(runUntil([&] { return !isGreen(after = screenPixel(originX_ + 400, originY_ + 300)); }, 10000))
      << std::hex << after;  // the game picture again
  movie->release();
}

}  // namespace
#endif
