// Weather on the stage: made by setWeather, started by the next change, kept on the screen across
// a swap and its transition, stopped at once by stopAllWeather and dropped by the next change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/layer/VNLayer.h"
#include "presentation/transition/VNTransition.h"
#include "presentation/widget/VNWeatherEffect.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

constexpr uint32_t kDay = 0xC03020;
constexpr uint32_t kEvening = 0x2040C0;
constexpr uint32_t kFlake = 0xFFFFFF;

class WeatherStage : public VNEnvironment {
 public:
  using VNEnvironment::VNEnvironment;
  const std::vector<EnvWeatherEntry>& weather() const { return weather_; }
};

// A slow snowfall that comes round (wraps) and a gust that leaves the screen for good.
constexpr const char* kWeatherRows =
    "create table WeatherInit (name TEXT, pattern INTEGER, file TEXT, type INTEGER, opacity INTEGER, dx INTEGER,"
    " dy INTEGER, mwidth INTEGER, mspeed INTEGER, round BOOLEAN, num INTEGER, PRIMARY KEY (name));"
    "insert into WeatherInit values ('snow', 0, 'flake', 0, 100, 0, 900, 10, 90, 1, 30);"
    "insert into WeatherInit values ('gust', 0, 'flake', 0, 100, 0, 900, 10, 90, 0, 30);";

class EnvironmentWeatherTest : public EnvironmentFixture {
 protected:
  WeatherStage* build() {
    writePicture("bg_school_d", 800, 600, kDay);
    writePicture("bg_school_e", 800, 600, kEvening);
    // 16 x 16: larger than the grid's step, so a flake on the screen is always met.
    writePicture("flake", 16, 16, kFlake);
    env_ = makeEnvironment<WeatherStage>(kWeatherRows);
    EXPECT_TRUE(env_->setStageByName("school"));
    env_->change(&caller_, false, true, true);
    env_->update(&caller_, EFFECT_NONE, 0, 0, nullptr);
    frames(1);
    return env_;
  }
  static constexpr int kPoints = 62 * 46;
  int shownCount(uint32_t colour) const {
    int n = 0;
    for (int y = 6; y < 600; y += 13)
      for (int x = 6; x < 800; x += 13) n += shown(x, y) == colour;
    return n;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tick(*engine_, 34);
  }
  void setWeather(std::vector<ScriptArgs::Arg> args, bool skipping = false) {
    StageCaller caller(std::move(args));
    caller.skipping = skipping;
    env_->setWeather(&caller);
  }
  static bool allShown(const VNWeatherEffect* effect) {
    for (VNLayer* layer : effect->layers())
      if (!layer->isShown()) return false;
    return !effect->layers().empty();
  }

  WeatherStage* env_ = nullptr;
  StageCaller caller_;
};

TEST_F(EnvironmentWeatherTest, WeatherStartsAtTheChangeAndOutlivesASwap) {
  WeatherStage* env = build();
  setWeather({ScriptArgs::s("snow")});
  ASSERT_EQ(env->weather().size(), 1u);
  VNWeatherEffect* snow = env->weather()[0].effect;
  EXPECT_EQ(snow->layers().size(), 30u);
  EXPECT_EQ(snow->layers()[0]->level(), env->weatherDepth());
  EXPECT_FALSE(snow->isRunning());  // shown by the next change, not before
  frames(3);
  EXPECT_EQ(shownCount(kFlake), 0);

  env->change(&caller_, false, true, true);
  EXPECT_TRUE(snow->isRunning());
  EXPECT_TRUE(env->stageChanged());
  env->update(&caller_, EFFECT_NONE, 0, 0, nullptr);
  frames(20);
  EXPECT_GT(shownCount(kFlake), 0);

  // A second weather comes in through a fade after a swap: the first falls on through it and after
  // it, on the new plane, without starting again.
  env->swap(&caller_);
  EXPECT_TRUE(allShown(snow));
  setWeather({ScriptArgs::s("gust"), ScriptArgs::i(5)});
  env->change(&caller_, false, true, true);
  ASSERT_EQ(env->weather().size(), 2u);
  EXPECT_EQ(env->weather()[1].effect->layers().size(), 5u);
  env->update(&caller_, EFFECT_FADE, 340, 0, nullptr);
  EXPECT_TRUE(display_->transition().running());
  frames(11);
  EXPECT_FALSE(display_->transition().running());
  EXPECT_TRUE(allShown(snow));
  EXPECT_TRUE(snow->isRunning());
  frames(5);
  EXPECT_GT(shownCount(kFlake), 0);
  EXPECT_GT(shownCount(kDay), 0);
}

