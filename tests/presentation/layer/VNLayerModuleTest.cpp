#include "presentation/layer/VNLayerModule.h"

#include <functional>
#include <vector>

#include "platform/compose/QelPlain.h"
#include "platform/util/QelRandom.h"
#include "presentation/layer/VNLayer.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

// One expected reading: at t ms after the first step the layer reads (a, b), and the module is
// still in its slot or has finished (and left it).
struct Sample {
  int t, a, b;
  bool running = true;
};

class VNLayerModuleTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    open();
    layer_ = new VNLayer(engine_.get(), 10, 20, 16, 8, true, 0, 0, 0);
    layer_->show();
  }
  void TearDown() override {
    engine_->scripting()->setGlobalObject("box", nullptr);
    layer_->release();
    DisplayFixture::TearDown();
  }
  // Moves the virtual clock to t ms after the module's first step and steps the modules once,
  // as a displayed frame does. The first call is that first step.
  void stepAt(int t, bool skip = false) {
    if (t == 0) start_ = engine_->clock();
    const int now = engine_->clock();
    ASSERT_GE(start_ + t, now) << "times go forward";
    if (start_ + t > now) tick(*engine_, start_ + t - now);
    layer_->stepModules(skip);
  }
  // Installs a module and checks the readings at each sample time.
  void expectSamples(int slot, int type, int time, int p1, int p2, int p3, const std::vector<Sample>& samples,
                     const std::function<std::pair<int, int>()>& read, const char* what) {
    layer_->setModule(slot, type, time, p1, p2, p3);
    expectReadings(slot, samples, read, what);
  }
  void expectReadings(int slot, const std::vector<Sample>& samples, const std::function<std::pair<int, int>()>& read,
                      const char* what) {
    ASSERT_NE(layer_->module(slot), nullptr) << what;
    for (const Sample& s : samples) {
      stepAt(s.t);
      const auto [a, b] = read();
      EXPECT_EQ(a, s.a) << what << " at " << s.t;
      EXPECT_EQ(b, s.b) << what << " at " << s.t;
      EXPECT_EQ(layer_->module(slot) != nullptr, s.running) << what << " at " << s.t;
    }
  }
  std::pair<int, int> offset() const {
    int x = 0, y = 0;
    layer_->getOffset(&x, &y);
    return {x, y};
  }
  std::pair<int, int> position() const {
    int x = 0, y = 0;
    layer_->getPosition(&x, &y);
    return {x, y};
  }

  VNLayer* layer_ = nullptr;
  int start_ = 0;
};

TEST_F(VNLayerModuleTest, EveryMoveCurveTakesThePositionThroughItsFormulaAndLandsOnTheTarget) {
  // From (10, 20) to (110, -30) in 1000 ms.
  const struct {
    int type, p3;
    std::vector<Sample> samples;
  } cases[] = {
      {MOVE_NORMAL, 0, {{0, 10, 20}, {250, 35, 8}, {333, 43, 4}, {500, 60, -5}, {777, 87, -18}, {999, 109, -29}, {1000, 110, -30, false}}},
      {MOVE_ACCEL, 0, {{0, 10, 20}, {250, 16, 17}, {333, 21, 15}, {500, 35, 8}, {777, 70, -10}, {999, 109, -29}, {1000, 110, -30, false}}},
      {MOVE_DECEL, 0, {{0, 10, 20}, {250, 53, -1}, {333, 65, -7}, {500, 85, -17}, {777, 105, -27}, {999, 109, -29}, {1000, 110, -30, false}}},
      // Through the target at half the time, then on to twice the way across at the start height.
      {MOVE_PARABOLA, 0, {{0, 10, 20}, {250, 60, -17}, {333, 76, -24}, {500, 110, -30}, {777, 165, -14}, {999, 209, 20}, {1000, 210, 20, false}}},
      {MOVE_PARABOLA, 250, {{0, 10, 20}, {250, 110, -30}, {333, 143, -24}, {500, 210, 20}, {777, 320, 192}, {1000, 410, 420, false}}},
  };
  for (const auto& c : cases) {
    layer_->applyOffset(10, 20);
    expectSamples(VNLayerBase::MODULE_MOVE, c.type, 1000, 110, -30, c.p3, c.samples, [&] { return offset(); },
                  ("move type " + std::to_string(c.type) + " peak " + std::to_string(c.p3)).c_str());
  }
}

