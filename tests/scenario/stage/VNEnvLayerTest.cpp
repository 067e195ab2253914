// Stage images and env layers: pending settings recorded by script calls reach the screen layer
// only at change, by the effect rules; the env layer's stage position, visibility, swap and
// release.
#include <gtest/gtest.h>

#include <climits>

#include "presentation/layer/VNLayer.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

using A = ScriptArgs;

class EnvLayerTest : public StageFixture {
 protected:
  // The stage origin is the screen centre, so stage (x, y) lands at screen (x + halfW, y + halfH).
  int halfW() const { return engine_->getScreenWidth() / 2; }
  int halfH() const { return engine_->getScreenHeight() / 2; }
  static void offsetOf(VNLayer* layer, int* x, int* y) { layer->getOffset(x, y); }
};

// An empty listener is added around the skip-mode switches in the effect test and removed at its
// end.
struct NoModes : IModeChangeNotifier {
  void skipModeChanged(bool) override {}
  void autoModeChanged(bool) override {}
};

TEST(EnvImageAngleTest, AnglesAreBroughtIntoHalfTurns) {
  const struct {
    int in, out;
  } cases[] = {{181, -179}, {180, 180},   {-180, -180}, {-181, 179},      {540, 180},
               {-540, -180}, {720, 0},    {0, 0},       {INT_MAX, 127},   {INT_MIN + 1, -127}};
  for (const auto& c : cases) EXPECT_EQ(VNEnvImage::normalizeAngle(c.in), c.out) << c.in;
}

TEST_F(EnvLayerTest, PendingSettingsReachTheLayerAtChangeAndNotBefore) {
  openStage();
  VNEnvLayer* l = envLayer(10, -20);
  call(l, "show");
  call(l, "setOpacity", {A::i(40)});
  // 390 reaches the layer as 30.
  call(l, "回転", {A::i(390)});
  call(l, "setZoom", {A::i(150)});
  call(l, "setType", {A::i(1)});
  EXPECT_EQ(l->layer(), nullptr);
  // Recording settings neither makes a layer nor marks the stage changed. Only the change does.
  EXPECT_FALSE(env_->stageChanged());

  call(l, "change");
  VNLayer* layer = l->layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->isShown());
  EXPECT_EQ(layer->opacity(), 40);
  EXPECT_EQ(layer->angle(), 30);
  EXPECT_EQ(layer->zoomX(), 150);
  EXPECT_EQ(layer->blendType(), 1);
  int x = 0, y = 0;
  offsetOf(layer, &x, &y);
  // Stage y is added to the half height and not negated: -20 lands 20 above the centre.
  EXPECT_EQ(x, 10 + halfW());
  EXPECT_EQ(y, -20 + halfH());
  EXPECT_TRUE(env_->stageChanged());

  // The next settings wait for the next change.
  call(l, "setOpacity", {A::i(70)});
  // This alias takes stage coordinates, unlike the screen move tested next.
  call(l, "位置", {A::i(-30), A::i(5)});
  EXPECT_EQ(layer->opacity(), 40);
  offsetOf(layer, &x, &y);
  EXPECT_EQ(x, 10 + halfW());
  call(l, "change");
  EXPECT_EQ(layer->opacity(), 70);
  offsetOf(layer, &x, &y);
  EXPECT_EQ(x, -30 + halfW());
  EXPECT_EQ(y, 5 + halfH());
  l->release();
}

TEST_F(EnvLayerTest, EnvLayerNamesResolveToItsOwnStagePositionAndTheScreenMove) {
  openStage();
  VNEnvLayer* l = envLayer();
  EXPECT_EQ(l->methodIdOf("setOffset"), VNEnvLayer::METHOD_SET_POSITION);
  EXPECT_EQ(l->methodIdOf("位置"), VNEnvLayer::METHOD_SET_POSITION);
  EXPECT_EQ(l->methodIdOf("移動"), VNEnvImage::METHOD_SET_OFFSET);
  EXPECT_EQ(l->methodIdOf("アク"), VNEnvImage::METHOD_SET_ACTION);
  EXPECT_EQ(l->methodIdOf("更新準備"), VNEnvObject::METHOD_SWAP);
  // An env layer does not talk.
  EXPECT_EQ(l->methodIdOf("textSet"), -1);
  EXPECT_EQ(l->methodIdOf("setPlayFlag"), -1);

  call(l, "show");
  call(l, "change");
  // The move is only recorded until the next change applies it in screen coordinates.
  call(l, "移動", {A::i(7), A::i(9)});
  EXPECT_TRUE(l->movePending());
  call(l, "change");
  int x = 0, y = 0;
  l->layer()->getOffset(&x, &y);
  EXPECT_EQ(x, 7);  // screen coordinates
  EXPECT_EQ(y, 9);
  EXPECT_FALSE(l->movePending());
  l->release();
}

