// The "DirectShow" script type on the headless screen: its states, the video in its child view of
// the game window at the layout rectangle, the volume, the end of the movie reaching the main
// thread and its waiters, looping, and files that do not play.
#if ENGINE_GSTREAMER
#include "presentation/movie/VNDirectShow.h"

#include <filesystem>

#include "platform/screen/QelChildView.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/DisplayFixture.h"
#include "tests/presentation/movie/MovieFixture.h"

namespace {

using A = ScriptArgs;

class VNDirectShowTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    std::filesystem::create_directories(game_ + "movies");
    if (!makeMovie(game_ + "movies/clip.ogv", 10, 64, 48, "red")) {
      GTEST_SKIP() << "GStreamer's Theora and Vorbis encoders are not installed";
    }
    open();
    A create({A::s("DirectShow")});
    movie_ = static_cast<VNDirectShow*>(vnCreateObject(engine_.get(), "DirectShow", &create));
    ASSERT_NE(movie_, nullptr);
  }
  void TearDown() override {
    if (movie_) movie_->release();
    DisplayFixture::TearDown();
  }
  void call(const char* method, std::vector<A::Arg> args = {}, VNObject* caller = nullptr) {
    A a(std::move(args), caller);
    int id = movie_->methodIdOf(method);
    ASSERT_GE(id, 0) << method;
    movie_->invoke(&a, id);
  }
  QelChildView* view() { return movie_->player().videoWindow(); }
  MovieRect rect() {
    MovieRect r{};
    qelChildViewGetRect(view(), &r.x, &r.y, &r.width, &r.height);
    return r;
  }
  int state() const { return movie_->state(); }

  VNDirectShow* movie_ = nullptr;
};

TEST_F(VNDirectShowTest, StatesFollowTheCalls) {
  struct Step {
    const char* method;
    std::vector<A::Arg> args;
    int state;
  };
  const Step steps[] = {
      {"play", {}, VNDirectShow::STATE_CLOSED},
      {"pause", {}, VNDirectShow::STATE_CLOSED},
      {"stop", {}, VNDirectShow::STATE_CLOSED},
      {"open", {}, VNDirectShow::STATE_CLOSED},  // no file: nothing
      {"open", {A::s("movies/none.ogv")}, VNDirectShow::STATE_FAILED},
      {"play", {}, VNDirectShow::STATE_FAILED},
      {"pause", {}, VNDirectShow::STATE_FAILED},
      {"stop", {}, VNDirectShow::STATE_FAILED},
      {"open", {A::s("movies/clip.ogv")}, VNDirectShow::STATE_READY},
      {"stop", {}, VNDirectShow::STATE_READY},
      {"pause", {}, VNDirectShow::STATE_READY},
      {"play", {A::b(false)}, VNDirectShow::STATE_PLAYING},
      {"play", {A::b(true)}, VNDirectShow::STATE_PLAYING},  // already playing: the loop flag stays
      {"pause", {}, VNDirectShow::STATE_PAUSED},
      {"pause", {}, VNDirectShow::STATE_PAUSED},
      {"play", {}, VNDirectShow::STATE_PLAYING},
      {"stop", {}, VNDirectShow::STATE_READY},
      {"play", {}, VNDirectShow::STATE_PLAYING},
      {"close", {}, VNDirectShow::STATE_CLOSED},
      {"open", {A::s("movies/clip.ogv")}, VNDirectShow::STATE_READY},
      {"close", {}, VNDirectShow::STATE_CLOSED},
  };
  int n = 0;
  for (const Step& s : steps) {
    call(s.method, s.args);
    EXPECT_EQ(state(), s.state) << "step " << n << ": " << s.method;
    if (n == 12) EXPECT_FALSE(movie_->player().looping());
    ++n;
  }
  EXPECT_EQ(view(), nullptr);  // closing took the video window away
}