TEST_F(VNLayerModuleTest, AMoveEndsAtItsTargetWhenSkippedAndAnEndlessOneHoldsTheTarget) {
  layer_->applyOffset(0, 0);
  layer_->move(MOVE_NORMAL, 1000, 100, 0, 0);
  stepAt(0);
  stepAt(500);
  EXPECT_EQ(offset(), std::make_pair(50, 0));
  stepAt(534, true);
  EXPECT_EQ(offset(), std::make_pair(100, 0));
  EXPECT_EQ(layer_->module(VNLayerBase::MODULE_MOVE), nullptr);

  // Time 0: the target again every frame, whatever else placed the layer.
  layer_->move(MOVE_DECEL, 0, 30, 40, 0);
  stepAt(0);
  layer_->applyOffset(7, 7);
  stepAt(5000, true);
  EXPECT_EQ(offset(), std::make_pair(30, 40));
  EXPECT_NE(layer_->module(VNLayerBase::MODULE_MOVE), nullptr);

  // A parabola without a span jumps across at the start height and ends.
  layer_->move(MOVE_PARABOLA, 0, 50, 90, 0);
  stepAt(0);
  EXPECT_EQ(offset(), std::make_pair(50, 40));
  EXPECT_EQ(layer_->module(VNLayerBase::MODULE_MOVE), nullptr);

  // The stop type and unknown types leave the slot empty.
  for (int type : {int{MOVE_STOP}, -1, 99}) {
    layer_->move(MOVE_NORMAL, 100, 0, 0, 0);
    layer_->move(type, 100, 0, 0, 0);
    EXPECT_EQ(layer_->module(VNLayerBase::MODULE_MOVE), nullptr) << type;
  }
}

TEST_F(VNLayerModuleTest, ActionsShiftThePictureAroundItsPlaceAndPutItBackWhenTheyEnd) {
  layer_->applyOffset(100, 200);
  const struct {
    int type, time, p1, p2;
    bool vertical;
    std::vector<Sample> samples;  // b: the displacement along the moving axis
  } cases[] = {
      // Jumps start downward; the once kinds go up (or left) and are back at half the period.
      {ACTION_JUMP, 0, 30, 400, true,
       {{0, 0, 0}, {50, 0, 21}, {100, 0, 30}, {150, 0, 21}, {200, 0, 0}, {250, 0, -21}, {300, 0, -30}, {400, 0, 0}, {433, 0, 14}}},
      {ACTION_JUMPONCE, 0, 30, 400, true, {{0, 0, 0}, {50, 0, -21}, {100, 0, -30}, {150, 0, -21}, {199, 0, 0}, {200, 0, 0, false}}},
      {ACTION_WAVE, 0, 25, 300, false, {{0, 0, 0}, {40, 0, 18}, {75, 0, 25}, {120, 0, 14}, {150, 0, 0}, {225, 0, -25}, {299, 0, 0}}},
      {ACTION_WAVEONCE, 0, 25, 300, false, {{0, 0, 0}, {40, 0, -18}, {75, 0, -25}, {120, 0, -14}, {150, 0, 0, false}}},
      // Falls from 100 pixels up and lands at 500 ms.
      {ACTION_FALL, 0, 100, 500, true, {{0, 0, -100}, {1, 0, -100}, {137, 0, -73}, {250, 0, -50}, {499, 0, -1}, {500, 0, 0, false}}},
      // A duration ends an endless kind where it stands, and the picture goes back.
      {ACTION_JUMP, 150, 30, 400, true, {{0, 0, 0}, {100, 0, 30}, {150, 0, 0, false}}},
  };
  for (const auto& c : cases) {
    const std::string what = "action type " + std::to_string(c.type);
    layer_->action(c.type, c.time, c.p1, c.p2);
    ASSERT_NE(layer_->module(VNLayerBase::MODULE_ACTION), nullptr) << what;
    for (const Sample& s : c.samples) {
      stepAt(s.t);
      const int along = c.vertical ? layer_->actionOffsetY() : layer_->actionOffsetX();
      const int across = c.vertical ? layer_->actionOffsetX() : layer_->actionOffsetY();
      const bool running = layer_->module(VNLayerBase::MODULE_ACTION) != nullptr;
      EXPECT_EQ(across, 0) << what << " at " << s.t;
      EXPECT_EQ(along, running ? s.b : 0) << what << " at " << s.t;
      EXPECT_EQ(running, s.running) << what << " at " << s.t;
      // The logical place stays; the picture is drawn displaced.
      EXPECT_EQ(offset(), std::make_pair(100, 200)) << what;
      EXPECT_EQ(position(), std::make_pair(100 + layer_->actionOffsetX(), 200 + layer_->actionOffsetY())) << what;
    }
  }
  // The stop type takes the displacement away at once.
  layer_->action(ACTION_JUMP, 0, 30, 400);
  stepAt(0);
  stepAt(100);
  EXPECT_EQ(position(), std::make_pair(100, 230));
  layer_->action(ACTION_STOP, 0, 0, 0);
  EXPECT_EQ(layer_->module(VNLayerBase::MODULE_ACTION), nullptr);
  EXPECT_EQ(position(), std::make_pair(100, 200));
}

