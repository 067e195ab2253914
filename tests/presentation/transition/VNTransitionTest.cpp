#include "presentation/transition/VNTransition.h"

#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/util/QelRandom.h"
#include "presentation/layer/LayerImage.h"
#include "tests/common/LogCapture.h"
#include "tests/platform/codec/CodecTestFiles.h"
#include "tests/presentation/transition/TransitionFixture.h"

namespace {

using VNTransitionTest = TransitionFixture;

TEST_F(VNTransitionTest, StepCountsAndCorrectedParametersFollowEachTypesRow) {
  struct Case {
    int type;
    std::vector<int> params;
    int steps;
    std::vector<int> corrected;
    bool exchange;
  };
  const int W = 800, H = 600;
  const Case cases[] = {
      {EFFECT_FADE, {}, 128, {}, true},
      {EFFECT_FADEMAP, {8}, 160, {8, 0}, true},  // (8 + 254) / 8 + 128, map 0
      {EFFECT_FADEMAP_BRIGHTS, {}, 192, {4, 0}, true},
      {EFFECT_FADEMAP_BRIGHTD, {0, 1}, 255 + 128, {1, 1}, true},
      {EFFECT_FADE_TILE, {20}, 16, {16}, false},  // 65 / 80 < 1
      {EFFECT_FADE_TILE, {-3}, 16, {1}, false},
      {EFFECT_WIPE_TILE_TTOB, {}, (H + 3) / 4 + 15, {}, false},
      {EFFECT_WIPE_TILE_LTOR, {2}, (W + 7) / 8 + 15, {2}, false},
      {EFFECT_WIPE_TTOB, {1}, (H + 15) / 16 + 15, {16}, true},
      {EFFECT_WIPE_RTOL, {10}, W / 10 + 9, {10}, true},
      {EFFECT_BLIND_LTOR, {}, 16, {}, true},
      {EFFECT_BLIND_TTOB, {40}, 40, {40}, true},
      {EFFECT_FADE_CIRCLE, {}, 23, {}, false},               // f = 16: trunc(22.63 + 1)
      {EFFECT_FADE_CIRCLE, {100}, 47, {65}, false},          // f = 33: trunc(46.67 + 1)
      {EFFECT_WIPE_CIRCLE_TTOB, {1}, 22 + 20, {31}, false},  // trunc(22.63 + 600 / 31 rounded up)
      {EFFECT_WIPE_CIRCLE_LTOR, {}, 22 + 26, {}, false},
      {EFFECT_FADE_DIA, {30}, 31, {30}, false},
      {EFFECT_WIPE_DIA_BTOT, {}, (H + 30) / 31 + 30, {}, false},
      {EFFECT_FADE_SQUARE, {}, 16, {}, false},
      {EFFECT_WIPE_SQUARE_RTOL, {100}, (W + 100) / 101 + 51, {100}, false},
      {EFFECT_SLANT_SQUARE_LB, {}, (H + 30) / 31 + (W + 30) / 31 + 16, {}, false},
      {EFFECT_WIPE_LINE_TB, {}, 300, {}, false},
      {EFFECT_WIPE_LINE_LR, {}, 400, {}, false},
      {EFFECT_CIRCLE_ENLARGE, {}, 500, {}, false},
      {EFFECT_SQUARE_ENLARGE, {}, 400, {}, false},
      {EFFECT_SQUARE_ENLARGEA, {}, 300, {}, false},
      {EFFECT_SCROLL_DOWN, {}, H, {}, true},
      {EFFECT_SLIDE_TOLEFT, {}, W, {}, true},
      {EFFECT_SLIDE_FROMLEFT, {}, W, {}, true},  // draws the old picture in place too
      {EFFECT_SLIDE_FROMBOTTOM, {}, H, {}, true},
      {EFFECT_TURN_SQUARE, {}, 100, {}, false},
      {EFFECT_TURN_SQUARE, {99}, 1024, {32}, false},
      {EFFECT_COMPOSITION_V, {}, 300, {}, true},
      {EFFECT_RANDOM_LINEV, {}, W, {}, false},
      {EFFECT_RANDOM_LINEH, {}, H, {}, true},
      {EFFECT_CROSSDIV_TURN, {}, 400, {}, false},
      {EFFECT_CROSSDIV_CIRCLE, {}, 90, {}, false},
      {EFFECT_FADE_COLOR, {}, 128, {0xFFFFFF}, true},
      {EFFECT_FADE_COLOR, {0x123456}, 128, {0x123456}, true},
      {EFFECT_QUAKE, {}, 33, {33}, false},
      {EFFECT_QUAKE, {0}, 0, {0}, false},
      {EFFECT_QUAKE, {-5}, 0, {-5}, false},
      // No row.
      {2, {}, 0, {}, false},
      {59, {3}, 0, {3}, false},
      {299, {}, 0, {}, false},
      {302, {}, 0, {}, false},
      {-1, {}, 0, {}, false},
      // Script values near the int limits saturate instead of overflowing.
      {EFFECT_WIPE_TTOB, {INT_MAX}, INT_MAX, {INT_MAX}, true},
      {EFFECT_WIPE_TILE_TTOB, {INT_MAX}, (H + 63) / 64 + 15, {16}, false},
      {EFFECT_SLANT_SQUARE_RT, {INT_MAX}, 1 + 1 + (INT_MAX >> 1) + 1, {INT_MAX}, false},
      {EFFECT_FADEMAP, {INT_MAX, 3}, 129, {INT_MAX, 3}, true},
  };
  for (const Case& c : cases) {
    std::vector<int> p = c.params;
    const TransitionSetup s = vnTransitionSetup(c.type, p, W, H);
    EXPECT_EQ(s.stepCount, c.steps) << "type " << c.type;
    EXPECT_EQ(p, c.corrected) << "type " << c.type;
    EXPECT_EQ(s.exchange, c.exchange) << "type " << c.type;
  }
}

TEST_F(VNTransitionTest, TheStepIsStepCountTimesTheClockOverTheDurationFromTheFirstFrame) {
  openOldThenNew();
  // No duration: 1000 ms in 128 steps. Time before the first frame does not count.
  step(20);
  display_->effect(EFFECT_FADE, 0, {});
  EXPECT_EQ(display_->transition().duration(), 1000);
  EXPECT_EQ(display_->transition().stepCount(), 128);
  frame();
  EXPECT_EQ(display_->transition().lastDrawnStep(), 0);
  EXPECT_EQ(shown(3, 4), oldAt(3, 4));  // step 0 draws nothing
  step(500);
  EXPECT_EQ(display_->transition().lastDrawnStep(), 64);
  // Ticks of 1 ms lose nothing: the clock keeps every millisecond, also between frames, so the
  // last frame of these 499 (at most 33 ms before their end) draws step 123 or later.
  for (int i = 0; i < 499; ++i) step(1);
  EXPECT_TRUE(display_->transition().running());
  EXPECT_GE(display_->transition().lastDrawnStep(), 123);
  step(34);
  EXPECT_FALSE(display_->transition().running());
  EXPECT_TRUE(allNew());
}

// The presented picture at a chosen step, pixel by pixel, for the drawing families.
TEST_F(VNTransitionTest, EachFamilyPresentsItsExactPictureAtAChosenStep) {
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  struct Case {
    const char* name;
    int type;
    std::vector<int> params;
    int ms;          // chosen with stepCount so that the 34 ms after the first frame give step n
    int n;
    std::vector<Probe> probes;  // W = 800, H = 600
  };
  const Case cases[] = {
      {"wipe top to bottom",
       EFFECT_WIPE_TTOB,
       {16},
       530,  // 53 steps
       3,
       {{5, 2, newAt(5, 2)}, {5, 3, oldAt(5, 3)}, {5, 17, newAt(5, 17)}, {5, 18, oldAt(5, 18)},
        {5, 32, newAt(5, 32)}, {5, 33, oldAt(5, 33)}, {5, 48, oldAt(5, 48)}, {5, 599, oldAt(5, 599)}}},
      {"wipe right to left",
       EFFECT_WIPE_RTOL,
       {},
       650,  // 50 + 15 steps
       3,
       {{797, 5, newAt(797, 5)}, {796, 5, oldAt(796, 5)}, {782, 5, newAt(782, 5)}, {781, 5, oldAt(781, 5)},
        {767, 5, newAt(767, 5)}, {766, 5, oldAt(766, 5)}, {0, 5, oldAt(0, 5)}}},
      {"wipe bottom to top with a partial last strip",
       EFFECT_WIPE_BTOT,
       {256},
       2580,  // 3 + 255 steps: 34 ms of 2580 give 3
       3,
       {{0, 599, newAt(0, 599)}, {0, 597, newAt(0, 597)}, {0, 596, oldAt(0, 596)}, {0, 342, newAt(0, 342)},
        {0, 341, oldAt(0, 341)}, {0, 87, newAt(0, 87)}, {0, 86, oldAt(0, 86)}, {0, 0, oldAt(0, 0)}}},
      {"blind bottom to top",
       EFFECT_BLIND_BTOT,
       {16},
       160,
       3,
       {{9, 599, newAt(9, 599)}, {9, 597, newAt(9, 597)}, {9, 596, oldAt(9, 596)}, {9, 583, newAt(9, 583)},
        {9, 580, oldAt(9, 580)}, {9, 5, newAt(9, 5)}, {9, 4, oldAt(9, 4)}, {9, 0, oldAt(9, 0)}}},
      {"blind left to right",
       EFFECT_BLIND_LTOR,
       {},
       160,
       3,
       {{0, 9, newAt(0, 9)}, {2, 9, newAt(2, 9)}, {3, 9, oldAt(3, 9)}, {16, 9, newAt(16, 9)}, {19, 9, oldAt(19, 9)},
        {799, 9, oldAt(799, 9)}}},
      {"scroll up",
       EFFECT_SCROLL_UP,
       {},
       600,
       34,
       {{5, 0, oldAt(5, 34)}, {5, 565, oldAt(5, 599)}, {5, 566, newAt(5, 0)}, {5, 599, newAt(5, 33)}}},
      {"scroll right",
       EFFECT_SCROLL_RIGHT,
       {},
       800,
       34,
       {{34, 5, oldAt(0, 5)}, {799, 5, oldAt(765, 5)}, {0, 5, newAt(766, 5)}, {33, 5, newAt(799, 5)}}},
      {"slide from left",
       EFFECT_SLIDE_FROMLEFT,
       {},
       800,
       34,
       {{0, 7, newAt(766, 7)}, {33, 7, newAt(799, 7)}, {34, 7, oldAt(34, 7)}, {799, 7, oldAt(799, 7)}}},
      {"slide from bottom",
       EFFECT_SLIDE_FROMBOTTOM,
       {},
       600,
       34,
       {{7, 566, newAt(7, 0)}, {7, 599, newAt(7, 33)}, {7, 565, oldAt(7, 565)}, {7, 0, oldAt(7, 0)}}},
      {"slide to right",
       EFFECT_SLIDE_TORIGHT,
       {},
       800,
       34,
       {{34, 7, oldAt(0, 7)}, {799, 7, oldAt(765, 7)}, {33, 7, newAt(33, 7)}, {0, 7, newAt(0, 7)}}},
      {"slide to top",
       EFFECT_SLIDE_TOTOP,
       {},
       600,
       34,
       {{7, 0, oldAt(7, 34)}, {7, 565, oldAt(7, 599)}, {7, 566, newAt(7, 566)}, {7, 599, newAt(7, 599)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openOldThenNew();
    begin(c.type, c.ms, c.params);
    step(34);
    ASSERT_EQ(display_->transition().lastDrawnStep(), c.n);
    for (const Probe& p : c.probes) EXPECT_EQ(shown(p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
    // Every step presents the whole window.
    EXPECT_EQ(present(presents() - 1), (QelRect{0, 0, W, H}));
    TearDown();
    SetUp();
  }
}

// What the compositor makes of one opaque colour over another at a Plain opacity (0..255).
uint32_t composed(uint32_t front, int opacity, uint32_t back) {
  QelPixmap* target = qelPixmapCreate(1, 1, QEL_FORMAT_XRGB32);
  QelObject* f = qelPlainCreate(1, 1, QEL_FORMAT_XRGB32, QEL_FORMAT_8);
  QelObject* b = qelPlainCreate(1, 1, QEL_FORMAT_XRGB32, QEL_FORMAT_8);
  qelPixmapFill(qelPlainOps(f)->getColour(f), front);
  qelPixmapFill(qelPlainOps(b)->getColour(b), back);
  qelPlainOps(f)->setFlags(f, QEL_PLAIN_IGNORE_ALPHA);
  qelPlainOps(b)->setFlags(b, QEL_PLAIN_IGNORE_ALPHA);
  qelPlainOps(f)->setOpacity(f, opacity);
  qelPlainOps(b)->setOpacity(b, 255);
  QelCompositor* comp = qelCompositorCreate(target);
  QelObject* layers[2] = {f, b};
  qelCompositorSetLayers(comp, layers, 2);
  qelCompositorDraw(comp);
  const uint32_t v = target->ops->getPixel(target, 0, 0) & 0xFFFFFF;
  qelCompositorSetTarget(comp, nullptr);
  qelCompositorDestroy(comp);
  f->ops->destroy(f);
  b->ops->destroy(b);
  qelPixmapDestroy(target);
  return v;
}

TEST_F(VNTransitionTest, FadesComposeTheTwoPlanesAtTheStepsOpacity) {
  openOldThenNew();
  begin(EFFECT_FADE, 1280, {});  // 128 steps, 10 ms each
  step(34);
  ASSERT_EQ(display_->transition().lastDrawnStep(), 3);
  for (int x : {0, 100, 799}) EXPECT_EQ(shown(x, 300), composed(newAt(x, 300), 3 * 255 / 128, oldAt(x, 300)));
  for (int i = 0; i < 18; ++i) step(34);  // 646 ms: step 64
  ASSERT_EQ(display_->transition().lastDrawnStep(), 64);
  EXPECT_EQ(shown(9, 9), composed(newAt(9, 9), 127, oldAt(9, 9)));
  EXPECT_NE(shown(9, 9), newAt(9, 9));
  EXPECT_NE(shown(9, 9), oldAt(9, 9));

  // Through a colour: the old picture to the colour over the first half, then to the new one.
  TearDown();
  SetUp();
  openOldThenNew();
  begin(EFFECT_FADE_COLOR, 1280, {0x000000});
  step(34);
  EXPECT_EQ(shown(4, 4), composed(0, 3 * 255 / 64, oldAt(4, 4)));
  for (int i = 0; i < 18; ++i) step(34);  // step 64: all colour
  ASSERT_EQ(display_->transition().lastDrawnStep(), 64);
  EXPECT_EQ(shown(4, 4), 0u);
  EXPECT_EQ(shown(700, 500), 0u);
  for (int i = 0; i < 10; ++i) step(34);  // 986 ms: step 98
  ASSERT_EQ(display_->transition().lastDrawnStep(), 98);
  EXPECT_EQ(shown(4, 4), composed(newAt(4, 4), 34 * 255 / 64, 0));
  for (int i = 0; i < 10; ++i) step(34);
  EXPECT_FALSE(display_->transition().running());
  EXPECT_TRUE(allNew());
}

// The brightness map of the new picture: its dark half appears first, the bright half still shows
// the old picture exactly.
TEST_F(VNTransitionTest, ABrightnessFadeMapRevealsDarkPartsFirst) {
  open();
  W = display_->width();
  H = display_->height();
  ColourLayer* before = layer(W, H, 0x336699);
  before->show();
  frame();
  before->hide();
  layer(W / 2, H, 0x000000)->show();
  ColourLayer* bright = layer(W / 2, H, 0xFFFFFF);
  bright->applyOffset(W / 2, 0);
  bright->show();
  begin(EFFECT_FADEMAP_BRIGHTD, 3840, {});  // {4, 0}: 64 + 128 = 192 steps, 20 ms each
  EXPECT_EQ(display_->transition().params(), (std::vector<int>{4, 0}));
  step(34);  // step 1: t = 0, the dark half gets alpha 1
  EXPECT_EQ(shown(W - 1, 0), 0x336699u);
  for (int i = 0; i < 20; ++i) step(34);  // 714 ms: step 35
  ASSERT_EQ(display_->transition().lastDrawnStep(), 35);
  EXPECT_EQ(shown(W - 1, 0), 0x336699u);
  EXPECT_EQ(shown(W / 2, H - 1), 0x336699u);
  const uint32_t dark = shown(0, 0);
  EXPECT_NE(dark, 0x336699u);
  EXPECT_NE(dark, 0u);
  EXPECT_LT(dark & 0xFF, 0x99u);
  for (int i = 0; i < 100; ++i) step(34);
  EXPECT_FALSE(display_->transition().running());
  EXPECT_EQ(shown(0, 0), 0u);
  EXPECT_EQ(shown(W - 1, H - 1), 0xFFFFFFu);
}

// Without its "map%d" picture the numbered fade map keeps what it held (nothing yet: every pixel
// grows together) and the transition still runs to the new picture.
TEST_F(VNTransitionTest, ANumberedFadeMapThatCannotBeFoundStillRuns) {
  openOldThenNew();
  LogCapture log;
  begin(EFFECT_FADEMAP, 1600, {8});  // 160 steps, 10 ms each
  EXPECT_NE(log.text().find("map0"), std::string::npos) << log.text();
  EXPECT_EQ(display_->transition().stepCount(), 160);
  step(34);
  const uint32_t a = shown(0, 0), b = shown(799, 599);
  EXPECT_NE(a, oldAt(0, 0));
  EXPECT_EQ(a >> 16, b >> 16);  // the same mix of the tags everywhere
  for (int i = 0; i < 50; ++i) step(34);
  EXPECT_FALSE(display_->transition().running());
  EXPECT_TRUE(allNew());
}

// The numbered map is the brightness of its picture at the picture's size: a 400 x 600 map with a
// black left half and a white right half reveals x < 200 first, and x >= 400 only at the end.
TEST_F(VNTransitionTest, ANumberedFadeMapComesFromItsPicture) {
  PngSpec png;
  png.width = 400, png.height = 600, png.colorType = PNG_COLOR_TYPE_GRAY;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 400; ++x) png.samples += static_cast<char>(x < 200 ? 0 : 255);
  }
  std::filesystem::create_directories(std::filesystem::path(game_) / "cg");
  std::ofstream(std::filesystem::path(game_) / "cg" / "map3.png", std::ios::binary) << makePng(png);
  // Game files are named from the game folder.
  GameFolderScope folder(game_);
  openOldThenNew();
  begin(EFFECT_FADEMAP, 3840, {4, 3});  // 192 steps, 20 ms each
  ASSERT_NE(display_->transition().fadeMap(), nullptr);
  EXPECT_EQ(display_->transition().fadeMap()->width, 400);
  for (int i = 0; i < 21; ++i) step(34);  // 714 ms: step 35
  ASSERT_EQ(display_->transition().lastDrawnStep(), 35);
  EXPECT_NE(shown(10, 10), oldAt(10, 10));
  EXPECT_EQ(shown(300, 10), oldAt(300, 10));
  EXPECT_EQ(shown(500, 10), oldAt(500, 10));
  for (int i = 0; i < 100; ++i) step(34);
  EXPECT_FALSE(display_->transition().running());
  EXPECT_TRUE(allNew());
}

TEST_F(VNTransitionTest, AQuakePresentsTheWindowAtRandomOffsetsWithBlackStrips) {
  openOldThenNew();
  display_->effect(EFFECT_QUAKE, 100, {10});  // 10 steps, 10 ms each
  frame();
  qelSRand(1);  // the engine rand's first outputs: 41, 18467, 6334, 26500
  step(34);     // step 3: dx = 41 * 10 / 32768 - 5 = -5, dy = 18467 * 10 / 32768 - 5 = 0
  ASSERT_EQ(display_->transition().lastDrawnStep(), 3);
  EXPECT_EQ(shown(0, 7), oldAt(5, 7));
  EXPECT_EQ(shown(794, 599), oldAt(799, 599));
  EXPECT_EQ(shown(795, 7), 0u);
  EXPECT_EQ(shown(799, 0), 0u);
  step(34);  // dx = 6334 * 10 / 32768 - 5 = -4, dy = 26500 * 10 / 32768 - 5 = 3
  EXPECT_EQ(shown(0, 3), oldAt(4, 0));
  EXPECT_EQ(shown(10, 2), 0u);
  EXPECT_EQ(shown(796, 50), 0u);
  // Nothing is drawn: the last step presents the window's picture unshifted, and the next frame
  // the whole new scene.
  step(34);  // 102 ms: the last step
  EXPECT_FALSE(display_->transition().running());
  EXPECT_EQ(shown(799, 0), oldAt(799, 0));
  EXPECT_EQ(shown(0, 7), oldAt(0, 7));
  frame();
  EXPECT_TRUE(allNew());
  EXPECT_EQ(shown(799, 0), newAt(799, 0));
}

TEST_F(VNTransitionTest, SkipShowsTheNewPictureAtTheNextFrameAndWakesTheWaiters) {
  for (bool skippingTick : {false, true}) {
    SCOPED_TRACE(skippingTick ? "a skipping tick" : "display.skip");
    openOldThenNew();
    begin(EFFECT_WIPE_LTOR, 5000, {});
    step(34);
    auto* waiter = keep(new IdleThread(engine_.get()));
    if (skippingTick) {
      display_->addWaiter(waiter, -1, INTERRUPT_NONE);
      step(34, true);
    } else {
      lua("display.skip()");
      display_->addWaiter(waiter, -1, INTERRUPT_NONE);
      EXPECT_TRUE(waiter->isWaiting());
      frame();
    }
    EXPECT_FALSE(display_->transition().running());
    EXPECT_FALSE(waiter->isWaiting());
    EXPECT_TRUE(allNew());
    EXPECT_TRUE(mouseMoveResent());
    TearDown();
    SetUp();
  }
}

TEST_F(VNTransitionTest, AScriptWaitingOnTheDisplayGoesOnWhenTheTransitionEnds) {
  openOldThenNew();
  lua("fork(function() display.effect(EFFECT_SCROLL_LEFT, 200); display.wait(); done = 1 end)");
  EXPECT_EQ(scriptGlobal(*engine_, "done"), "nil");
  ASSERT_TRUE(display_->transition().running());
  for (int i = 0; i < 4; ++i) tick(*engine_, 34);  // the first frame and 102 ms of 200
  EXPECT_EQ(scriptGlobal(*engine_, "done"), "nil");
  for (int i = 0; i < 4; ++i) tick(*engine_, 34);
  EXPECT_EQ(scriptGlobal(*engine_, "done"), "1");
  EXPECT_TRUE(allNew());
}

TEST_F(VNTransitionTest, ACancelledTransitionWakesItsWaitersAndLeavesNoStalePicture) {
  struct Case {
    const char* name;
    std::function<void(VNDisplay*, VNEngine*)> cancel;
  };
  const Case cases[] = {
      {"effect 0", [](VNDisplay* d, VNEngine*) { d->effect(EFFECT_NONE, 0, {}); }},
      {"a replacement without steps", [](VNDisplay* d, VNEngine*) { d->effect(EFFECT_QUAKE, 100, {0}); }},
      {"a type without a row", [](VNDisplay* d, VNEngine*) { d->effect(299, 100, {}); }},
      {"noEffect", [](VNDisplay* d, VNEngine* e) {
         e->settings().noEffect = true;
         d->effect(EFFECT_FADE, 100, {});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openOldThenNew();
    begin(EFFECT_WIPE_TTOB, 5000, {});
    step(34);
    ASSERT_FALSE(allNew());
    auto* waiter = keep(new IdleThread(engine_.get()));
    display_->addWaiter(waiter, -1, INTERRUPT_NONE);
    c.cancel(display_, engine_.get());
    EXPECT_FALSE(display_->transition().running());
    EXPECT_FALSE(waiter->isWaiting());
    // Only a transition's own end asks for the mouse move to be routed again.
    EXPECT_FALSE(mouseMoveResent());
    frame();
    EXPECT_TRUE(allNew());
    TearDown();
    SetUp();
  }
}

TEST_F(VNTransitionTest, AReplacementRunsOnWithoutWakingAndFinishEndsAtTheNextFrame) {
  openOldThenNew();
  begin(EFFECT_BLIND_TTOB, 5000, {});
  step(34);
  auto* waiter = keep(new IdleThread(engine_.get()));
  display_->addWaiter(waiter, -1, INTERRUPT_NONE);
  display_->effect(EFFECT_SLIDE_FROMTOP, 5000, {});
  EXPECT_TRUE(waiter->isWaiting());
  EXPECT_EQ(display_->transition().stepCount(), H);
  frame();  // the replacement's first frame restarts its clock
  EXPECT_EQ(display_->transition().lastDrawnStep(), 0);
  display_->finishTransition();
  frame();
  EXPECT_FALSE(display_->transition().running());
  EXPECT_FALSE(waiter->isWaiting());
  EXPECT_TRUE(allNew());
}

// A fade replaced half-way by a wipe: the old scene is still on the other plane, so the wipe
// shows the new scene only where it has reached (at step 1, the first column of each strip).
TEST_F(VNTransitionTest, AReplacementRunsFromTheOldSceneToTheNew) {
  openOldThenNew();
  begin(EFFECT_FADE, 1000, {});
  step(500);
  ASSERT_EQ(display_->transition().lastDrawnStep(), 64);
  display_->effect(EFFECT_WIPE_LTOR, 6500, {16});  // 65 steps, 100 ms each
  frame();  // the replacement's first frame restarts its clock
  step(100);
  ASSERT_EQ(display_->transition().lastDrawnStep(), 1);
  for (int y : {0, 299, 599}) {
    EXPECT_EQ(shown(0, y), newAt(0, y));
    EXPECT_EQ(shown(1, y), oldAt(1, y));
    EXPECT_EQ(shown(16, y), oldAt(16, y));  // strip 1 starts at step 2
    EXPECT_EQ(shown(400, y), oldAt(400, y));
    EXPECT_EQ(shown(799, y), oldAt(799, y));
  }
  display_->finishTransition();
  frame();
  EXPECT_FALSE(display_->transition().running());
  EXPECT_TRUE(allNew());
}

TEST_F(VNTransitionTest, ALayerChangingDuringAWipeRedrawsTheWholeStep) {
  openOldThenNew();
  begin(EFFECT_WIPE_TTOB, 53 * 70, {16});  // 70 ms a step
  step(70);
  ASSERT_EQ(display_->transition().lastDrawnStep(), 1);
  EXPECT_EQ(shown(1, 0), newAt(1, 0));
  // A small layer appears on the new scene: the clock still gives step 1, but the dirty plane
  // makes the frame draw it again from both images.
  layer(4, 4, 0xFFFF00)->show();
  step(34);
  EXPECT_EQ(display_->transition().lastDrawnStep(), 1);
  EXPECT_EQ(shown(1, 0), 0xFFFF00u);
  EXPECT_EQ(shown(1, 1), oldAt(1, 1));
}

TEST_F(VNTransitionTest, EveryEffectConstantIsAScriptGlobal) {
  open();
  lua("r = table.concat({EFFECT_NONE, EFFECT_FADE, EFFECT_FADEMAP_BRIGHTS, EFFECT_FADE_TILE, "
      "EFFECT_WIPE_TILE_RTOL, EFFECT_BLIND_RTOL, EFFECT_WIPE_CIRCLE_RTOL, EFFECT_WIPE_DIA_RTOL, "
      "EFFECT_SLANT_SQUARE_LB, EFFECT_WIPE_LINE_LR, EFFECT_SQUARE_SHRINKA, EFFECT_SCROLL_RIGHT, "
      "EFFECT_SLIDE_FROMRIGHT, EFFECT_SLIDE_TORIGHT, EFFECT_TURN_SQUARE, EFFECT_COMPOSITION_V, "
      "EFFECT_RANDOM_LINEH, EFFECT_CROSSDIV_CIRCLE, EFFECT_FADE_COLOR, EFFECT_QUAKE}, ',')\n"
      "n = 0 for k, v in pairs(_G) do if string.sub(k, 1, 7) == 'EFFECT_' then n = n + 1 end end");
  EXPECT_EQ(scriptGlobal(*engine_, "r"), "0,1,5,10,14,28,34,44,58,61,75,83,93,103,110,115,121,132,300,301");
  EXPECT_EQ(scriptGlobal(*engine_, "n"), "66");
}

}  // namespace
