/*
 * Implements the layer animation families. Each module's step turns the engine clock since its
 * first step into t, held at the duration for a timed module, and its apply(t) maps t to a value
 * that it pushes through the layer's own operations (applyOffset, setActionOffset, applyRotate,
 * applyZoom, applyOpacity, applyBlur, show, hide). Products and differences of script values are
 * widened to long long or __int128 and clamped back into int, so extreme arguments saturate
 * instead of wrapping. vnCreateLayerModule picks the class for a slot and type, and each
 * constructor reads its start values from the layer at that moment. The type names are also
 * registered as Lua globals.
 */
#include "presentation/layer/VNLayerModule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "engine/script/VNLua.h"
#include "platform/compose/QelPlain.h"
#include "platform/util/QelRandom.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The entry with a null name closes the table.
const VNScriptConstant kModuleConstants[] = {
    {"MOVE_NORMAL", MOVE_NORMAL},           {"MOVE_ACCEL", MOVE_ACCEL},
    {"MOVE_DECEL", MOVE_DECEL},             {"MOVE_PARABOLA", MOVE_PARABOLA},
    {"MOVE_STOP", MOVE_STOP},
    {"ACTION_BIBRATE", ACTION_BIBRATE},     {"ACTION_JUMP", ACTION_JUMP},
    {"ACTION_JUMPONCE", ACTION_JUMPONCE},   {"ACTION_WAVE", ACTION_WAVE},
    {"ACTION_WAVEONCE", ACTION_WAVEONCE},   {"ACTION_FALL", ACTION_FALL},
    {"ACTION_STOP", ACTION_STOP},
    {"ROTATE_NORMAL", ROTATE_NORMAL},       {"ROTATE_BIBRATE", ROTATE_BIBRATE},
    {"ROTATE_TUMBLE", ROTATE_TUMBLE},       {"ROTATE_PENDULUM", ROTATE_PENDULUM},
    {"ROTATE_FALLDOWN", ROTATE_FALLDOWN},   {"ROTATE_TO", ROTATE_TO},
    {"ROTATE_STOP", ROTATE_STOP},
    {"ZOOM_NORMAL", ZOOM_NORMAL},           {"ZOOM_VROTATE", ZOOM_VROTATE},
    {"ZOOM_HROTATE", ZOOM_HROTATE},         {"ZOOM_HEARTBEAT", ZOOM_HEARTBEAT},
    {"ZOOM_BIBRATE", ZOOM_BIBRATE},         {"ZOOM_STOP", ZOOM_STOP},
    {"MODE_BLINK", MODE_BLINK},             {"MODE_FADE", MODE_FADE},
    {"MODE_FADETO", MODE_FADETO},           {"MODE_STOP", MODE_STOP},
    {nullptr, 0},
};

// Saturates instead of wrapping: 3,000,000,000 becomes INT_MAX.
int clampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// a × b / c with C's truncating division, without the product wrapping.
long long mulDiv(long long a, long long b, long long c) {
  // The 128-bit product of two long longs cannot overflow, and the division truncates toward zero,
  // so mulDiv(-7, 1, 2) is -3. c must not be 0, and every caller here checks its divisor first.
  const __int128 q = static_cast<__int128>(a) * b / c;
  return static_cast<long long>(std::clamp<__int128>(q, LLONG_MIN, LLONG_MAX));
}