TEST_F(VNLayerModuleTest, JitteringKindsDrawFromTheEngineRandVerticalFirstAtTheirInterval) {
  // With the seed 1234 the draws jitter(10) give, in pairs: (-4, -5), (-2, -3), (2, -3), (-1, 2).
  qelSRand(1234);
  layer_->applyOffset(100, 200);
  layer_->action(ACTION_BIBRATE, 300, 10, 100);
  const struct {
    int t, ax, ay;
  } shake[] = {{0, -5, -4}, {50, -5, -4}, {100, -3, -2}, {130, -3, -2}, {200, -3, 2}, {299, -3, 2}};
  for (const auto& s : shake) {
    stepAt(s.t);
    EXPECT_EQ(layer_->actionOffsetX(), s.ax) << s.t;
    EXPECT_EQ(layer_->actionOffsetY(), s.ay) << s.t;
    EXPECT_EQ(position(), std::make_pair(100 + s.ax, 200 + s.ay)) << s.t;
  }
  stepAt(300);
  EXPECT_EQ(position(), std::make_pair(100, 200));
  EXPECT_EQ(layer_->module(VNLayerBase::MODULE_ACTION), nullptr);

  // The zoom's draws: jitter(20) pairs (-8, -10), (-3, -5), (4, -6), vertical first; an interval of 0
  // draws every frame, and the end restores the start zoom.
  qelSRand(1234);
  layer_->applyZoom(100, 90);
  expectSamples(VNLayerBase::MODULE_ZOOM, ZOOM_BIBRATE, 100, 20, 0, 0,
                {{0, 90, 82}, {33, 95, 87}, {66, 94, 94}, {100, 100, 90, false}},
                [&] { return std::make_pair(layer_->zoomX(), layer_->zoomY()); }, "zoom bibrate");
}

TEST_F(VNLayerModuleTest, RotationsTurnFromTheStartAngleAndTheSwingsSetTheirPivot) {
  auto angle = [&] { return std::make_pair(layer_->angle(), 0); };
  const struct {
    int type, time, p1, p2, a0;
    std::vector<Sample> samples;
    int originY;  // the pivot after install; the x is the centre for every swinging kind
  } cases[] = {
      // 90 degrees a second, forever; the remainder keeps the sign of a backward turn.
      {ROTATE_NORMAL, 0, 90, 0, 350, {{0, 350, 0}, {100, 359, 0}, {111, 359, 0}, {1000, 80, 0}, {4000, 350, 0}, {4001, 350, 0}}, 0},
      {ROTATE_NORMAL, 0, -90, 0, 0, {{0, 0, 0}, {100, -9, 0}, {1000, -90, 0}, {4000, 0, 0}, {5000, -90, 0}}, 0},
      {ROTATE_BIBRATE, 0, 20, 180, 10, {{0, 10, 0}, {100, 16, 0}, {250, 24, 0}, {500, 30, 0}, {1000, 10, 0}, {1250, -4, 0}, {1700, -6, 0}}, AFFINEOFFSET_CENTER},
      {ROTATE_TUMBLE, 0, 20, 180, 10, {{0, 10, 0}, {500, 30, 0}, {1250, -4, 0}}, AFFINEOFFSET_BOTTOM},
      {ROTATE_PENDULUM, 0, 20, 180, 10, {{0, 10, 0}, {500, 30, 0}, {1250, -4, 0}}, AFFINEOFFSET_TOP},
      {ROTATE_FALLDOWN, 2000, 90, 0, 30, {{0, 30, 0}, {500, 35, 0}, {1000, 52, 0}, {1414, 74, 0}, {2000, 120, 0, false}}, AFFINEOFFSET_BOTTOM},
      // Squared times past the int range: 2500 × 360 × 2500 / 3000².
      {ROTATE_FALLDOWN, 3000, 360, 0, 0, {{0, 0, 0}, {2500, 250, 0}, {3000, 0, 0, false}}, AFFINEOFFSET_BOTTOM},
      {ROTATE_FALLDOWN, 0, 400, 0, 30, {{0, 70, 0, false}}, AFFINEOFFSET_BOTTOM},
      {ROTATE_TO, 1000, -60, 0, 30, {{0, 30, 0}, {1, 30, 0}, {250, 8, 0}, {500, -15, 0}, {999, -59, 0}, {1000, -60, 0, false}}, 0},
      {ROTATE_TO, 0, 45, 0, 30, {{0, 45, 0, false}}, 0},
  };
  for (const auto& c : cases) {
    layer_->applyRotate(c.a0);
    layer_->setAffineOffset(0, 0);
    expectSamples(VNLayerBase::MODULE_ROTATE, c.type, c.time, c.p1, c.p2, 0, c.samples, angle,
                  ("rotate type " + std::to_string(c.type)).c_str());
    // The pivot stays after the module.
    EXPECT_EQ(layer_->originX(), c.originY ? AFFINEOFFSET_CENTER : 0) << c.type;
    EXPECT_EQ(layer_->originY(), c.originY) << c.type;
  }
}

