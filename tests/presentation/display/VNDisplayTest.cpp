#include "presentation/display/VNDisplay.h"

#include "engine/object/VNThread.h"
#include "platform/app/QelMsg.h"
#include "platform/compose/QelPlain.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

class VNDisplayTest : public DisplayFixture {};

// A thread that only waits: the tests make it wait on the display and watch for the wake.
class IdleThread : public VNThread {
 public:
  explicit IdleThread(VNEngine* engine) : VNThread(engine) {}
  void step() override {}
};

TEST_F(VNDisplayTest, AFrameIsDrawnOnlyOnceMoreThan33MsHaveGathered) {
  struct Case {
    std::vector<int> ticks;
    std::vector<int> framesAfter;  // frames drawn so far, after each tick
    int left;                      // ms kept after the last tick
  };
  const Case cases[] = {
      {{33, 33}, {0, 1}, 0},          // 33 draws nothing, 66 -> 0
      {{100}, {1}, 1},                // one frame however long: 100 mod 33
      {{34, 34, 34}, {1, 2, 3}, 3},   // 34 -> 1, 35 -> 2, 36 -> 3
      {{16, 16, 1, 1}, {0, 0, 0, 1}, 1},
      {{-5, 33, 1}, {0, 0, 1}, 1},    // a clock stepping back gathers nothing
      {{2147483647}, {1}, 2147483647 % 33},
  };
  for (const Case& c : cases) {
    open();
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      step(c.ticks[i]);
      EXPECT_EQ(display_->frameCount(), c.framesAfter[i]) << "tick " << i << " of the case from " << c.ticks[0];
    }
    // What was kept: the next frame comes exactly 34 - left ms later.
    const int drawn = display_->frameCount();
    if (c.left < 33) step(33 - c.left);
    EXPECT_EQ(display_->frameCount(), drawn) << "the case from " << c.ticks[0];
    step(1);
    EXPECT_EQ(display_->frameCount(), drawn + 1) << "the case from " << c.ticks[0];
    engine_.reset();
  }
}

TEST_F(VNDisplayTest, IdleFramesComposeAndPresentNothing) {
  open();
  frame();  // the first frame shows the black start
  const int before = presents();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(presents(), before);
  EXPECT_EQ(display_->msUntilDue(), -1);
}

TEST_F(VNDisplayTest, OnlyTheDirtyRectangleIsPresentedAndTheWindowShowsIt) {
  open();
  display_->clearToColor(0x0000FF);
  frame();
  ASSERT_EQ(presents(), 1);
  EXPECT_EQ(present(0), (QelRect{0, 0, 800, 600}));
  EXPECT_EQ(shown(5, 5), 0x0000FFu);

  ColourLayer* box = layer(100, 50, 0xFF0000);
  box->applyOffset(10, 20);
  box->show();
  frame();
  ASSERT_EQ(presents(), 2);
  EXPECT_EQ(present(1), (QelRect{10, 20, 100, 50}));
  EXPECT_EQ(shown(10, 20), 0xFF0000u);
  EXPECT_EQ(shown(109, 69), 0xFF0000u);
  EXPECT_EQ(shown(110, 20), 0x0000FFu);

  // A move presents the old and the new place together, and the old place shows the background.
  box->applyOffset(60, 20);
  EXPECT_GT(display_->msUntilDue(), 0);
  frame();
  ASSERT_EQ(presents(), 3);
  EXPECT_EQ(present(2), (QelRect{10, 20, 150, 50}));
  EXPECT_EQ(shown(10, 20), 0x0000FFu);
  EXPECT_EQ(shown(60, 20), 0xFF0000u);

  // Half transparent over the background, d + ((s - d) * 64 >> 7) per channel:
  // r = 0 + (255 * 64 >> 7) = 127, b = 255 + (-255 * 64 >> 7) = 255 - 128 = 127.
  ColourLayer* glass = layer(20, 20, 0xFF0000, 64);
  glass->applyOffset(300, 300);
  glass->show();
  frame();
  EXPECT_EQ(present(3), (QelRect{300, 300, 20, 20}));
  EXPECT_EQ(shown(310, 310), 0x7F007Fu);

  // Off the edge: only the part on the screen is dirty.
  box->applyOffset(780, 590);
  frame();
  EXPECT_EQ(present(4), (QelRect{60, 20, 740, 580}));
  EXPECT_EQ(shown(799, 599), 0xFF0000u);
  box->applyOffset(900, 700);  // wholly outside now: only the old place is dirty
  frame();
  EXPECT_EQ(present(5), (QelRect{780, 590, 20, 10}));
  EXPECT_EQ(shown(799, 599), 0x0000FFu);
}

