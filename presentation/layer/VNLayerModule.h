// The animation modules of a layer, one family per slot: move, action, rotate, zoom, mode and
// effect. A module reads its start values from the layer when it is installed, and from then on
// turns the time since its first step into a value once per displayed frame (the layer's thread
// calls step). The formulas are integer where the value is a ratio of times and real, truncated
// toward zero, where it is a curve; products of times and parameters are taken in 64 bits so
// long or large animations do not wrap. The jittering kinds draw from the engine rand, one draw
// per value, in a fixed order, so a seeded run repeats exactly.
#pragma once
#include "presentation/layer/VNLayerBase.h"

// Module type values, as scripts give them (Lua globals of the same names).
enum { MOVE_NORMAL = 0, MOVE_ACCEL = 1, MOVE_DECEL = 2, MOVE_PARABOLA = 3, MOVE_STOP = 4 };
enum { ACTION_BIBRATE = 0, ACTION_JUMP = 1, ACTION_JUMPONCE = 2, ACTION_WAVE = 3, ACTION_WAVEONCE = 4, ACTION_FALL = 5, ACTION_STOP = 6 };
enum { ROTATE_NORMAL = 0, ROTATE_BIBRATE = 1, ROTATE_TUMBLE = 2, ROTATE_PENDULUM = 3, ROTATE_FALLDOWN = 4, ROTATE_TO = 5, ROTATE_STOP = 6 };
enum { ZOOM_NORMAL = 0, ZOOM_VROTATE = 1, ZOOM_HROTATE = 2, ZOOM_HEARTBEAT = 3, ZOOM_BIBRATE = 4, ZOOM_STOP = 5 };
enum { MODE_BLINK = 0, MODE_FADE = 1, MODE_FADETO = 2, MODE_STOP = 3 };
enum { LAYER_EFFECT_BLUR = 0 };  // the effect slot's one kind; any other value clears the slot

// The module of that slot and type over the layer as it stands now, or null for a STOP or
// unknown type. Kinds that need a pivot set it on the layer here (it stays after they end).
VNLayerBaseModule* vnCreateLayerModule(VNLayerBase* layer, int slot, int type, int time, int p1, int p2, int p3);

// The MOVE_, ACTION_, ROTATE_, ZOOM_ and MODE_ families as Lua globals.
void vnRegisterLayerModuleConstants(lua_State* L);

// ---- move: the logical position, from where the layer was to (x, y) --------------------------

class VNLayerMoveModule : public VNLayerBaseModule {
 public:
  VNLayerMoveModule(VNLayerBase* layer, int duration, int x, int y, int p3);

 protected:
  void place(long long x, long long y);
  int startX_, startY_;  // the layer's offset at install
  long long dx_, dy_;    // target minus start
};

class VNLayerNormalMoveModule : public VNLayerMoveModule {
 public:
  using VNLayerMoveModule::VNLayerMoveModule;
  void apply(int t) override;
};

class VNLayerAccelMoveModule : public VNLayerMoveModule {
 public:
  using VNLayerMoveModule::VNLayerMoveModule;
  void apply(int t) override;
};

class VNLayerDecelMoveModule : public VNLayerMoveModule {
 public:
  using VNLayerMoveModule::VNLayerMoveModule;
  void apply(int t) override;
};

// Passes through (x, y) at its peak time p3 (0: half the duration) and goes on symmetrically.
class VNLayerParabolaMoveModule : public VNLayerMoveModule {
 public:
  VNLayerParabolaMoveModule(VNLayerBase* layer, int duration, int x, int y, int p3);
  void apply(int t) override;

 private:
  long long span_;  // twice the peak time, ms
};

// ---- action: a displacement added to the position, gone when the module ends -----------------

class VNLayerActionModule : public VNLayerBaseModule {
 public:
  using VNLayerBaseModule::VNLayerBaseModule;
  // A finished action puts the layer back where it stands without displacement.
  bool step(int now, bool skip) override;

 protected:
  void shift(int ax, int ay);
  // The sine displacement of p1 pixels with period p2 ms, one way or the other.
  void swing(int t, bool once, bool vertical);
};

// A new random displacement of up to p1 / 2 each way every p2 ms (every frame when p2 is 0).
class VNLayerBibrateActionModule : public VNLayerActionModule {
 public:
  using VNLayerActionModule::VNLayerActionModule;
  void apply(int t) override;

 private:
  long long nextTime_ = 0;  // ms after the start
};

// Up and down (the sine starts downward) with height p1 and period p2.
class VNLayerJumpActionModule : public VNLayerActionModule {
 public:
  using VNLayerActionModule::VNLayerActionModule;
  void apply(int t) override;
};

// One hop upward lasting half the period p2.
class VNLayerJumpOnceActionModule : public VNLayerActionModule {
 public:
  using VNLayerActionModule::VNLayerActionModule;
  void apply(int t) override;
};