TEST_F(EnvLayerTest, EffectSettingsHoldBackAnimatedValuesButNeverTheWayBackToNeutral) {
  NoModes modes;
  const struct {
    const char* what;
    bool noEffect;
    int eachEffectFlag;
    bool skipping;
    const char* method;
    int value;
    int expected;  // what the layer holds after the change
  } cases[] = {
      {"noEffect holds an opacity", true, 0xffff, false, "setOpacity", 50, 100},
      {"noEffect lets opacity 0 through", true, 0xffff, false, "setOpacity", 0, 0},
      {"noEffect holds a rotation", true, 0xffff, false, "setRotate", 30, 0},
      {"a clear rotation bit holds a rotation", false, 0xffff & ~4, false, "setRotate", 30, 0},
      {"a clear opacity bit holds an opacity", false, 0xffff & ~1, false, "setOpacity", 60, 100},
      {"a clear zoom bit holds a zoom", false, 0xffff & ~2, false, "setZoom", 150, 100},
      {"a clear blur bit holds a blur", false, 0xffff & ~32, false, "setBlur", 2, 0},
      {"skipping holds an opacity", false, 0xffff, true, "setOpacity", 50, 100},
      {"skipping lets a rotation through", false, 0xffff, true, "setRotate", 30, 30},
      {"skipping lets a zoom through", false, 0xffff, true, "setZoom", 150, 150},
      {"everything allowed", false, 0xffff, false, "setBlur", 2, 2},
  };
  openStage();
  engine_->addNotifier(&modes);
  // skipAllText is set so that setSkipMode really turns skipping on. The ASSERT in the loop checks
  // this.
  engine_->settings().skipAllText = true;
  for (const auto& c : cases) {
    // A fresh layer per case is shown and changed once with neutral values before the setting
    // under test is made.
    VNEnvLayer* l = envLayer();
    call(l, "show");
    call(l, "change");
    VNLayer* layer = l->layer();
    engine_->settings().noEffect = c.noEffect;
    engine_->settings().eachEffectFlag = c.eachEffectFlag;
    engine_->setSkipMode(c.skipping);
    ASSERT_EQ(engine_->isSkipping(), c.skipping);
    call(l, c.method, {A::i(c.value)});
    call(l, "change");
    const std::string method = c.method;
    auto held = [&] {
      return method == "setOpacity" ? layer->opacity()
             : method == "setRotate" ? layer->angle()
             : method == "setZoom"   ? layer->zoomX()
                                     : layer->blurType();
    };
    EXPECT_EQ(held(), c.expected) << c.what;
    // A held value stays pending: once allowed, the next change applies it.
    engine_->settings().noEffect = false;
    engine_->settings().eachEffectFlag = 0xffff;
    engine_->setSkipMode(false);
    call(l, "change");
    EXPECT_EQ(held(), c.value) << c.what;
    l->release();
  }
  engine_->removeNotifier(&modes);
}

TEST_F(EnvLayerTest, ASkippingCallerCancelsTheChangeAndLeavesItForChangeAll) {
  openStage();
  VNEnvLayer* l = envLayer();
  // Both flags are cleared first, so the skipping change is seen to set them again.
  l->setChanged(false);
  env_->setChanged(false);
  call(l, "show");
  // The second argument is a time of 400. After the skip it is gone, so the catch-up sets 50 at
  // once.
  call(l, "setOpacity", {A::i(50), A::i(400)});
  call(l, "setAction");
  EXPECT_TRUE(l->actionPending());
  call(l, "change", {}, /*skipping=*/true);
  EXPECT_EQ(l->layer(), nullptr);
  EXPECT_TRUE(l->isChanged());
  EXPECT_TRUE(env_->isChanged());
  // The action is dropped and the times are gone: the catch-up change is instant.
  EXPECT_EQ(l->actionIndex(), -1);
  // The catch-up change with no caller creates the layer and applies the opacity without
  // animating.
  l->change(nullptr, false, false, false);
  ASSERT_NE(l->layer(), nullptr);
  EXPECT_EQ(l->layer()->opacity(), 50);
  l->release();
}