TEST_F(VNDisplayTest, ClearEmptiesThePlaneAndOnlyClearWithoutColourDropsFocusAndGrab) {
  open();
  ColourLayer* a = layer(10, 10, 0xFFFFFF);
  a->show();
  display_->setFocus(a);
  display_->setGrab(a);
  display_->clearToColor(0x123456);
  EXPECT_FALSE(a->isShown());
  EXPECT_EQ(display_->focus(), a);
  EXPECT_EQ(display_->grab(), a);
  frame();
  EXPECT_EQ(shown(5, 5), 0x123456u);
  a->show();
  display_->clear();
  EXPECT_FALSE(a->isShown());
  EXPECT_EQ(display_->focus(), nullptr);
  EXPECT_EQ(display_->grab(), nullptr);
  EXPECT_EQ(display_->current()->backgroundColour(), 0x123456u);
}

TEST_F(VNDisplayTest, ASwapKeepsThePreviousSceneForOneFrameAndTheNewSceneReplacesTheWholePicture) {
  open();
  ColourLayer* old = layer(800, 600, 0x00FF00);
  old->show();
  frame();
  EXPECT_EQ(display_->swapPlanes(), 0);
  EXPECT_TRUE(display_->isSwapped());
  EXPECT_FALSE(old->isShown());
  EXPECT_TRUE(old->isShownOnOtherPlane());
  ColourLayer* fresh = layer(10, 10, 0xFF00FF);
  fresh->show();
  EXPECT_TRUE(fresh->isShown());
  EXPECT_FALSE(fresh->isShownOnOtherPlane());
  const int before = presents();
  frame();
  EXPECT_FALSE(display_->isSwapped());
  EXPECT_FALSE(old->isShownOnOtherPlane());
  EXPECT_EQ(display_->plane(0)->heldCount(), 0u);
  ASSERT_EQ(presents(), before + 1);
  EXPECT_EQ(present(before), (QelRect{0, 0, 800, 600}));
  EXPECT_EQ(shown(5, 5), 0xFF00FFu);
  EXPECT_EQ(shown(400, 300), 0x000000u);  // the new plane's own background, not the old scene

  // Twice without a frame: the second swap first ends the first, whose scene is let go.
  EXPECT_EQ(display_->currentPlane(), 1);
  display_->swapPlanes();
  fresh->show();
  display_->swapPlanes();
  EXPECT_EQ(display_->plane(0)->heldCount(), 1u);
  EXPECT_EQ(display_->plane(1)->heldCount(), 0u);
  EXPECT_TRUE(fresh->isShownOnOtherPlane());
  EXPECT_FALSE(fresh->isShown());
}

TEST_F(VNDisplayTest, ALayerFreedWhileHeldOrShownLeavesNoEntry) {
  open();
  auto* a = new ColourLayer(engine_.get(), 50, 50, 0xFF0000);
  a->show();
  display_->setFocus(a);
  display_->swapPlanes();
  a->show();         // on both planes now
  a->release();      // the held reference keeps it
  frame();           // the swap ends: the layer goes, from the current plane too
  EXPECT_TRUE(display_->current()->layers().empty());
  frame();
  EXPECT_EQ(shown(10, 10), 0x000000u);  // its place was recomposed without it
}