class VNLayerWaveActionModule : public VNLayerActionModule {
 public:
  using VNLayerActionModule::VNLayerActionModule;
  void apply(int t) override;
};

class VNLayerWaveOnceActionModule : public VNLayerActionModule {
 public:
  using VNLayerActionModule::VNLayerActionModule;
  void apply(int t) override;
};

// Drops from p1 pixels above into place over p2 ms.
class VNLayerFallActionModule : public VNLayerActionModule {
 public:
  using VNLayerActionModule::VNLayerActionModule;
  void apply(int t) override;
};

// ---- rotate: the angle in degrees --------------------------------------------------------------

class VNLayerRotateModule : public VNLayerBaseModule {
 public:
  VNLayerRotateModule(VNLayerBase* layer, int duration, int p1, int p2);

 protected:
  int startAngle_;  // the layer's angle at install
};

class VNLayerNormalRotateModule : public VNLayerRotateModule {
 public:
  using VNLayerRotateModule::VNLayerRotateModule;
  void apply(int t) override;
};

// Swings p1 degrees each way at p2 degrees of phase per second; the pivot (centre, bottom edge
// or top edge) was set when it was installed.
class VNLayerBibrateRotateModule : public VNLayerRotateModule {
 public:
  using VNLayerRotateModule::VNLayerRotateModule;
  void apply(int t) override;
};

// Tips over about the bottom edge by p1 degrees, faster and faster.
class VNLayerFallDownRotateModule : public VNLayerRotateModule {
 public:
  using VNLayerRotateModule::VNLayerRotateModule;
  void apply(int t) override;
};

class VNLayerToRotateModule : public VNLayerRotateModule {
 public:
  using VNLayerRotateModule::VNLayerRotateModule;
  void apply(int t) override;
};

// ---- zoom: percent per axis --------------------------------------------------------------------

class VNLayerZoomModule : public VNLayerBaseModule {
 public:
  VNLayerZoomModule(VNLayerBase* layer, int duration, int p1, int p2);

 protected:
  int startZoomX_, startZoomY_;  // the layer's zoom at install
};

// To p1 percent: zooming in speeds up toward the end, zooming out slows down.
class VNLayerNormalZoomModule : public VNLayerZoomModule {
 public:
  VNLayerNormalZoomModule(VNLayerBase* layer, int duration, int p1, int p2);
  void apply(int t) override;

 private:
  long long delta_;
};

// The card-turning look about the vertical axis (the width follows a cosine).
class VNLayerVRotateZoomModule : public VNLayerZoomModule {
 public:
  using VNLayerZoomModule::VNLayerZoomModule;
  void apply(int t) override;
};

// The same about the horizontal axis.
class VNLayerHRotateZoomModule : public VNLayerZoomModule {
 public:
  using VNLayerZoomModule::VNLayerZoomModule;
  void apply(int t) override;
};

// Swells to p1 percent at half the duration and returns.
class VNLayerHeartBeatZoomModule : public VNLayerZoomModule {
 public:
  VNLayerHeartBeatZoomModule(VNLayerBase* layer, int duration, int p1, int p2);
  void apply(int t) override;

 private:
  long long delta_;
};

// A random zoom of up to p1 / 2 percent each way every p2 ms; the start zoom again at the end.
class VNLayerBibrateZoomModule : public VNLayerZoomModule {
 public:
  using VNLayerZoomModule::VNLayerZoomModule;
  void apply(int t) override;

 private:
  long long nextTime_ = 0;  // ms after the start
};

// ---- mode: visibility and opacity --------------------------------------------------------------

// Shown for p1 ms, hidden for p2 ms, over and over.
class VNLayerBlinkModeModule : public VNLayerBaseModule {
 public:
  using VNLayerBaseModule::VNLayerBaseModule;
  void apply(int t) override;
};

// From nothing up to the opacity it had over p1 ms, then down to nothing over p2 ms.
class VNLayerFadeModeModule : public VNLayerBaseModule {
 public:
  VNLayerFadeModeModule(VNLayerBase* layer, int duration, int p1, int p2);
  void apply(int t) override;

 private:
  int savedOpacity_;  // percent, at install
};

class VNLayerFadeToModeModule : public VNLayerBaseModule {
 public:
  VNLayerFadeToModeModule(VNLayerBase* layer, int duration, int p1, int p2);
  void apply(int t) override;

 private:
  int startOpacity_;  // percent, at install
};

// ---- effect: the blur kernel, stepped one type at a time ---------------------------------------

class VNLayerBlurEffectModule : public VNLayerBaseModule {
 public:
  VNLayerBlurEffectModule(VNLayerBase* layer, int duration, int p1, int p2);
  void apply(int t) override;

 private:
  int startBlurType_;  // at install
};
