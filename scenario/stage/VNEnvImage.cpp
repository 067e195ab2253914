/*
 * Holds an environment image's pending display settings (blend type, opacity with an optional
 * start value, rotation, zoom, blur, affine origin, a move and an action) and pushes them onto a
 * layer in applyTo. Setters and script methods only record values. applyTo compares each value
 * with the layer's current one, starts a timed change through the stage layer operations, checks
 * each kind against the user's effect settings, and marks the stage changed. clearProp(true) sets
 * force_, which makes the next applyTo send opacity, rotation, zoom and blur even when they
 * already match. setZorder moves the image in the environment's level order, and the layers follow
 * at the next applyLevels.
 */
#include "scenario/stage/VNEnvImage.h"

#include <cstdint>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "presentation/layer/VNLayerBase.h"
#include "scenario/stage/StageLayerOps.h"
#include "scenario/stage/VNEnvironment.h"

const MethodEntry VNEnvImage::kMethodTable[] = {
    {"移動", METHOD_SET_OFFSET},
    {"setOffset", METHOD_SET_OFFSET},
    {"不透明度", METHOD_SET_OPACITY},
    {"setOpacity", METHOD_SET_OPACITY},
    {"回転", METHOD_SET_ROTATE},
    {"setRotate", METHOD_SET_ROTATE},
    {"拡大", METHOD_SET_ZOOM},
    {"setZoom", METHOD_SET_ZOOM},
    {"ぼかし", METHOD_SET_BLUR},
    {"setBlur", METHOD_SET_BLUR},
    {"変形原点", METHOD_SET_AFFINE_OFFSET},
    {"setAffineOffset", METHOD_SET_AFFINE_OFFSET},
    {"アクション", METHOD_SET_ACTION},
    {"アク", METHOD_SET_ACTION},
    {"setAction", METHOD_SET_ACTION},
    {"隠す", METHOD_HIDE},
    {"hide", METHOD_HIDE},
    {"最前列", METHOD_FRONT},
    {"front", METHOD_FRONT},
    {"最後列", METHOD_BACK},
    {"back", METHOD_BACK},
    {"初期モード", METHOD_CLEAR_PROP},
    {"clearProp", METHOD_CLEAR_PROP},
    {"合成種別", METHOD_SET_TYPE},
    {"setType", METHOD_SET_TYPE},
    {"初期化", METHOD_CLEAR_ACTION},
    {"clearAction", METHOD_CLEAR_ACTION},
    {nullptr, 0},
};

VNEnvImage::VNEnvImage(VNEngine* engine, VNEnvironment* environment, int z)
    : VNEnvObject(engine, environment), z_(z) {}

VNEnvImage::~VNEnvImage() = default;