TEST_F(VNDisplayTest, ExchangedPlaneImagesKeepTheLastFrameAndTheCurrentPlaneIsComposedAfresh) {
  open();
  ColourLayer* a = layer(800, 600, 0x336699);
  a->show();
  frame();
  display_->exchangePlaneImages();
  QelPixmap* other = qelPlainOps(display_->plane(1)->image())->getColour(display_->plane(1)->image());
  EXPECT_EQ(other->ops->getPixel(other, 7, 7) & 0xFFFFFF, 0x336699u);
  EXPECT_TRUE(display_->current()->dirty());
  const int before = presents();
  frame();
  EXPECT_EQ(present(before), (QelRect{0, 0, 800, 600}));
  EXPECT_EQ(shown(7, 7), 0x336699u);
}

TEST_F(VNDisplayTest, InputGoesToTheGrabFocusOrHitLayerAndTheRestToTheDisplay) {
  open();
  ColourLayer* front = layer(100, 100, 0xFF0000);
  ColourLayer* back = layer(200, 200, 0x00FF00);
  back->storeLevel(1, 0);
  front->show();
  back->show();
  front->takes = MOUSE_MASK;
  back->takes = MOUSE_MASK | KEY_MASK;

  // Moves: every layer but the taker hears a leave, and the display too once a layer took it.
  display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, 50, 50, 0, {}});
  EXPECT_EQ(front->seen, (std::vector<int>{MOUSE_MOVE}));
  EXPECT_EQ(back->seen, (std::vector<int>{MOUSE_LEAVE}));
  EXPECT_EQ(display_->mouseX(), 50);

  // Keys go to the layers under the mouse: the front one refuses, the back one takes it.
  front->seen.clear(), back->seen.clear();
  display_->routeEvent(InputEvent{KEY_PRESS, 0, KEY_RETURN, 0, 0, 0, {}});
  EXPECT_EQ(front->seen, (std::vector<int>{KEY_PRESS}));
  EXPECT_EQ(back->seen, (std::vector<int>{KEY_PRESS}));

  // With a grab, clicks go only to it while moves still go to the layers under the mouse.
  front->seen.clear(), back->seen.clear();
  display_->setGrab(back);
  display_->routeEvent(InputEvent{MOUSE_PRESS, 0, MOUSE_LEFT, 50, 50, 0, {}});
  display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, 150, 150, 0, {}});
  EXPECT_EQ(front->seen, (std::vector<int>{MOUSE_LEAVE}));
  EXPECT_EQ(back->seen, (std::vector<int>{MOUSE_PRESS, MOUSE_MOVE}));

  // With a focus, keys go only to it.
  front->seen.clear(), back->seen.clear();
  display_->setFocus(front);
  display_->routeEvent(InputEvent{KEY_PRESS, 0, KEY_SPACE, 0, 0, 0, {}});
  EXPECT_EQ(front->seen, (std::vector<int>{KEY_PRESS}));
  EXPECT_TRUE(back->seen.empty());

  // Hiding drops focus and grab; a reorder keeps them.
  front->setLevel(5, 0);
  EXPECT_EQ(display_->focus(), front);
  back->hide();
  EXPECT_EQ(display_->grab(), nullptr);
}

// resetMouse sends a move at the last mouse position at the end of the tick, once, so that a
// layer that came under a still mouse hears of it.
TEST_F(VNDisplayTest, ResetMouseSendsOneMoveAtTheLastPosition) {
  open();
  display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, 50, 50, 0, {}});
  ColourLayer* under = layer(100, 100, 0xFF0000);
  under->show();
  under->takes = MOUSE_MASK;
  tick(*engine_, 0);
  EXPECT_TRUE(under->seen.empty());
  lua("display.resetMouse()");
  EXPECT_EQ(under->seen, (std::vector<int>{MOUSE_MOVE}));
  tick(*engine_, 0);
  EXPECT_EQ(under->seen.size(), 1u);
}