TEST_F(VNDirectShowTest, TheVideoShowsInTheGameWindowAndItsEndWakesTheWaiters) {
  // The base folder, matched without regard to case as game data from Windows needs.
  call("open", {A::s("Movies/CLIP.ogv")});
  ASSERT_EQ(state(), VNDirectShow::STATE_READY);
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(qelChildViewShown(view()));
  EXPECT_EQ(rect(), (MovieRect{0, 0, 800, 600}));  // stretch mode 1 fills the game window
  // Opening prerolls: the first picture is in the view before anything plays.
  EXPECT_GT(qelChildViewPictureCount(view()), 0);
  ASSERT_TRUE(runUntil([&] { return qelChildViewPictureCount(view()) > 0; }, 5000));
  int w = 0, h = 0;
  qelChildViewPictureSize(view(), &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  uint32_t pixel = 0;
  ASSERT_TRUE(qelChildViewPicturePixel(view(), 32, 24, &pixel));
  EXPECT_GT((pixel >> 16) & 0xFF, 0xC0u) << std::hex << pixel;  // red, after the trip through YUV
  EXPECT_LT((pixel >> 8) & 0xFF, 0x40u) << std::hex << pixel;

  auto* waiter = new EngineThread(engine_.get(), "waiter");
  waiter->start();
  call("wait", {}, waiter);  // not playing: no wait
  EXPECT_FALSE(waiter->isWaiting());
  call("play");
  call("wait", {}, waiter);
  EXPECT_TRUE(waiter->isWaiting());
  ASSERT_TRUE(runUntil([&] { return state() == VNDirectShow::STATE_READY; }, 10000));
  EXPECT_FALSE(waiter->isWaiting());
  EXPECT_GT(qelChildViewPictureCount(view()), 5);
  waiter->stop();
  waiter->release();
}

TEST_F(VNDirectShowTest, ALoopingMoviePlaysOnUntilItsObjectGoes) {
  call("open", {A::s("movies/clip.ogv")});
  call("play", {A::b(true)});
  runFor(1500);  // more than three times the movie's 0.4 s
  EXPECT_EQ(state(), VNDirectShow::STATE_PLAYING);
  EXPECT_GT(qelChildViewPictureCount(view()), 10);  // more pictures than one pass has
  movie_->release();  // closes the player and ends its worker
  movie_ = nullptr;
  runFor(50);
}

TEST_F(VNDirectShowTest, PositionAndStretchModeLayTheVideoOut) {
  call("open", {A::s("movies/clip.ogv")});
  struct Step {
    const char* method;
    std::vector<A::Arg> args;
    MovieRect expected;
  };
  const Step steps[] = {
      {"setStretchMode", {A::i(0)}, {368, 275, 64, 49}},
      {"setPos", {A::i(100), A::i(50), A::i(320), A::i(240)}, {228, 145, 64, 49}},
      {"setStretchMode", {A::i(2)}, {100, 50, 320, 240}},
      {"setPos", {A::i(0), A::i(0), A::i(320)}, {0, 0, 800, 600}},  // fewer than four: the screen
      {"setPos", {A::i(0), A::i(0), A::i(320), A::i(100)}, {93, 0, 133, 100}},
      {"setPos", {A::i(5), A::i(5), A::i(0), A::i(0)}, {0, 0, 800, 600}},  // empty: the window
      {"setStretchMode", {}, {368, 275, 64, 49}},                        // default: natural size
  };
  for (const Step& s : steps) {
    call(s.method, s.args);
    EXPECT_EQ(rect(), s.expected) << s.method << " -> " << rect().x << "," << rect().y << "," << rect().width
                                  << "," << rect().height;
  }
}

TEST_F(VNDirectShowTest, VolumeIsClampedAndConverted) {
  call("open", {A::s("movies/clip.ogv")});
  const std::pair<std::vector<A::Arg>, std::pair<int, int>> steps[] = {
      {{A::i(50)}, {50, -625}}, {{}, {100, 0}}, {{A::i(-20)}, {0, -10000}}, {{A::i(300)}, {100, 0}}, {{A::i(1)}, {1, -2450}},
  };
  for (const auto& [args, expected] : steps) {
    call("setVolume", args);
    EXPECT_EQ(movie_->player().volume(), expected.first);
    EXPECT_EQ(movie_->player().graphVolume(), expected.second);
  }
}

TEST_F(VNDirectShowTest, AFileThatDoesNotPlayIsLoggedAndFails) {
  LogCapture log;
  std::FILE* f = std::fopen((game_ + "movies/broken.ogv").c_str(), "wb");
  std::fputs("no movie here", f);
  std::fclose(f);
  call("open", {A::s("movies/broken.ogv")});
  EXPECT_EQ(state(), VNDirectShow::STATE_FAILED);
  EXPECT_NE(log.text().find("DirectShow: movie movies/broken.ogv cannot be played"), std::string::npos) << log.text();
  EXPECT_EQ(view(), nullptr);
}

// A movie is the game's own: one named outside its folder, or reached through a link it ships, is
// refused and fails as a missing file does, while the game's own movie still opens.
TEST_F(VNDirectShowTest, OnlyTheGamesOwnMoviesOpen) {
  const std::string outside = (std::filesystem::path(game_).parent_path().parent_path() / "outside").string() + "/";
  std::filesystem::create_directories(outside);
  std::filesystem::copy_file(game_ + "movies/clip.ogv", outside + "clip.ogv");
  std::filesystem::create_symlink(outside + "clip.ogv", game_ + "movies/leak.ogv");
  for (const char* name : {"../outside/clip.ogv", "movies/../../outside/clip.ogv", "movies/leak.ogv"}) {
    LogCapture log;
    call("open", {A::s(name)});
    EXPECT_EQ(state(), VNDirectShow::STATE_FAILED) << name;
    EXPECT_NE(log.text().find(std::string("movie ") + name + ": "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("the user and game folders; refused"), std::string::npos) << log.text();
    EXPECT_EQ(view(), nullptr) << name;
  }
  call("open", {A::s("movies/clip.ogv")});
  EXPECT_EQ(state(), VNDirectShow::STATE_READY);
  std::filesystem::remove_all(outside);
}

}  // namespace
#endif