TEST_F(EnvLayerTest, ActionsAreFoundByNameAndUnknownNamesAreReported) {
  openStage();
  // The first action added gets index 0.
  env_->addAction("jump", {1, 2, 400, 20, 400, 0});
  VNEnvLayer* l = envLayer();
  EXPECT_TRUE(call(l, "setAction", {A::s("jump")}).empty());
  EXPECT_TRUE(l->actionPending());
  EXPECT_EQ(l->actionIndex(), 0);
  // The time stays -1 until the change applies the action. Then it takes the row's standard time
  // of 400.
  EXPECT_EQ(l->actionTime(), -1);

  // An unknown name is printed as given and leaves the earlier choice in place.
  EXPECT_EQ(call(l, "アクション", {A::s("%s%n")}), Log{"不明なアクション指定: %s%n"});
  EXPECT_EQ(l->actionIndex(), 0);  // unchanged

  StageCaller byName({A::s("nosuch")});
  l->invoke(&byName, VNEnvImage::METHOD_BY_NAME);
  EXPECT_EQ(byName.messages, Log{"不明な指定: nosuch"});
  StageCaller noName({A::i(3)});
  // An integer is no name, so the call reports that nothing was given.
  l->invoke(&noName, VNEnvImage::METHOD_BY_NAME);
  EXPECT_EQ(noName.messages, Log{"指定がありません"});

  // The standard time is stored back when the action is applied.
  call(l, "show");
  call(l, "change");
  EXPECT_FALSE(l->actionPending());
  EXPECT_EQ(l->actionTime(), 400);
  VNLayer* layer = l->layer();
  EXPECT_NE(layer->module(VNLayerBase::MODULE_ACTION), nullptr);
  EXPECT_TRUE(layer->modulesRunning());
  // An action that may not play is dropped.
  call(l, "setAction");
  // Bit 8 cleared: the pending action is used up without a module, and a named action set
  // afterwards is dropped the same way.
  engine_->settings().eachEffectFlag = 0xffff & ~8;
  call(l, "change");
  EXPECT_EQ(layer->module(VNLayerBase::MODULE_ACTION), nullptr);
  call(l, "setAction", {A::s("jump")});
  call(l, "change");
  EXPECT_FALSE(l->actionPending());
  EXPECT_EQ(layer->module(VNLayerBase::MODULE_ACTION), nullptr);
  l->release();
}

// The affine origin goes to the layer with the next rotation or zoom; clearProp takes blend
// type, opacity, rotation, zoom and origin back to their defaults for the next change; clearAction
// makes the next change stop the layer's action.
TEST_F(EnvLayerTest, AffineOriginPropertiesAndActionAreSetAndClearedByScript) {
  openStage();
  env_->addAction("jump", {1, 2, 400, 20, 400, 0});
  VNEnvLayer* l = envLayer();
  call(l, "show");
  // The origin reaches the layer together with the rotation at the change.
  call(l, "setAffineOffset", {A::i(5), A::i(7)});
  call(l, "setRotate", {A::i(30)});
  call(l, "setOpacity", {A::i(40)});
  call(l, "setZoom", {A::i(150)});
  call(l, "setType", {A::i(1)});
  call(l, "setAction", {A::s("jump")});
  call(l, "change");
  VNLayer* layer = l->layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->originX(), 5);
  EXPECT_EQ(layer->originY(), 7);
  ASSERT_NE(layer->module(VNLayerBase::MODULE_ACTION), nullptr);

  call(l, "clearAction");
  EXPECT_TRUE(l->actionPending());
  EXPECT_EQ(l->actionIndex(), -1);
  EXPECT_EQ(l->actionTime(), -1);
  // Resets the recorded values at once, but the screen layer keeps its 40 until the next change.
  call(l, "初期モード");
  EXPECT_EQ(l->opacity(), 100);
  EXPECT_EQ(l->rotation(), 0);
  EXPECT_EQ(l->zoom(), 100);
  EXPECT_EQ(l->blendType(), 0);
  EXPECT_EQ(layer->opacity(), 40) << "only the next change applies it";
  call(l, "change");
  EXPECT_EQ(layer->module(VNLayerBase::MODULE_ACTION), nullptr);
  EXPECT_EQ(layer->opacity(), 100);
  EXPECT_EQ(layer->angle(), 0);
  EXPECT_EQ(layer->zoomX(), 100);
  EXPECT_EQ(layer->blendType(), 0);
  EXPECT_EQ(layer->originX(), -100000) << "the centre again";
  EXPECT_EQ(layer->originY(), -100000);

  // With no arguments the origin is the centre too.
  call(l, "setAffineOffset", {A::i(3), A::i(4)});
  call(l, "setZoom", {A::i(120)});
  call(l, "change");
  EXPECT_EQ(layer->originX(), 3);
  // With no arguments the origin goes back to the centre value, and the zoom carries it to the
  // layer.
  call(l, "setAffineOffset");
  call(l, "setZoom", {A::i(130)});
  call(l, "change");
  EXPECT_EQ(layer->originX(), -100000);
  EXPECT_EQ(layer->originY(), -100000);
  l->release();
}