// Truncation toward zero; a value no int can hold is held at the int limits (a cast would be
// undefined), and a result with no meaning is 0.
long long truncate(double v) {
  if (std::isnan(v)) return 0;
  // Although the result is a long long, it is held to the int range, and infinities land on the
  // limits.
  return static_cast<long long>(std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// t × v / 1000 degrees, in radians: v degrees per second.
double phase(int t, int v) { return static_cast<double>(t) * v * 2 * kPi / 360000; }

// A random shift of up to v / 2 each way, one draw of the engine rand.
long long jitter(int v) { return mulDiv(qelRand(), v, kQelRandMax + 1) - v / 2; }

}  // namespace

// A null Lua state registers nothing.
void vnRegisterLayerModuleConstants(lua_State* L) {
  if (L) vnRegisterScriptConstants(L, kModuleConstants);
}

// ---- the common step ----------------------------------------------------------------------------

bool VNLayerBaseModule::step(int now, bool skip) {
  // The clock is fixed at the first step, not at construction, so t counts from the first
  // displayed frame after the install.
  if (notStarted_) {
    start_ = now;
    notStarted_ = false;
  }
  // Widened before subtracting, so a far-off start saturates instead of overflowing.
  int t = clampInt(static_cast<long long>(now) - start_);
  // A skipping tick ends a timed module at its last value; an endless one goes on.
  if (duration_ != 0 && (t >= duration_ || skip)) {
    // Example: duration 500 and 530 ms since the first step gives t = 500 and the final value. A
    // skip gives t = 500 even on the first frame.
    finished_ = true;
    t = duration_;
  }
  // apply may call finish itself, as the parabola and the once kinds do, and that is returned here
  // as well.
  apply(t);
  return finished_;
}

// ---- move ---------------------------------------------------------------------------------------

VNLayerMoveModule::VNLayerMoveModule(VNLayerBase* layer, int duration, int x, int y, int p3)
    : VNLayerBaseModule(layer, duration, x, y, p3) {
  // The start is the logical offset at install time. dx_ and dy_ are long long so that target
  // minus start cannot overflow.
  layer->getOffset(&startX_, &startY_);
  dx_ = static_cast<long long>(x) - startX_;
  dy_ = static_cast<long long>(y) - startY_;
}

void VNLayerMoveModule::place(long long x, long long y) { layer_->applyOffset(clampInt(startX_ + x), clampInt(startY_ + y)); }

void VNLayerNormalMoveModule::apply(int t) {
  if (duration_ == 0) {
    place(dx_, dy_);  // endless: the target again every frame
    return;
  }
  // Linear: duration 1000, dx 200 and t 250 place the layer 50 pixels along.
  place(mulDiv(t, dx_, duration_), mulDiv(t, dy_, duration_));
}

void VNLayerAccelMoveModule::apply(int t) {
  if (duration_ == 0) {
    place(dx_, dy_);
    return;
  }
  // Eases in: t 500 of 1000 with dx 200 gives 0.25 × 200 = 50.
  const double u = static_cast<double>(t) / duration_;
  place(truncate(u * u * dx_), truncate(u * u * dy_));
}

void VNLayerDecelMoveModule::apply(int t) {
  if (duration_ == 0) {
    place(dx_, dy_);
    return;
  }
  // Eases out: u 0.5 gives 1 − 0.25 = 0.75, so dx 200 moves 150.
  const double r = 1 - static_cast<double>(t) / duration_;
  const double v = 1 - r * r;
  place(truncate(v * dx_), truncate(v * dy_));
}

// span_ is twice the peak time p3 when one is given, or else the duration.
VNLayerParabolaMoveModule::VNLayerParabolaMoveModule(VNLayerBase* layer, int duration, int x, int y, int p3)
    : VNLayerMoveModule(layer, duration, x, y, p3), span_(p3 != 0 ? 2LL * p3 : duration) {}

void VNLayerParabolaMoveModule::apply(int t) {
  // With no duration and no peak time there is nothing to divide by, so the layer jumps to the
  // horizontal target and ends.
  if (span_ == 0) {
    place(dx_, 0);
    finish();
    return;
  }
  const double d = 2.0 * t / static_cast<double>(span_);
  // The target (x, y) is reached at d = 1, which is the peak time, and y comes back to its start
  // at d = 2. Example: p3 0, duration 1000, dx 100, dy −50 gives (100, −50) at t 500 and (200, 0)
  // at t 1000.
  place(truncate(d * dx_), truncate((1 - (1 - d) * (1 - d)) * dy_));
}

// ---- action -------------------------------------------------------------------------------------

bool VNLayerActionModule::step(int now, bool skip) {
  const bool done = VNLayerBaseModule::step(now, skip);
  // A finished action drops its displacement, so the layer settles back on its logical place.
  if (done) shift(0, 0);
  return done;
}

void VNLayerActionModule::shift(int ax, int ay) {
  layer_->setActionOffset(ax, ay);
  // The base updatePosition does nothing; a layer class that overrides it is what moves the plain
  // by the new offset.
  layer_->updatePosition();
}

void VNLayerBibrateActionModule::apply(int t) {
  // Draws only once t reaches nextTime_. When p2 is 0, nextTime_ never advances, so every frame
  // shakes again.
  if (t < nextTime_) return;
  // Each jitter lies between about −p1/2 and +p1/2. Keeping the two draws in this order keeps a
  // seeded run the same.
  const int ay = clampInt(jitter(p1_));  // the first draw is the vertical one
  const int ax = clampInt(jitter(p1_));
  shift(ax, ay);
  if (p2_ != 0) nextTime_ += p2_;
}

// The periodic kinds divide by their period; without one they stand still (and the once kinds
// end at once) instead of dividing by zero. A once kind runs half a period from the opposite
// phase, so it goes the other way and ends where it began.
void VNLayerActionModule::swing(int t, bool once, bool vertical) {
  // p2 is the period in ms and p1 the amplitude in pixels.
  if (p2_ <= 0) {
    shift(0, 0);
    if (once) finish();
    return;
  }
  if (once && t >= p2_ / 2) {
    t = p2_ / 2;
    finish();
  }
  // Example: p1 10, p2 1000, t 250 gives sin(π/2) × 10 = 10 for the repeating kinds and −10 for a
  // once kind. At t 500 the once kind returns to 0.
  const int d = clampInt(truncate(std::sin(2 * kPi * t / p2_ + (once ? kPi : 0)) * p1_));
  if (vertical) {
    shift(0, d);
  } else {
    shift(d, 0);
  }
}

void VNLayerJumpActionModule::apply(int t) { swing(t, false, true); }
void VNLayerJumpOnceActionModule::apply(int t) { swing(t, true, true); }
void VNLayerWaveActionModule::apply(int t) { swing(t, false, false); }
void VNLayerWaveOnceActionModule::apply(int t) { swing(t, true, false); }

// p2 is the fall time.
void VNLayerFallActionModule::apply(int t) {
  if (p2_ <= 0) {
    shift(0, 0);
    finish();
    return;
  }
  if (t >= p2_) {
    t = p2_;
    finish();
  }
  // The displacement rises from −p1 to 0: p1 100, p2 400 and t 100 give 25 − 100 = −75.
  shift(0, clampInt(mulDiv(t, p1_, p2_) - p1_));
}

// ---- rotate -------------------------------------------------------------------------------------

VNLayerRotateModule::VNLayerRotateModule(VNLayerBase* layer, int duration, int p1, int p2)
    : VNLayerBaseModule(layer, duration, p1, p2), startAngle_(layer->angle()) {}

// The remainder keeps the sign, as C's does: a turn backward gives negative angles.
void VNLayerNormalRotateModule::apply(int t) { layer_->applyRotate(clampInt((mulDiv(t, p1_, 1000) + startAngle_) % 360)); }

void VNLayerBibrateRotateModule::apply(int t) {
  // p1 is the amplitude in degrees and p2 the speed in degrees per second. Example: p2 360 and t
  // 250 give a phase of π/2, so the angle is start + p1.
  layer_->applyRotate(clampInt((truncate(std::sin(phase(t, p2_)) * p1_) + startAngle_) % 360));
}

void VNLayerFallDownRotateModule::apply(int t) {
  if (duration_ == 0) {
    // With no duration the whole turn p1 is applied at once.
    layer_->applyRotate(clampInt((static_cast<long long>(startAngle_) + p1_) % 360));
    finish();
    return;
  }
  // t × p1 × t / T²: squared times pass the int range within seconds.
  const __int128 turn = static_cast<__int128>(t) * p1_ * t / (static_cast<__int128>(duration_) * duration_);
  // Quadratic, reaching p1 at t = T: p1 90, T 1000 and t 500 give 22 degrees.
  layer_->applyRotate(clampInt((static_cast<long long>(turn) + startAngle_) % 360));
}

void VNLayerToRotateModule::apply(int t) {
  if (duration_ == 0) {
    layer_->applyRotate(p1_);
    finish();
    return;
  }
  // Not reduced modulo 360, so the angle ends exactly at p1. Example: start 30, p1 90, duration
  // 600 and t 300 give 60.
  layer_->applyRotate(clampInt(startAngle_ + mulDiv(t, static_cast<long long>(p1_) - startAngle_, duration_)));
}

// ---- zoom ---------------------------------------------------------------------------------------

VNLayerZoomModule::VNLayerZoomModule(VNLayerBase* layer, int duration, int p1, int p2)
    : VNLayerBaseModule(layer, duration, p1, p2), startZoomX_(layer->zoomX()), startZoomY_(layer->zoomY()) {}

// Only the horizontal start zoom is read, and both axes then get the same value.
VNLayerNormalZoomModule::VNLayerNormalZoomModule(VNLayerBase* layer, int duration, int p1, int p2)
    : VNLayerZoomModule(layer, duration, p1, p2), delta_(static_cast<long long>(p1) - startZoomX_) {}

void VNLayerNormalZoomModule::apply(int t) {
  if (duration_ == 0) {
    layer_->applyZoom(p1_, p1_);
    finish();
    return;
  }
  const double u = static_cast<double>(t) / duration_;
  // Growing eases in and shrinking eases out. 100 to 200 at u 0.5 gives 125, and 200 to 100 gives
  // 200 − 75 = 125.
  const double f = delta_ >= 0 ? u * u : 1 - (1 - u) * (1 - u);
  const int z = clampInt(truncate(f * delta_) + startZoomX_);
  layer_->applyZoom(z, z);
}

void VNLayerVRotateZoomModule::apply(int t) {
  // p1 is degrees per second; past a quarter turn the cosine, and with it the horizontal zoom,
  // goes below zero.
  layer_->applyZoom(clampInt(truncate(std::cos(phase(t, p1_)) * startZoomX_)), startZoomY_);
}

void VNLayerHRotateZoomModule::apply(int t) {
  layer_->applyZoom(startZoomX_, clampInt(truncate(std::cos(phase(t, p1_)) * startZoomY_)));
}

VNLayerHeartBeatZoomModule::VNLayerHeartBeatZoomModule(VNLayerBase* layer, int duration, int p1, int p2)
    : VNLayerZoomModule(layer, duration, p1, p2), delta_(static_cast<long long>(p1) - startZoomX_) {}

void VNLayerHeartBeatZoomModule::apply(int t) {
  if (duration_ == 0) {
    finish();  // a beat needs a length: nothing changes
    return;
  }
  // Rises from the start zoom to p1 at T/2 and falls back at T. With start 100, p1 120 and T 1000,
  // t 500 gives 120.
  const int z = clampInt(truncate(std::sin(kPi * t / duration_) * delta_) + startZoomX_);
  layer_->applyZoom(z, z);
}

void VNLayerBibrateZoomModule::apply(int t) {
  // step sets finished_ before this last apply, so a timed or skipped shake ends on the start
  // zoom.
  if (finished_) {
    layer_->applyZoom(startZoomX_, startZoomY_);
    return;
  }
  if (t < nextTime_) return;
  const int zy = clampInt(startZoomY_ + jitter(p1_));  // the first draw is the vertical one
  const int zx = clampInt(startZoomX_ + jitter(p1_));
  layer_->applyZoom(zx, zy);
  if (p2_ != 0) nextTime_ += p2_;
}

// ---- mode ---------------------------------------------------------------------------------------

void VNLayerBlinkModeModule::apply(int t) {
  const long long cycle = static_cast<long long>(p1_) + p2_;
  if (cycle <= 0) {
    // No on and off times to divide by: the layer stays shown.
    layer_->show();
    finish();
    return;
  }
  // p1 ms shown, then p2 ms hidden. With p1 300 and p2 200, t 650 gives 650 % 500 = 150, so the
  // layer is shown.
  if (t % cycle < p1_) {
    layer_->show();
  } else {
    layer_->hide();
  }
}

VNLayerFadeModeModule::VNLayerFadeModeModule(VNLayerBase* layer, int duration, int p1, int p2)
    : VNLayerBaseModule(layer, duration, p1, p2), savedOpacity_(layer->opacity()) {
  // With a fade-in time the layer starts transparent and rises to the opacity it had.
  if (p1 > 0) layer->applyOpacity(0);
}

void VNLayerFadeModeModule::apply(int t) {
  long long at = t;
  // Lasts p1 + p2 ms regardless of duration_.
  const long long end = static_cast<long long>(p1_) + p2_;
  if (at >= end) {
    at = end;
    finish();
  }
  // Example: saved 80, p1 200, p2 400. t 100 gives 40 on the way in, t 400 gives (600 − 400) × 80
  // / 400 = 40 on the way out, and t 600 gives 0 and ends.
  if (at < p1_ && p1_ > 0) {
    layer_->applyOpacity(clampInt(mulDiv(at, savedOpacity_, p1_)));
  } else if (p2_ > 0) {
    layer_->applyOpacity(clampInt(mulDiv(end - at, savedOpacity_, p2_)));
  } else {
    layer_->applyOpacity(savedOpacity_);
  }
}

VNLayerFadeToModeModule::VNLayerFadeToModeModule(VNLayerBase* layer, int duration, int p1, int p2)
    : VNLayerBaseModule(layer, duration, p1, p2), startOpacity_(layer->opacity()) {}

void VNLayerFadeToModeModule::apply(int t) {
  if (duration_ == 0) {
    layer_->applyOpacity(p1_);  // endless: the target every frame
    return;
  }
  // Linear from the opacity at install to p1: 100 to 0 over 1000 ms gives 75 at t 250.
  layer_->applyOpacity(clampInt(startOpacity_ + mulDiv(static_cast<long long>(p1_) - startOpacity_, t, duration_)));
}

// ---- effect -------------------------------------------------------------------------------------

VNLayerBlurEffectModule::VNLayerBlurEffectModule(VNLayerBase* layer, int duration, int p1, int p2)
    : VNLayerBaseModule(layer, duration, p1, p2), startBlurType_(layer->blurType()) {}

void VNLayerBlurEffectModule::apply(int t) {
  if (duration_ == 0) {
    layer_->applyBlur(p1_);
    finish();
    return;
  }
  // Each kernel change recomputes the blurred picture, so only a new type is applied.
  const int b = clampInt(startBlurType_ + mulDiv(static_cast<long long>(p1_) - startBlurType_, t, duration_));
  if (b != layer_->blurType()) layer_->applyBlur(b);
}

// ---- installing ---------------------------------------------------------------------------------

VNLayerBaseModule* vnCreateLayerModule(VNLayerBase* l, int slot, int type, int time, int p1, int p2, int p3) {
  // Returns a new module for the caller to own, or null for a STOP or unknown type. Each
  // constructor reads the layer now, so the start values are those at install time.
  switch (slot) {
    case VNLayerBase::MODULE_MOVE:
      switch (type) {
        case MOVE_NORMAL: return new VNLayerNormalMoveModule(l, time, p1, p2, p3);
        case MOVE_ACCEL: return new VNLayerAccelMoveModule(l, time, p1, p2, p3);
        case MOVE_DECEL: return new VNLayerDecelMoveModule(l, time, p1, p2, p3);
        case MOVE_PARABOLA: return new VNLayerParabolaMoveModule(l, time, p1, p2, p3);
        default: return nullptr;
      }
    case VNLayerBase::MODULE_ACTION:
      switch (type) {
        case ACTION_BIBRATE: return new VNLayerBibrateActionModule(l, time, p1, p2);
        case ACTION_JUMP: return new VNLayerJumpActionModule(l, time, p1, p2);
        case ACTION_JUMPONCE: return new VNLayerJumpOnceActionModule(l, time, p1, p2);
        case ACTION_WAVE: return new VNLayerWaveActionModule(l, time, p1, p2);
        case ACTION_WAVEONCE: return new VNLayerWaveOnceActionModule(l, time, p1, p2);
        case ACTION_FALL: return new VNLayerFallActionModule(l, time, p1, p2);
        default: return nullptr;
      }
    case VNLayerBase::MODULE_ROTATE:
      // The swinging kinds differ only in their pivot, which stays set after they end.
      switch (type) {
        case ROTATE_NORMAL: return new VNLayerNormalRotateModule(l, time, p1, p2);
        // The pivot is set on the layer before the module is made and is never reset by the
        // module.
        case ROTATE_BIBRATE:
          l->setAffineOffset(AFFINEOFFSET_CENTER, AFFINEOFFSET_CENTER);
          return new VNLayerBibrateRotateModule(l, time, p1, p2);
        case ROTATE_TUMBLE:
          l->setAffineOffset(AFFINEOFFSET_CENTER, AFFINEOFFSET_BOTTOM);
          return new VNLayerBibrateRotateModule(l, time, p1, p2);
        case ROTATE_PENDULUM:
          l->setAffineOffset(AFFINEOFFSET_CENTER, AFFINEOFFSET_TOP);
          return new VNLayerBibrateRotateModule(l, time, p1, p2);
        case ROTATE_FALLDOWN:
          l->setAffineOffset(AFFINEOFFSET_CENTER, AFFINEOFFSET_BOTTOM);
          return new VNLayerFallDownRotateModule(l, time, p1, p2);
        case ROTATE_TO: return new VNLayerToRotateModule(l, time, p1, p2);
        default: return nullptr;
      }
    case VNLayerBase::MODULE_ZOOM:
      switch (type) {
        case ZOOM_NORMAL: return new VNLayerNormalZoomModule(l, time, p1, p2);
        case ZOOM_VROTATE: return new VNLayerVRotateZoomModule(l, time, p1, p2);
        case ZOOM_HROTATE: return new VNLayerHRotateZoomModule(l, time, p1, p2);
        case ZOOM_HEARTBEAT: return new VNLayerHeartBeatZoomModule(l, time, p1, p2);
        case ZOOM_BIBRATE: return new VNLayerBibrateZoomModule(l, time, p1, p2);
        default: return nullptr;
      }
    case VNLayerBase::MODULE_MODE:
      switch (type) {
        case MODE_BLINK: return new VNLayerBlinkModeModule(l, time, p1, p2);
        case MODE_FADE: return new VNLayerFadeModeModule(l, time, p1, p2);
        case MODE_FADETO: return new VNLayerFadeToModeModule(l, time, p1, p2);
        default: return nullptr;
      }
    case VNLayerBase::MODULE_EFFECT:
      // Blur is the only effect kind.
      return type == LAYER_EFFECT_BLUR ? new VNLayerBlurEffectModule(l, time, p1, p2) : nullptr;
    default: return nullptr;
  }
}