TEST_F(VNLayerModuleTest, ZoomsFollowTheirCurvesFromTheStartZoom) {
  auto zoom = [&] { return std::make_pair(layer_->zoomX(), layer_->zoomY()); };
  const struct {
    int type, time, p1, zx0, zy0;
    std::vector<Sample> samples;
  } cases[] = {
      // In speeds up toward the end; out slows down.
      {ZOOM_NORMAL, 1000, 200, 100, 70, {{0, 100, 100}, {100, 101, 101}, {300, 109, 109}, {500, 125, 125}, {900, 181, 181}, {1000, 200, 200, false}}},
      {ZOOM_NORMAL, 1000, 50, 100, 70, {{0, 100, 100}, {100, 91, 91}, {300, 75, 75}, {500, 63, 63}, {900, 51, 51}, {1000, 50, 50, false}}},
      {ZOOM_NORMAL, 0, 30, 100, 70, {{0, 30, 30, false}}},
      // A card turning: zero and mirrored at the quarter turns.
      {ZOOM_VROTATE, 0, 90, 120, 70, {{0, 120, 70}, {500, 84, 70}, {1000, 0, 70}, {1500, -84, 70}, {2000, -120, 70}, {3000, 0, 70}, {4000, 120, 70}}},
      {ZOOM_HROTATE, 0, 90, 70, 120, {{0, 70, 120}, {500, 70, 84}, {1000, 70, 0}, {2000, 70, -120}, {4000, 70, 120}}},
      // A heartbeat swells to the peak at half the time and is back at the end.
      {ZOOM_HEARTBEAT, 600, 120, 100, 100, {{0, 100, 100}, {100, 110, 110}, {150, 114, 114}, {300, 120, 120}, {450, 114, 114}, {600, 100, 100, false}}},
      {ZOOM_HEARTBEAT, 0, 120, 100, 80, {{0, 100, 80, false}}},
  };
  for (const auto& c : cases) {
    layer_->applyZoom(c.zx0, c.zy0);
    expectSamples(VNLayerBase::MODULE_ZOOM, c.type, c.time, c.p1, 0, 0, c.samples, zoom,
                  ("zoom type " + std::to_string(c.type)).c_str());
  }
}