TEST_F(EnvLayerTest, HideKeepsTheLayerAllocatedAndResetsTheSettings) {
  openStage();
  VNEnvLayer* l = envLayer();
  call(l, "show");
  call(l, "setOpacity", {A::i(30)});
  call(l, "change");
  VNLayer* layer = l->layer();
  ASSERT_TRUE(layer->isShown());
  // Hiding resets the recorded opacity to 100 right away.
  call(l, "hide");
  EXPECT_EQ(l->opacity(), 100);
  call(l, "change");
  // The same layer is kept but hidden, so showing it again needs no new layer, and the old 30 does
  // not come back.
  EXPECT_EQ(l->layer(), layer);
  EXPECT_FALSE(layer->isShown());
  call(l, "show", {A::b(true)});
  call(l, "change");
  EXPECT_TRUE(layer->isShown());
  EXPECT_EQ(layer->opacity(), 100);
  l->release();
}

TEST_F(EnvLayerTest, ADrawOfAMissingImageIsReportedToTheCaller) {
  openStage();
  VNEnvLayer* l = envLayer();
  call(l, "show");
  call(l, "描画", {A::s("missing_picture")});
  // A failed draw is found at the change and printed to that caller's messages.
  EXPECT_EQ(call(l, "change"), Log{"指定された画像を描画できません missing_picture"});
  // Without a caller nothing is printed.
  call(l, "draw", {A::s("missing_picture")});
  // With no caller the failure passes silently, and the layer is still released normally.
  l->change(nullptr, false, false, false);
  l->release();
}

TEST_F(EnvLayerTest, SwapPutsACopyOnTheNewPlaneAndLeavesTheOldPictureForTheTransition) {
  openStage();
  VNEnvLayer* l = envLayer();
  call(l, "show");
  call(l, "change");
  VNLayer* old = l->layer();
  // The extra reference keeps the old layer readable after the swap gives it up.
  old->addRef();
  display_->swapPlanes();
  EXPECT_TRUE(old->isShownOnOtherPlane());
  EXPECT_FALSE(old->isShown());
  // The script's swap name belongs to the environment, so this call leaves the layer alone.
  call(l, "swap", {}, /*skipping=*/true);  // the environment's swap: nothing here
  l->swap(nullptr);
  ASSERT_NE(l->layer(), old);
  EXPECT_TRUE(l->layer()->isShown());
  EXPECT_TRUE(old->isShownOnOtherPlane());
  old->release();
  // A skipping caller keeps the layer as it is.
  display_->swapPlanes();
  VNLayer* now = l->layer();
  StageCaller skipping;
  skipping.skipping = true;
  l->swap(&skipping);
  EXPECT_EQ(l->layer(), now);
  l->release();
}

TEST_F(EnvLayerTest, ALayerDroppedFromTheStageLeavesTheScreenAndOutlivesTheEnvironment) {
  openStage();
  VNEnvLayer* l = envLayer();
  call(l, "show");
  call(l, "change");
  VNLayer* layer = l->layer();
  ASSERT_TRUE(layer->isShown());
  // A script handle keeps the layer while the environment lets go of it.
  l->addRef();
  l->dropFromStage();
  EXPECT_FALSE(layer->isShown());
  EXPECT_EQ(l->environment(), nullptr);
  env_->release();
  env_ = nullptr;
  // Everything that would reach the environment now does nothing.
  for (const char* method : {"front", "back", "update", "updateType", "swap", "setAction", "show", "change"}) {
    call(l, method, {A::s("x")});
  }
  // The level and the change taking a bool still work without the environment: the layer is shown
  // again.
  call(l, "setLevel", {A::i(300)});
  call(l, "change", {A::b(true)});
  EXPECT_TRUE(l->layer()->isShown());
  // The last reference goes while the layer is shown: it leaves the display.
  l->release();
  // A frame is drawn after the layer leaves the display.
  frame();
}

TEST_F(EnvLayerTest, TheEnvironmentLetsGoOfItsObjectsWhenItGoes) {
  openStage();
  VNEnvLayer* l = envLayer();
  call(l, "show");
  call(l, "change");
  l->addRef();
  // Held by the environment's map and by a script handle.
  env_->adopt("cloud", l);
  env_->release();
  env_ = nullptr;
  EXPECT_EQ(l->environment(), nullptr);
  // Once the environment is gone, front has nothing to reach and does nothing.
  call(l, "front");
  l->release();
}

}  // namespace
