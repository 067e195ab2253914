#include "presentation/widget/VNWeatherEffect.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/util/QelRandom.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/layer/VNLayerComplexMoveThread.h"
#include "tests/common/LogCapture.h"
#include "tests/platform/FileTestTree.h"
#include "tests/platform/codec/CodecTestFiles.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

struct Place {
  int x, y;
  bool done = false;
};

// A game with an 8 x 6 particle picture (the particles take its size) and three effects: a fast snowfall that comes round, a
// wind of swinging leaves that ends when they have left, and a still flight.
class VNWeatherEffectTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    std::filesystem::create_directories(game_ + "/cg");
    PngSpec flake;
    flake.width = 8, flake.height = 6, flake.colorType = PNG_COLOR_TYPE_RGBA;
    flake.samples.assign(8 * 6 * 4, '\xFF');
    std::ofstream(game_ + "/cg/flake.png", std::ios::binary) << makePng(flake);
    writeSystemDb(
        "create table WeatherInit (name TEXT, pattern INTEGER, file TEXT, type INTEGER, opacity INTEGER, dx INTEGER,"
        " dy INTEGER, mwidth INTEGER, mspeed INTEGER, round BOOLEAN, num INTEGER, PRIMARY KEY (name));"
        "insert into WeatherInit values ('snow', 0, 'flake', NULL, NULL, 0, 3000, 10, 180, NULL, 3);"
        "insert into WeatherInit values ('wind', 1, 'flake', 1, 60, -2000, 500, 20, 90, 0, 2);");
    files_ = std::make_unique<FileModuleScope>(game_);
    open();
  }
  void TearDown() override {
    effects_.clear();
    DisplayFixture::TearDown();
    files_.reset();
  }
  VNWeatherEffect* make(const char* name, int count = -1) {
    effects_.emplace_back(new VNWeatherEffect(engine_.get(), name, count, 0));
    return effects_.back().get();
  }
  // Frames of 34 ms, each one step of the mover.
  void frames(int n) {
    for (int i = 0; i < n; ++i) tick(*engine_, 34);
  }
  void expectPlaces(VNWeatherEffect* e, const std::vector<Place>& want, const std::string& when) {
    const auto& ps = e->mover()->particles();
    ASSERT_EQ(ps.size(), want.size()) << when;
    for (size_t i = 0; i < ps.size(); ++i) {
      EXPECT_EQ(ps[i].x, want[i].x) << when << " particle " << i;
      EXPECT_EQ(ps[i].y, want[i].y) << when << " particle " << i;
      EXPECT_EQ(ps[i].done, want[i].done) << when << " particle " << i;
      int lx = 0, ly = 0;
      ps[i].layer->getOffset(&lx, &ly);
      EXPECT_EQ(lx, want[i].x) << when << " layer " << i;
      EXPECT_EQ(ly, want[i].y) << when << " layer " << i;
    }
  }

  std::unique_ptr<FileModuleScope> files_;
  std::vector<std::unique_ptr<VNWeatherEffect, Release>> effects_;
};

// The snowfall with the seed 7: phases 61, 200 and 272 degrees; straight down at 3000 px/s from one
// screen above, swaying 10 px at 180 degrees a second, coming round at the top once below.
const struct {
  int frame;
  std::vector<Place> places;
} kSnow[] = {
    {0, {{622, -391}, {321, -90}, {594, -479}}},
    {1, {{631, -289}, {317, 12}, {585, -377}}},
    {5, {{631, 119}, {314, 420}, {586, 31}}},
    {10, {{417, -164}, {338, -282}, {590, 541}}},
    {11, {{418, -62}, {338, -180}, {192, -564}}},
    {12, {{418, 40}, {337, -78}, {192, -462}}},
    {15, {{418, 346}, {335, 228}, {193, -156}}},
    {20, {{624, -339}, {185, -292}, {196, 354}}},
    {30, {{680, -432}, {381, -249}, {305, 288}}},
};