TEST_F(VNLayerModuleTest, BlinkFadeAndFadeToDriveVisibilityAndOpacity) {
  auto shownAndOpacity = [&] { return std::make_pair(layer_->isShown() ? 1 : 0, layer_->opacity()); };
  // 250 ms on, 250 ms off, for two seconds; shown at the end.
  expectSamples(VNLayerBase::MODULE_MODE, MODE_BLINK, 2000, 250, 250, 0,
                {{0, 1, 100}, {249, 1, 100}, {250, 0, 100}, {499, 0, 100}, {500, 1, 100}, {1800, 0, 100}, {2000, 1, 100, false}},
                shownAndOpacity, "blink");
  // From 80: nothing at once, 80 at 500 ms, down to nothing at 1500 ms, where it ends.
  layer_->applyOpacity(80);
  layer_->mode(MODE_FADE, 0, 500, 1000);
  EXPECT_EQ(layer_->opacity(), 0);
  expectReadings(VNLayerBase::MODULE_MODE,
                {{0, 1, 0}, {250, 1, 40}, {499, 1, 79}, {500, 1, 80}, {1000, 1, 40}, {1250, 1, 20}, {1500, 1, 0, false}},
                shownAndOpacity, "fade");
  // Without a fade-in the opacity is not cleared first, and without a fade-out it stays.
  layer_->applyOpacity(60);
  expectSamples(VNLayerBase::MODULE_MODE, MODE_FADE, 0, 0, 0, 0, {{0, 1, 60, false}}, shownAndOpacity, "fade of nothing");
  layer_->applyOpacity(80);
  expectSamples(VNLayerBase::MODULE_MODE, MODE_FADETO, 600, 20, 0, 0,
                {{0, 1, 80}, {1, 1, 80}, {100, 1, 70}, {599, 1, 21}, {600, 1, 20, false}}, shownAndOpacity, "fade to");
  // An endless fade-to holds its target.
  expectSamples(VNLayerBase::MODULE_MODE, MODE_FADETO, 0, 45, 0, 0, {{0, 1, 45}, {1000, 1, 45}}, shownAndOpacity, "fade to, endless");
}

TEST_F(VNLayerModuleTest, TheBlurEffectStepsThroughTheKernelTypes) {
  auto blur = [&] { return std::make_pair(layer_->blurType(), layer_->image()->hasKernel() ? 1 : 0); };
  expectSamples(VNLayerBase::MODULE_EFFECT, LAYER_EFFECT_BLUR, 600, 6, 0, 0,
                {{0, 0, 0}, {99, 0, 0}, {100, 1, 1}, {250, 2, 1}, {599, 5, 1}, {600, 6, 1, false}}, blur, "blur");
  expectSamples(VNLayerBase::MODULE_EFFECT, LAYER_EFFECT_BLUR, 1000, 7, 0, 0, {{0, 6, 1}, {100, 6, 1}, {1000, 7, 0, false}}, blur,
                "blur to none");
  expectSamples(VNLayerBase::MODULE_EFFECT, LAYER_EFFECT_BLUR, 0, 0, 0, 0, {{0, 0, 0, false}}, blur, "blur off at once");
  layer_->effect(1, 100, 6, 0);  // only type 0 is an effect
  EXPECT_EQ(layer_->module(VNLayerBase::MODULE_EFFECT), nullptr);
}

TEST_F(VNLayerModuleTest, ZeroPeriodsStandStillInsteadOfDividingByZero) {
  layer_->applyOffset(100, 200);
  for (int type : {ACTION_JUMP, ACTION_JUMPONCE, ACTION_WAVE, ACTION_WAVEONCE, ACTION_FALL}) {
    layer_->action(type, 500, 40, 0);
    stepAt(0);
    EXPECT_EQ(position(), std::make_pair(100, 200)) << type;
    const bool once = type == ACTION_JUMPONCE || type == ACTION_WAVEONCE || type == ACTION_FALL;
    EXPECT_EQ(layer_->module(VNLayerBase::MODULE_ACTION) == nullptr, once) << type;
    layer_->action(ACTION_STOP, 0, 0, 0);
  }
  layer_->hide();
  layer_->mode(MODE_BLINK, 0, 0, 0);
  stepAt(0);
  EXPECT_TRUE(layer_->isShown());
  EXPECT_EQ(layer_->module(VNLayerBase::MODULE_MODE), nullptr);
}

// ---- through scripts and the layer's thread ----------------------------------------------------

class VNLayerModuleScriptTest : public VNLayerModuleTest {
 protected:
  void SetUp() override {
    VNLayerModuleTest::SetUp();
    engine_->scripting()->setGlobalObject("box", layer_);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tick(*engine_, 34);
  }
};