// A time change stops the weather at once; the next change drops it and marks the stage changed.
TEST_F(EnvironmentWeatherTest, StoppedWeatherGoesAtOnceAndIsDroppedByTheChange) {
  WeatherStage* env = build();
  setWeather({ScriptArgs::s("snow")});
  env->change(&caller_, false, true, true);
  env->update(&caller_, EFFECT_NONE, 0, 0, nullptr);
  frames(20);
  ASSERT_GT(shownCount(kFlake), 0);
  VNWeatherEffect* snow = env->weather()[0].effect;
  EXPECT_TRUE(env->setTime("evening"));
  EXPECT_EQ(env->weather()[0].state, 1);
  EXPECT_FALSE(snow->isRunning());
  frames(1);
  EXPECT_EQ(shownCount(kFlake), 0);
  env->change(&caller_, false, true, true);
  EXPECT_TRUE(env->weather().empty());
  EXPECT_TRUE(env->stageChanged());
  env->update(&caller_, EFFECT_NONE, 0, 0, nullptr);
  frames(1);
  EXPECT_EQ(shownCount(kEvening), kPoints);
}

// Explicit values (an int first) with their level defaulting to the weather depth; a name; nothing
// (which stops the weather). While skipping only particles that come round are kept.
TEST_F(EnvironmentWeatherTest, ArgumentsAndSkipping) {
  using A = ScriptArgs;
  const A::Arg i0 = A::i(0);
  const struct {
    std::vector<A::Arg> args;
    bool skipping;
    size_t entries;  // after the call
    int level;       // of the new effect's first particle, -1 for the weather depth
    size_t particles;
  } cases[] = {
      {{i0, A::s("flake"), i0, A::i(100), i0, A::i(500), i0, i0, A::b(true), A::i(4)}, false, 1, -1, 4},
      {{i0, A::s("flake"), i0, A::i(100), i0, A::i(500), i0, i0, A::b(true), A::i(4), A::i(77)}, false, 1, 77, 4},
      {{i0, A::s("flake"), i0, A::i(100), i0, A::i(500), i0, i0, A::b(false), A::i(4)}, false, 1, -1, 4},
      {{i0, A::s("flake"), i0, A::i(100), i0, A::i(500), i0, i0, A::b(false), A::i(4)}, true, 0, 0, 0},
      {{i0, A::s("flake"), i0, A::i(100), i0, A::i(500), i0, i0, A::b(true), A::i(4)}, true, 1, -1, 4},
      {{A::s("snow"), A::i(2), A::i(60)}, false, 1, 60, 2},
      {{A::s("gust")}, true, 0, 0, 0},
      {{A::s("snow")}, true, 1, -1, 30},
  };
  WeatherStage* env = build();
  int n = 0;
  for (const auto& c : cases) {
    setWeather(c.args, c.skipping);
    ASSERT_EQ(env->weather().size(), c.entries) << n;
    if (c.entries) {
      const VNWeatherEffect* effect = env->weather().back().effect;
      EXPECT_EQ(effect->layers().size(), c.particles) << n;
      EXPECT_EQ(effect->layers()[0]->level(), c.level < 0 ? env->weatherDepth() : c.level) << n;
    }
    // Nothing (a bool is no weather) stops it; the change drops it.
    setWeather({A::b(true)});
    if (c.entries) {
      EXPECT_EQ(env->weather().back().state, 1) << n;
    }
    env->change(&caller_, false, true, true);
    EXPECT_TRUE(env->weather().empty()) << n;
    ++n;
  }
}

}  // namespace