void VNEnvImage::mergeMethodTables(VNMethodMap& map) {
  VNEnvObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

// ---- pending settings ----------------------------------------------------------------------

int VNEnvImage::normalizeAngle(int angle) {
  // In 64 bits: a script may pass an angle near the int limits.
  const int64_t a = angle;
  // Reduces to -180..180: 190 gives 190-360*1 = -170, 540 gives 540-360*1 = 180, and -190 gives
  // 170. -180 and 180 stay as they are.
  if (a > 180) return static_cast<int>(a - 360 * ((a + 179) / 360));
  if (a < -180) return static_cast<int>(a + 360 * ((179 - a) / 360));
  return angle;
}

void VNEnvImage::setZorder(int z) {
  VNEnvironment* env = environment();
  // Moving to a greater z puts the image in front of everything at that depth. The same or a
  // smaller z puts it behind. Without an environment the level is kept.
  const int level = !env ? level_ : z > z_ ? env->levelBeforeAll(z) : env->levelBehindAll(z);
  if (env && (z != z_ || level != level_)) {
    // A new place in the depth order reaches the layers at the next applyLevels.
    env->markStageChanged();
    env->markLevelsChanged();
  }
  z_ = z;
  level_ = level;
}

void VNEnvImage::setOpacity(int opacity, int time, int start) {
  // A negative opacity leaves the target alone. A start of 0 or more is shown first at the next
  // applyTo, before the timed change.
  if (opacity >= 0) {
    opacity_ = opacity;
    opacityTime_ = time;
  }
  if (start >= 0) {
    startOpacity_ = start;
    startOpacityPending_ = true;
  }
}

bool VNEnvImage::setAction(const char* name, int time) {
  VNEnvironment* env = environment();
  if (!env || !name) return false;
  const int index = env->getActionIndex(name, false);
  if (index < 0) return false;
  // Only a known action is recorded. An unknown name changes nothing and returns false.
  actionPending_ = true;
  actionIndex_ = index;
  actionTime_ = time;
  return true;
}

void VNEnvImage::clearAction() {
  actionPending_ = true;
  // A pending action with index -1 makes applyTo stop the layer's module.
  actionIndex_ = -1;
  actionTime_ = -1;
}

void VNEnvImage::clearProp(bool force) {
  type_ = defaultType_;
  opacity_ = defaultOpacity_;
  rotation_ = 0;
  zoom_ = 100;
  blur_ = 0;
  // This is the same value the setAffineOffset script method uses as its default.
  affineX_ = affineY_ = -100000;
  startOpacityPending_ = false;
  opacityTime_ = rotationTime_ = zoomTime_ = blurTime_ = 0;
  force_ = force;
}

void VNEnvImage::clearTimes() {
  // Targets are kept and only their times are cleared, so the pending values apply at once.
  startOpacityPending_ = false;
  opacityTime_ = rotationTime_ = zoomTime_ = blurTime_ = 0;
}

void VNEnvImage::resetProps(bool force) {
  clearAction();
  clearProp(force);
}

void VNEnvImage::cancelPending() {
  clearAction();
  clearTimes();
}

void VNEnvImage::setDefaultTypeOpacity(int type, int opacity) {
  // Sets both the default and the current value, so clearProp returns to these.
  defaultType_ = type_ = type;
  defaultOpacity_ = opacity_ = opacity;
}

void VNEnvImage::setMove(int x, int y, int time) {
  movePending_ = true;
  moveX_ = x;
  moveY_ = y;
  moveTime_ = time;
}

void VNEnvImage::setRotate(int angle, int time) {
  rotation_ = normalizeAngle(angle);
  rotationTime_ = time;
}

void VNEnvImage::setZoom(int zoom, int time) {
  zoom_ = zoom;
  zoomTime_ = time;
}

void VNEnvImage::setBlur(int type, int time) {
  blur_ = type;
  blurTime_ = time;
}

void VNEnvImage::setAffineOffset(int x, int y) {
  affineX_ = x;
  affineY_ = y;
}

// ---- applying --------------------------------------------------------------------------------

bool VNEnvImage::effectAllowed(int kind) const {
  const VNEngine* e = engine();
  // Without an engine every kind is allowed.
  if (!e) return true;
  const VNUserSettings& s = e->settings();
  if (s.noEffect) return false;
  // Kind k needs bit 1<<k in eachEffectFlag; kind 2 needs the value 4.
  if (!(s.eachEffectFlag & (1 << kind))) return false;
  // Rotation and zoom keep playing while skipping: only the other kinds give way to skipEffect.
  if (kind != EFFECT_ROTATE && kind != EFFECT_ZOOM && s.skipEffect && e->isSkipping()) return false;
  return true;
}

void VNEnvImage::applyTo(VNLayerBase* layer) {
  if (!layer) return;
  VNEnvironment* env = environment();
  auto changed = [env] {
    if (env) env->markStageChanged();
  };
  if (actionPending_) {
    if (actionIndex_ < 0) {
      layer->stop();
      changed();
    } else if (effectAllowed(EFFECT_ACTION)) {
      if (const EnvActionRow* row = env ? env->actionRow(actionIndex_) : nullptr) {
        // A time of -1 becomes the row's time and is kept in actionTime_.
        if (actionTime_ == -1) actionTime_ = row->time;
        layer->setModule(row->kind, row->type, actionTime_, row->p1, row->p2, row->p3);
        layer->startModuleThread(false);
        changed();
      }
    }
    // The pending flag clears even when the effect was not allowed, so that action is dropped, not
    // retried.
    actionPending_ = false;
  }
  if (type_ != layer->blendType()) {
    layer->setType(type_);
    changed();
  }
  if (opacity_ != layer->opacity() || startOpacityPending_ || force_) {
    // Opacity 0 or 100 is applied even with effects off, so fully showing or hiding still works.
    // Other values need the opacity effect.
    if (opacity_ == 0 || opacity_ == 100 || effectAllowed(EFFECT_OPACITY)) {
      if (startOpacityPending_) layer->applyOpacity(startOpacity_);
      vnStageSetOpacity(layer, opacity_, opacityTime_);
      changed();
    }
    // The start value is consumed whether or not the opacity was sent.
    startOpacityPending_ = false;
  }
  // Rotation back to 0 is always allowed; another angle needs the rotate effect. The affine origin
  // is set before each rotate or zoom.
  if ((rotation_ != layer->angle() || force_) && (rotation_ == 0 || effectAllowed(EFFECT_ROTATE))) {
    layer->setAffineOffset(affineX_, affineY_);
    vnStageSetRotate(layer, rotation_, rotationTime_);
    changed();
  }
  if ((zoom_ != layer->zoomX() || zoom_ != layer->zoomY() || force_) && (zoom_ == 100 || effectAllowed(EFFECT_ZOOM))) {
    layer->setAffineOffset(affineX_, affineY_);
    vnStageSetZoom(layer, zoom_, zoomTime_);
    changed();
  }
  if ((blur_ != layer->blurType() || force_) && (blur_ == 0 || effectAllowed(EFFECT_BLUR))) {
    vnStageSetBlur(layer, blur_, blurTime_);
    changed();
  }
  // Forcing lasts for a single applyTo.
  force_ = false;
  if (movePending_) {
    vnStageSetOffset(layer, moveX_, moveY_, moveTime_);
    movePending_ = false;
    changed();
  }
}

// ---- script methods --------------------------------------------------------------------------

void VNEnvImage::invoke(IScriptThread* args, int id) {
  if (!args) return;
  VNEnvironment* env = environment();
  switch (id) {
    case METHOD_SET_OFFSET: setMove(args->argInt(0, 0), args->argInt(1, 0), args->argInt(2, 0)); break;
    case METHOD_SET_OPACITY: setOpacity(args->argInt(0, 100), args->argInt(1, 0), -1); break;
    case METHOD_SET_ROTATE: setRotate(args->argInt(0, 0), args->argInt(1, 0)); break;
    case METHOD_SET_ZOOM: setZoom(args->argInt(0, 100), args->argInt(1, 0)); break;
    case METHOD_SET_BLUR: setBlur(args->argInt(0, 0), args->argInt(1, 0)); break;
    case METHOD_SET_AFFINE_OFFSET: setAffineOffset(args->argInt(0, -100000), args->argInt(1, -100000)); break;
    case METHOD_SET_ACTION:
      // With no arguments the action is cleared instead of looked up.
      if (args->argCount() == 0) {
        clearAction();
      } else {
        const char* name = args->argString(0, "");
        if (!setAction(name, args->argInt(1, -1))) args->printMessage("不明なアクション指定: %s", name);
      }
      break;
    case METHOD_HIDE: hide(); break;
    case METHOD_FRONT:
      if (env) env->frontImage(this);
      break;
    case METHOD_BACK:
      if (env) env->backImage(this);
      break;
    case METHOD_CLEAR_PROP: clearProp(false); break;
    case METHOD_SET_TYPE: setType(args->argInt(0, 0)); break;
    case METHOD_CLEAR_ACTION: clearAction(); break;
    case METHOD_BY_NAME: {
      const char* name = args->argText(0);
      if (!name) {
        args->printMessage("指定がありません");
      } else if (!setAction(name, args->argInt(1, -1))) {
        args->printMessage("不明な指定: %s", name);
      }
      break;
    }
    default: VNEnvObject::invoke(args, id); break;
  }
}