TEST_F(VNWeatherEffectTest, SnowFromItsTableRowFallsSwaysAndComesRoundExactlyForAFixedSeed) {
  qelSRand(7);
  VNWeatherEffect* snow = make("snow");
  ASSERT_EQ(snow->layers().size(), 3u);  // the row's count
  const auto& p = snow->mover()->params();
  EXPECT_EQ(p.pw, 8);  // the picture's size, not that of the 100 x 100 layer it was loaded into
  EXPECT_EQ(p.ph, 6);
  EXPECT_TRUE(p.round);  // NULL round: on
  for (VNLayer* l : snow->layers()) {
    EXPECT_TRUE(l->isShown());
    EXPECT_EQ(l->blendType(), 0);  // NULL type and opacity: normal, 100 %
    EXPECT_EQ(l->opacity(), 100);
  }
  EXPECT_EQ(snow->layers()[1]->image()->source(), snow->layers()[0]->image()->source());  // shared pixels
  QelPixmap* alpha = snow->layers()[0]->image()->source()->alpha;
  EXPECT_EQ(alpha->data[5 * alpha->stride + 7], 128);  // the picture, opaque
  EXPECT_EQ(alpha->data[5 * alpha->stride + 8], 0);    // and clear round it
  std::vector<int> phases;
  for (const auto& particle : snow->mover()->particles()) phases.push_back(particle.phase);
  EXPECT_EQ(phases, (std::vector<int>{61, 200, 272}));

  // Shown at the start places; nothing moves before "show".
  frames(3);
  expectPlaces(snow, kSnow[0].places, "before show");
  EXPECT_FALSE(snow->isRunning());
  snow->show(true);
  int at = 0;
  for (const auto& s : kSnow) {
    frames(s.frame - at);
    at = s.frame;
    EXPECT_EQ(snow->mover()->runTime(), 34 * s.frame);
    expectPlaces(snow, s.places, "frame " + std::to_string(s.frame));
  }
  // What the window shows: the picture at the third flake's place, nothing round it.
  frame();
  const auto& third = snow->mover()->particles()[2];
  EXPECT_EQ(shown(third.x + 3, third.y + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(third.x + 8, third.y + 3), 0x000000u);
}

TEST_F(VNWeatherEffectTest, StoppingAndShowingAgainGoesOnWhereTheParticlesWere) {
  qelSRand(7);
  VNWeatherEffect* snow = make("snow");
  snow->show(true);
  frames(5);
  expectPlaces(snow, kSnow[2].places, "frame 5");
  snow->show(false);
  EXPECT_FALSE(snow->isRunning());
  for (VNLayer* l : snow->layers()) EXPECT_FALSE(l->isShown());
  frames(7);
  expectPlaces(snow, kSnow[2].places, "stopped");
  snow->show(true);
  for (VNLayer* l : snow->layers()) EXPECT_TRUE(l->isShown());
  frames(5);
  expectPlaces(snow, kSnow[3].places, "five frames after showing again");
}

TEST_F(VNWeatherEffectTest, LeavesWithoutRoundStopWhereTheyLeftAndTheMoverRunsOn) {
  // The seed 11: phases 74 and 309; mostly sideways, from one screen to the right, swinging 20 px.
  qelSRand(11);
  VNWeatherEffect* wind = make("wind");
  for (VNLayer* l : wind->layers()) {
    EXPECT_EQ(l->blendType(), 1);
    EXPECT_EQ(l->opacity(), 60);
  }
  expectPlaces(wind, {{1248, 336}, {811, 223}}, "frame 0");
  wind->show(true);
  const struct {
    int frame;
    std::vector<Place> places;
  } steps[] = {
      {1, {{1184, 372}, {755, 255}}},
      {5, {{908, 440}, {485, 321}}},
      {10, {{563, 525}, {147, 404}}},
      {15, {{219, 608}, {11, 437, true}}},
      {16, {{219, 608, true}, {11, 437, true}}},
      {30, {{219, 608, true}, {11, 437, true}}},
  };
  int at = 0;
  for (const auto& s : steps) {
    frames(s.frame - at);
    at = s.frame;
    expectPlaces(wind, s.places, "frame " + std::to_string(s.frame));
  }
  EXPECT_TRUE(wind->isRunning());
  engine_->scripting()->setGlobalObject("w", wind);
  lua("r = tostring(w.getShow()); w.show(false); r2 = tostring(w.getShow())\n");
  EXPECT_EQ(scriptGlobal(*engine_, "r"), "true");
  EXPECT_EQ(scriptGlobal(*engine_, "r2"), "false");
  engine_->scripting()->setGlobalObject("w", nullptr);
}

TEST_F(VNWeatherEffectTest, ScriptsMakeEffectsByNameOrFromValuesAndAStillOneFallsAPixelASecond) {
  lua("a = engine.createObject('Weather', 'snow', 5, 3)\n"
      "b = engine.createObject('Weather', 2, 'flake', 4, 50, 0, 0, 0, 0, false, 2, 7)\n"
      "b.show(); rb = tostring(b.getShow())\n");
  auto* a = dynamic_cast<VNWeatherEffect*>(engine_->scripting()->getGlobalObject("a"));
  auto* b = dynamic_cast<VNWeatherEffect*>(engine_->scripting()->getGlobalObject("b"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->layers().size(), 5u);
  EXPECT_EQ(a->layers()[0]->level(), 3);
  ASSERT_EQ(b->layers().size(), 2u);
  EXPECT_EQ(b->layers()[1]->level(), 7);
  EXPECT_EQ(b->layers()[1]->blendType(), 4);
  EXPECT_EQ(b->layers()[1]->opacity(), 50);
  EXPECT_EQ(b->mover()->params().dy, 1);  // no velocity: a fall of one pixel a second
  EXPECT_EQ(scriptGlobal(*engine_, "rb"), "true");  // show with no argument shows
  frames(10);
  expectPlaces(b, {{0, 0}, {0, 0}}, "free flight");

  qelSRand(3);
  VNWeatherEffect::Settings still;
  still.num = 1;
  effects_.emplace_back(new VNWeatherEffect(engine_.get(), still, 0));
  VNWeatherEffect* e = effects_.back().get();
  const int y0 = e->mover()->particles()[0].y;
  e->show(true);
  frames(29);  // 986 ms
  EXPECT_EQ(e->mover()->particles()[0].y, y0);
  frames(1);  // 1020 ms
  EXPECT_EQ(e->mover()->particles()[0].y, y0 + 1);
  lua("a = nil; b = nil; collectgarbage()\n");
}

TEST_F(VNWeatherEffectTest, AMissingRowOrPictureIsReportedAndGivesNoneOrBlankParticles) {
  LogCapture log;
  VNWeatherEffect* none = make("fog");
  EXPECT_NE(log.text().find("weather init failed fog"), std::string::npos);
  EXPECT_TRUE(none->layers().empty());
  none->show(true);
  frames(2);
  EXPECT_FALSE(none->isRunning());  // nothing to move: the mover ends at its first step

  VNWeatherEffect* blank = make("fog", 2);
  EXPECT_NE(log.text().find("weather can't load image:"), std::string::npos);
  ASSERT_EQ(blank->layers().size(), 2u);
  int w = 0, h = 0;
  blank->layers()[1]->getSize(&w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
}

// A screen shows some two thousand particles apart at most: a larger count is made at that cap, said
// in the log, and every particle is on the screen's plane in front of the layers behind it.
TEST_F(VNWeatherEffectTest, AParticleCountOverTheCapMakesTheCapAndSaysSo) {
  ColourLayer* behind = layer(800, 600, 0x000080);
  behind->storeLevel(10, 0);
  behind->show();
  struct Case {
    int asked, made;
    bool logged;
  };
  for (const Case& c : {Case{2048, 2048, false}, Case{2049, 2048, true}, Case{10000000, 2048, true}}) {
    SCOPED_TRACE(c.asked);
    LogCapture log;
    VNWeatherEffect* e = make("snow", c.asked);
    EXPECT_EQ(e->layers().size(), size_t(c.made));
    EXPECT_EQ(log.text().find("weather: " + std::to_string(c.asked) + " particles asked for, 2048 made") !=
                  std::string::npos,
              c.logged);
    const auto& listed = display_->plane(display_->currentPlane())->layers();
    ASSERT_EQ(listed.size(), size_t(c.made) + 1);
    EXPECT_EQ(listed.back(), behind);
    // Added one by one, each newcomer goes in front of its equals: the last made is frontmost.
    EXPECT_EQ(listed.front(), e->layers().back());
    frames(1);
    effects_.clear();
  }
}

}  // namespace