TEST_F(VNLayerModuleScriptTest, TheModuleConstantsAreScriptGlobals) {
  lua("r = table.concat({MOVE_NORMAL, MOVE_ACCEL, MOVE_DECEL, MOVE_PARABOLA, MOVE_STOP,"
      " ACTION_BIBRATE, ACTION_JUMP, ACTION_JUMPONCE, ACTION_WAVE, ACTION_WAVEONCE, ACTION_FALL, ACTION_STOP,"
      " ROTATE_NORMAL, ROTATE_BIBRATE, ROTATE_TUMBLE, ROTATE_PENDULUM, ROTATE_FALLDOWN, ROTATE_TO, ROTATE_STOP,"
      " ZOOM_NORMAL, ZOOM_VROTATE, ZOOM_HROTATE, ZOOM_HEARTBEAT, ZOOM_BIBRATE, ZOOM_STOP,"
      " MODE_BLINK, MODE_FADE, MODE_FADETO, MODE_STOP}, ',')\n");
  EXPECT_EQ(scriptGlobal(*engine_, "r"), "0,1,2,3,4,0,1,2,3,4,5,6,0,1,2,3,4,5,6,0,1,2,3,4,5,0,1,2,3");
}

TEST_F(VNLayerModuleScriptTest, AWaitLastsUntilTheModulesEndAndTheTimedSettersAnimate) {
  // Every frame is 34 ms, so the clock since the first step is 34 × frames.
  lua("box.setOffset(10, 20, 0)\n"
      "box.setOffset(110, 20, 340); box.setOpacity(50, 170); box.setRotate(90, 340); box.setZoom(200, 340)\n"
      "box.setBlur(3, 340); box.wait(); done = 'yes'\n");
  frames(5);  // 170 ms
  EXPECT_EQ(offset(), std::make_pair(60, 20));
  EXPECT_EQ(layer_->opacity(), 50);
  EXPECT_EQ(layer_->angle(), 45);
  EXPECT_EQ(layer_->zoomX(), 125);
  EXPECT_EQ(layer_->blurType(), 1);
  EXPECT_EQ(scriptGlobal(*engine_, "done"), "nil");
  frames(5);  // 340 ms: every module has ended
  EXPECT_EQ(offset(), std::make_pair(110, 20));
  EXPECT_EQ(layer_->angle(), 90);
  EXPECT_EQ(layer_->zoomY(), 200);
  EXPECT_EQ(layer_->blurType(), 3);
  EXPECT_EQ(scriptGlobal(*engine_, "done"), "nil");  // the thread ends one frame later
  frames(1);
  EXPECT_EQ(scriptGlobal(*engine_, "done"), "yes");
  EXPECT_FALSE(layer_->modulesRunning());
}

TEST_F(VNLayerModuleScriptTest, AReplacedOrEndedModuleWakesTheWaitersOfTheLayer) {
  // A second thread replaces the move: the waiter wakes when the new one ends, at its target.
  lua("box.move(MOVE_NORMAL, 3400, 500, 20); fork(function() box.wait(); woke = box.getX() end)\n");
  frames(2);
  lua("box.move(MOVE_NORMAL, 340, 0, 0)\n");
  frames(10);  // the new move takes its first step at the next frame, so it has not ended yet
  EXPECT_EQ(scriptGlobal(*engine_, "woke"), "nil");
  frames(3);
  EXPECT_EQ(scriptGlobal(*engine_, "woke"), "0");

  // Ending the modules, by stop or by a timed setter of time 0, wakes them within a frame.
  const struct {
    const char *begin, *end;
  } endings[] = {
      {"box.move(MOVE_NORMAL, 0, 50, 50)", "box.stop()"},
      {"box.move(MOVE_NORMAL, 0, 50, 50)", "box.setOffset(5, 5, 0)"},
      {"box.move(MOVE_NORMAL, 0, 50, 50)", "box.move()"},
      {"box.rotate(ROTATE_NORMAL, 0, 90, 0)", "box.rotate(ROTATE_STOP, 0, 0, 0)"},
  };
  for (const auto& e : endings) {
    lua(std::string("woke = nil; ") + e.begin + "; fork(function() box.wait(); woke = 'yes' end)\n");
    frames(3);
    EXPECT_EQ(scriptGlobal(*engine_, "woke"), "nil") << e.end;
    lua(std::string(e.end) + "\n");
    frames(3);
    EXPECT_EQ(scriptGlobal(*engine_, "woke"), "yes") << e.end;
  }

  // An action that hides when done hides the layer, which wakes the waiter too.
  lua("woke = nil; box.show(true); box.action(ACTION_JUMPONCE, 0, 30, 136, true); fork(function() box.wait(); woke = 'hidden' end)\n");
  frames(4);
  EXPECT_EQ(scriptGlobal(*engine_, "woke"), "hidden");
  EXPECT_FALSE(layer_->isShown());
}

}  // namespace