// The skip key is Ctrl held while the game window is there; Shift is not.
TEST_F(VNDisplayTest, TheSkipKeyIsControl) {
  open();
  const struct {
    bool shift, control, down;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    qelAppSetKeyState(QEL_VK_SHIFT, c.shift);
    qelAppSetKeyState(QEL_VK_CONTROL, c.control);
    EXPECT_EQ(display_->isSkipKeyDown(), c.down) << c.shift << c.control;
  }
  qelAppSetKeyState(QEL_VK_SHIFT, false);
  qelAppSetKeyState(QEL_VK_CONTROL, false);
}

TEST_F(VNDisplayTest, ALayerChangingTheListDuringDispatchIsSafe) {
  open();
  ColourLayer* a = layer(100, 100, 0xFF0000);
  auto* b = new ColourLayer(engine_.get(), 100, 100, 0x00FF00);
  ColourLayer* c = layer(100, 100, 0x0000FF);
  a->storeLevel(0, 0), b->storeLevel(1, 0), c->storeLevel(2, 0);
  a->show(), b->show(), c->show();
  // The front layer hides the second and drops the last reference to it, and shows a new one.
  a->onEventDo([&](const InputEvent&) {
    if (!b) return;
    b->hide();
    b->release();
    b = nullptr;
    layer(10, 10, 0)->show();
  });
  display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, 5, 5, 0, {}});
  // The third refused the move and so heard a leave too; the freed one was skipped.
  EXPECT_EQ(c->seen, (std::vector<int>{MOUSE_MOVE, MOUSE_LEAVE}));
  EXPECT_EQ(display_->current()->layers().size(), 3u);
}

TEST_F(VNDisplayTest, TheFullScreenMenuBarComesOutNearTheTopEdge) {
  open();
  ASSERT_TRUE(display_->changeScreenMode(true));
  EXPECT_FALSE(display_->menuShown());
  auto move = [&](int y) { display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, 100, y, 0, {}}); };
  move(-1);
  EXPECT_FALSE(display_->menuShown());
  move(16);
  EXPECT_TRUE(display_->menuShown());
  EXPECT_TRUE(qelHeadlessMenuAttached(screen()));
  move(17);
  EXPECT_FALSE(display_->menuShown());
  ASSERT_TRUE(display_->changeScreenMode(false));
  EXPECT_TRUE(display_->menuShown());
  move(300);
  EXPECT_TRUE(display_->menuShown());  // in a window nothing changes
}

TEST_F(VNDisplayTest, ARefusedFullScreenIsReportedAndTheWindowModeKept) {
  open();
  qelHeadlessRefuseFullScreen(true);
  const bool reached = display_->changeScreenMode(true);
  EXPECT_FALSE(reached);
  EXPECT_FALSE(display_->fullScreen());
  EXPECT_TRUE(display_->menuShown());
}

TEST_F(VNDisplayTest, SetDispModeHidesTheShownWindowsOnceAndShowsExactlyThoseAgain) {
  open();
  ColourLayer* shownWindow = layer(10, 10, 0xFFFFFF);
  ColourLayer* hiddenWindow = layer(10, 10, 0xFFFFFF);
  display_->addHideableWindow(shownWindow);
  display_->addHideableWindow(hiddenWindow);
  shownWindow->show();
  EXPECT_TRUE(display_->canDisp());

  display_->setDispMode(nullptr, true);
  EXPECT_TRUE(display_->windowsHidden());
  EXPECT_FALSE(shownWindow->isShown());
  // A second hide leaves them hidden (no window is shown, so canDisp is false now).
  display_->setDispMode(nullptr, true);
  EXPECT_TRUE(display_->windowsHidden());
  EXPECT_FALSE(shownWindow->isShown());

  display_->setDispMode(nullptr, false);
  EXPECT_FALSE(display_->windowsHidden());
  EXPECT_TRUE(shownWindow->isShown());
  EXPECT_FALSE(hiddenWindow->isShown());

  // In skip mode nothing is hidden.
  struct Player : IModeChangeNotifier {
    void skipModeChanged(bool) override {}
    void autoModeChanged(bool) override {}
  } player;
  engine_->addNotifier(&player);
  engine_->setLineRead(true);
  engine_->setSkipMode(true);
  ASSERT_TRUE(engine_->skipMode());
  display_->setDispMode(nullptr, true);
  EXPECT_FALSE(display_->windowsHidden());
  EXPECT_TRUE(shownWindow->isShown());
  engine_->setSkipMode(false);
  engine_->removeNotifier(&player);
  display_->removeHideableWindow(shownWindow);
  display_->removeHideableWindow(hiddenWindow);
  EXPECT_FALSE(display_->canDisp());
}

