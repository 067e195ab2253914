// The player's rules (layout and volume, exact values) and its worker on a headless pipeline: no
// window, so the video goes to a fakesink; the end callback comes once per play unless looping.
#include "presentation/movie/MoviePlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "tests/engine/TestTempDir.h"
#include "tests/presentation/movie/MovieFixture.h"

namespace {

struct LayoutCase {
  int mode, vw, vh, left, top, tw, th;
  MovieRect expected;
};

TEST(MovieLayoutTest, ModesSizeAndCentreTheVideo) {
  const LayoutCase cases[] = {
      {STRETCH_NATURAL, 640, 480, 0, 0, 800, 600, {80, 59, 640, 481}},  // own size: one pixel taller
      {STRETCH_KEEP_ASPECT, 640, 480, 0, 0, 800, 600, {0, 0, 800, 600}},
      {STRETCH_FILL, 640, 480, 0, 0, 800, 600, {0, 0, 800, 600}},
      {STRETCH_KEEP_ASPECT, 640, 480, 0, 0, 400, 600, {0, 150, 400, 300}},    // limited by the width
      {STRETCH_KEEP_ASPECT, 640, 480, 0, 0, 1000, 300, {300, 0, 400, 300}},   // limited by the height
      {STRETCH_KEEP_ASPECT, 640, 480, 0, 0, 640, 480, {0, 0, 640, 481}},      // the target is the video
      {STRETCH_FILL, 64, 48, 0, 0, 64, 48, {0, 0, 64, 49}},
      {STRETCH_NATURAL, 640, 480, 10, 20, 800, 600, {90, 79, 640, 481}},       // offset target
      {STRETCH_NATURAL, 1000, 800, 0, 0, 800, 600, {-100, -100, 1000, 801}},  // larger than the target
      {STRETCH_KEEP_ASPECT, 64, 48, 0, 0, 320, 100, {93, 0, 133, 100}},
      {7, 64, 48, 0, 0, 800, 600, {368, 275, 64, 49}},                        // unknown: natural
  };
  for (const LayoutCase& c : cases) {
    MovieRect r = movieLayout(c.mode, c.vw, c.vh, c.left, c.top, c.tw, c.th);
    EXPECT_EQ(r, c.expected) << "mode " << c.mode << " " << c.vw << "x" << c.vh << " in " << c.tw << "x" << c.th
                             << " -> " << r.x << "," << r.y << "," << r.width << "," << r.height;
  }
}

TEST(MovieVolumeTest, HundredthsOfADecibel) {
  const std::pair<int, int> cases[] = {{100, 0},   {50, -625},  {1, -2450},  {0, -10000}, {-5, -10000},
                                       {150, 0},   {99, 0},     {90, -25},   {10, -2025}, {2, -2401}};
  for (auto [volume, expected] : cases) EXPECT_EQ(movieVolumeToGraph(volume), expected) << volume;
}

#if ENGINE_GSTREAMER
class HeadlessPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = vnTestTempDir("vn_movie_");
    movie_ = (dir_ / "short.ogv").string();
    if (!makeMovie(movie_, 10, 64, 48)) GTEST_SKIP() << "GStreamer's Theora and Vorbis encoders are not installed";
  }
  void TearDown() override {
    player_.close();
    std::filesystem::remove_all(dir_);
  }
  static void counted(void* user) { ++*static_cast<std::atomic<int>*>(user); }

  std::filesystem::path dir_;
  std::string movie_;
  std::atomic<int> ends_{0};
  MoviePlayer player_;
};

TEST_F(HeadlessPlayerTest, PlaysToTheEndOnceAndAgainAfterTheRewind) {
  ASSERT_TRUE(player_.open(nullptr, 800, 600, movie_, counted, &ends_));
  EXPECT_EQ(player_.videoWindow(), nullptr);
  EXPECT_EQ(player_.graphVolume(), 0);  // opening sets full volume
  player_.play(false);
  ASSERT_TRUE(runUntil([&] { return ends_ == 1; }, 10000));
  // The movie rewound and paused itself: it plays again from the start.
  player_.play(false);
  ASSERT_TRUE(runUntil([&] { return ends_ == 2; }, 10000));
  runFor(100);
  EXPECT_EQ(ends_, 2);
  player_.close();
  EXPECT_EQ(ends_, 3);  // the worker reports an end as it quits
  EXPECT_FALSE(player_.isOpen());
}

TEST_F(HeadlessPlayerTest, ALoopingMovieNeverEnds) {
  ASSERT_TRUE(player_.open(nullptr, 800, 600, movie_, counted, &ends_));
  player_.play(true);
  runFor(1500);  // more than three times the movie's 0.4 s
  EXPECT_EQ(ends_, 0);
  EXPECT_TRUE(player_.looping());
}

TEST_F(HeadlessPlayerTest, AFileThatDoesNotPlayFailsTheOpen) {
  const std::string broken = (dir_ / "broken.ogv").string();
  FILE* f = std::fopen(broken.c_str(), "wb");
  std::fputs("this is no movie at all", f);
  std::fclose(f);
  EXPECT_FALSE(player_.open(nullptr, 800, 600, broken, counted, &ends_));
  EXPECT_FALSE(player_.open(nullptr, 800, 600, (dir_ / "missing.ogv").string(), counted, &ends_));
  EXPECT_FALSE(player_.isOpen());
  EXPECT_EQ(ends_, 0);
}

#endif

}  // namespace
