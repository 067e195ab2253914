/*
 * Implements the env layer: setters and script methods only record pending visibility, stage
 * position, depth and a redraw, and change applies them to one screen layer made on the first
 * show. change compares each pending value with its applied copy (appliedX_, appliedY_, appliedZ_,
 * appliedVisible_), marks the environment's stage and level flags only where they differ, then
 * copies pending into applied. Screen positions come from screenPositionOf, which projects locked
 * layers through the environment and places unlocked ones from the screen centre.
 */
#include "scenario/stage/VNEnvLayer.h"

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "presentation/layer/VNLayer.h"
#include "scenario/stage/StageLayerOps.h"
#include "scenario/stage/VNEnvironment.h"

const MethodEntry VNEnvLayer::kMethodTable[] = {
    {"表示", METHOD_SHOW},
    {"show", METHOD_SHOW},
    {"位置", METHOD_SET_POSITION},
    {"setOffset", METHOD_SET_POSITION},
    {"レベル", METHOD_SET_LEVEL},
    {"setLevel", METHOD_SET_LEVEL},
    {"描画", METHOD_DRAW},
    {"draw", METHOD_DRAW},
    {nullptr, 0},
};

VNEnvLayer::VNEnvLayer(VNEngine* engine, VNEnvironment* environment, const char* image, int type, int opacity,
                       int modeId, int dispMode, int clearMode, int x, int y, int offsetMode, int z, bool lock)
    : VNEnvImage(engine, environment, z),
      image_(image ? image : ""),
      modeId_(modeId),
      dispMode_(dispMode),
      clearMode_(clearMode),
      offsetMode_(offsetMode),
      lock_(lock),
      appliedX_(x),
      x_(x),
      appliedY_(y),
      y_(y),
      appliedZ_(z) {
  setDefaultTypeOpacity(type, opacity);
  setZorder(z);
}

VNEnvLayer::~VNEnvLayer() {
  if (layer_) layer_->release();
}

const char* VNEnvLayer::typeName() const { return "EnvLayer"; }

void VNEnvLayer::mergeMethodTables(VNMethodMap& map) {
  VNEnvImage::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNEnvLayer::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  if (layer_) layer_->addWaiter(waiter, timeout, interrupt);
}

// ---- pending settings ----------------------------------------------------------------------

void VNEnvLayer::show(bool on) {
  visible_ = on;
  setZorder(z_);  // behind the other images of its depth
  VNEnvironment* env = environment();
  if (on && dispMode_ != 0 && env) env->dropSingleLayers(this);
}

void VNEnvLayer::hide() {
  visible_ = false;
  setZorder(z_);
  resetProps(false);
  drawPending_ = false;
}

void VNEnvLayer::setStagePosition(int x, int y, int time) {
  x_ = x;
  y_ = y;
  positionTime_ = time;
}

void VNEnvLayer::drawImage(const char* name) {
  drawPending_ = true;
  drawImage_ = name ? name : "";
}

void VNEnvLayer::drawColour(int colour, int alpha) {
  drawPending_ = true;
  drawColour_ = colour;
  drawAlpha_ = alpha;
}

void VNEnvLayer::hideNow() {
  if (layer_ && layer_->isShown()) layer_->hide();
  visible_ = appliedVisible_ = false;
}

// ---- the stage protocol --------------------------------------------------------------------