TEST_F(VNDisplayTest, UpdateWaitersWakeAtTheNextDrawnFrameOnly) {
  open();
  auto* t = new IdleThread(engine_.get());
  display_->waitUpdate(t);
  EXPECT_TRUE(t->isWaiting());
  EXPECT_EQ(display_->msUntilDue(), 34);
  step(20);
  EXPECT_TRUE(t->isWaiting());
  EXPECT_EQ(display_->msUntilDue(), 14);
  step(14);
  EXPECT_FALSE(t->isWaiting());
  // A thread that goes away while waiting leaves nothing behind.
  display_->waitUpdate(t);
  t->stop();
  t->release();
  frame();
  EXPECT_EQ(display_->msUntilDue(), -1);
}

TEST_F(VNDisplayTest, TheWindowGetsTheTitleAndThePositionIsSavedAtExit) {
  writeSystemDb("insert into VariableTable values ('title', 'Game');");
  open();
  EXPECT_STREQ(qelHeadlessTitle(screen()), "Game");
  display_->setTitle("Chapter 1");
  EXPECT_STREQ(qelHeadlessTitle(screen()), "Game : Chapter 1");
  screen()->ops->setPosition(screen(), 40, 30);
  engine_.reset();
  auto again = std::make_unique<VNEngine>(game_);
  int x = 0, y = 0;
  again->getUserInt("x", &x, 0);
  again->getUserInt("y", &y, 0);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(vnDisplayOf(again.get())->screen()->x, 40);
}

TEST_F(VNDisplayTest, ScriptMethodsAnswerAndSurviveBadArguments) {
  open();
  lua("display.clear(0x00FF00)\n"
      "r_mode = tostring(display.getScreenMode())\n"
      "r_count = display.getFontNumber()\n"
      "r_neg = display.getFontName(-1)\n"
      "r_past = display.getFontName(display.getFontNumber())\n"
      "r_headless = tostring(display.isHeadless())\n");
  EXPECT_EQ(scriptGlobal(*engine_, "r_mode"), "false");
  EXPECT_EQ(scriptGlobal(*engine_, "r_headless"), "true");  // the fixture's screen is the headless one
  EXPECT_EQ(scriptGlobal(*engine_, "r_count"), std::to_string(display_->fontNames().size()));
  EXPECT_EQ(scriptGlobal(*engine_, "r_neg"), "");
  EXPECT_EQ(scriptGlobal(*engine_, "r_past"), "");
  EXPECT_EQ(display_->current()->backgroundColour(), 0x00FF00u);

  // Every method of the display and of a layer, with arguments of every wrong kind.
  lua("probe = engine.createObject('Layer', 0, 0, 10, 10)\n");
  const char* bad[] = {"", "true", "{}", "0/0", "1e300", "-1e300", "string.rep('x', 100000)", "nil, {}, true, 0/0",
                       "2147483647, 2147483647, 2147483647, 2147483647"};
  LogCapture log;
  for (const char* object : {"display", "probe"}) {
    RegistType* type = vnFindType(object == std::string("display") ? "Display" : "Layer");
    ASSERT_NE(type, nullptr);
    for (const auto& [name, id] : type->methods()) {
      for (const char* a : bad) lua(std::string(object) + "[ [==[" + name + "]==] ](" + a + ")");
    }
  }
  frame();
  EXPECT_EQ(display_->frameCount(), 1);
}

}  // namespace