void VNEnvLayer::change(IScriptThread* caller, bool update, bool cancelIfSkipping, bool applyLevels) {
  // A skipped change returns before anything is applied or copied into the applied values, so the
  // pending settings survive for changeAll.
  if (cancelIfSkipping && this->cancelIfSkipping(caller)) return;
  VNEnvironment* env = environment();
  if (visible_ != appliedVisible_) {
    if (visible_) {
      if (!layer_) {
        // Made at appliedZ_, not z_: if the depth is also pending, the branch at the depth check
        // below places it again at once and marks the levels.
        layer_ = new VNLayer(engine(), image_.c_str(), appliedZ_, offsetMode_, 0);
        layer_->setType(defaultType_);
        layer_->applyOpacity(defaultOpacity_);
        updatePosition(0, false);
        // A new screen layer takes its place in the depth order at the next applyLevels.
        if (env) env->markLevelsChanged();
      }
      layer_->show();
    } else if (layer_) {
      layer_->hide();
    }
    // Showing or hiding is a visible change: the next update has a transition to run.
    if (env) env->markStageChanged();
  }
  if (layer_) {
    // Read before the flag is cleared so that a redraw also re-places the layer below, even when
    // the position did not change.
    const bool drew = drawPending_;
    if (drawPending_) {
      if (!drawImage_.empty()) {
        // A failed image draw is reported only to a caller; a null caller stays silent.
        if (!layer_->drawImage(drawImage_.c_str()) && caller) {
          caller->printMessage("指定された画像を描画できません %s", drawImage_.c_str());
        }
      } else {
        layer_->drawColor(static_cast<uint32_t>(drawColour_), drawAlpha_);
      }
      if (env) env->markStageChanged();
    }
    applyTo(layer_);
    // A depth change moves the layer without animation, because the projected position and the
    // depth order both depend on z.
    if (z_ != appliedZ_) {
      updatePosition(0, false);
      if (env) {
        env->markStageChanged();
        env->markLevelsChanged();
      }
    } else if (x_ != appliedX_ || y_ != appliedY_ || drew) {
      // A skipping caller gets time 0: with positionTime_ 500 the move still jumps at once.
      updatePosition(caller && caller->isSkipping() ? 0 : positionTime_, false);
      if (env) env->markStageChanged();
    }
  }
  // Copied even with no screen layer, so moves made while never shown are absorbed; the first show
  // places the layer from x_, y_ and z_ directly.
  appliedZ_ = z_;
  appliedX_ = x_;
  appliedY_ = y_;
  appliedVisible_ = visible_;
  drawPending_ = false;
  if (applyLevels && env) env->applyLevels();
  if (update && env) env->updateType(caller, 2);
}

void VNEnvLayer::screenPositionOf(int x, int y, int z, int* sx, int* sy) const {
  VNEnvironment* env = environment();
  // Unlocked layers ignore z: with an 800 by 600 screen, (-100, 50) lands at (300, 350).
  if (lock_ && env) {
    env->projectPoint(x, y, z, sx, sy);
    return;
  }
  const int width = env ? env->screenWidth() : engine()->getScreenWidth();
  const int height = env ? env->screenHeight() : engine()->getScreenHeight();
  *sx = x + width / 2;
  *sy = y + height / 2;
}

void VNEnvLayer::updatePosition(int time, bool fromOld) {
  if (!layer_) return;
  int x = 0, y = 0;
  // The jump to the old position is only worth doing when the move is animated.
  if (time > 0 && fromOld) {
    screenPositionOf(appliedX_, appliedY_, appliedZ_, &x, &y);
    layer_->applyOffset(x, y);
  }
  screenPositionOf(x_, y_, z_, &x, &y);
  vnStageSetOffset(layer_, x, y, time);
}

void VNEnvLayer::reset() {
  // Hides, then applies silently (null caller), without a transition or a skip check, and
  // re-applies the depth order.
  hide();
  change(nullptr, false, false, true);
}

void VNEnvLayer::swap(IScriptThread* caller) {
  if (caller && caller->isSkipping()) return;
  // The planes are already swapped: the old picture is on the other plane, which holds its own
  // reference, and the copy shares the pixels until either one writes.
  if (!layer_ || !layer_->isShownOnOtherPlane()) return;
  // The copy is shown and becomes the layer that later changes reach; this object's reference to
  // the old one goes.
  auto* copy = new VNLayer(*layer_);
  copy->show();
  layer_->release();
  layer_ = copy;
}

void VNEnvLayer::applyLevel() {
  if (layer_) layer_->setLevel(z_, level_);
}

// ---- script methods --------------------------------------------------------------------------

void VNEnvLayer::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case METHOD_SHOW: show(args->argBool(0, true)); break;
    case METHOD_SET_POSITION: setStagePosition(args->argInt(0, 0), args->argInt(1, 0), args->argInt(2, 0)); break;
    case METHOD_SET_LEVEL: setZorder(args->argInt(0, 0)); break;
    case METHOD_DRAW:
      // With no arguments both draws are recorded; drawImage_ is empty, so change draws colour 0
      // with alpha 0.
      if (args->argCount() == 0) {
        drawImage("");
        drawColour(0, 0);
      } else if (args->argType(0) == IScriptThread::ARG_INT) {
        // An integer first argument means a colour; its alpha defaults to 255.
        drawColour(args->argInt(0, 0), args->argInt(1, 255));
      } else {
        drawImage(args->argString(0, ""));
      }
      break;
    default: VNEnvImage::invoke(args, id); break;
  }
}
