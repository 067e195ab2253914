// presentation/transition: screen transitions, from the picture on the display's other plane (the
// old scene) to the one on its current plane (the new scene).
//
// While a transition runs, each drawn frame calls step() instead of presenting the current plane.
// The elapsed time becomes a step number n (stepCount × clock / duration) and the type's step
// function draws step n straight onto the window surface from the two plane images, then presents
// the whole window. Only one step is drawn per frame, so stepCount sets the resolution and the
// duration the length.
//
// The shape families (tiles, circles, diamonds, squares, lines, crosses, turning grid and the
// vertical squeeze) have their parameters and step counts here; they draw in VNShapeTransitions.
#pragma once
#include <cstdint>
#include <vector>

struct QelObject;
struct QelPixmap;
struct lua_State;
class VNDisplay;

// The EFFECT_* types; scripts see each name as a global.
enum VNEffectType {
  EFFECT_NONE = 0,
  EFFECT_FADE = 1,
  EFFECT_FADEMAP_BRIGHTS = 5,
  EFFECT_FADEMAP_BRIGHTD = 6,
  EFFECT_FADEMAP = 7,
  EFFECT_FADE_TILE = 10,
  EFFECT_WIPE_TILE_TTOB = 11,
  EFFECT_WIPE_TILE_BTOT = 12,
  EFFECT_WIPE_TILE_LTOR = 13,
  EFFECT_WIPE_TILE_RTOL = 14,
  EFFECT_WIPE_TTOB = 20,
  EFFECT_WIPE_BTOT = 21,
  EFFECT_WIPE_LTOR = 22,
  EFFECT_WIPE_RTOL = 23,
  EFFECT_BLIND_TTOB = 25,
  EFFECT_BLIND_BTOT = 26,
  EFFECT_BLIND_LTOR = 27,
  EFFECT_BLIND_RTOL = 28,
  EFFECT_FADE_CIRCLE = 30,
  EFFECT_WIPE_CIRCLE_TTOB = 31,
  EFFECT_WIPE_CIRCLE_BTOT = 32,
  EFFECT_WIPE_CIRCLE_LTOR = 33,
  EFFECT_WIPE_CIRCLE_RTOL = 34,
  EFFECT_FADE_DIA = 40,
  EFFECT_WIPE_DIA_TTOB = 41,
  EFFECT_WIPE_DIA_BTOT = 42,
  EFFECT_WIPE_DIA_LTOR = 43,
  EFFECT_WIPE_DIA_RTOL = 44,
  EFFECT_FADE_SQUARE = 50,
  EFFECT_WIPE_SQUARE_TTOB = 51,
  EFFECT_WIPE_SQUARE_BTOT = 52,
  EFFECT_WIPE_SQUARE_LTOR = 53,
  EFFECT_WIPE_SQUARE_RTOL = 54,
  EFFECT_SLANT_SQUARE_LT = 55,
  EFFECT_SLANT_SQUARE_RT = 56,
  EFFECT_SLANT_SQUARE_RB = 57,
  EFFECT_SLANT_SQUARE_LB = 58,
  EFFECT_WIPE_LINE_TB = 60,
  EFFECT_WIPE_LINE_LR = 61,
  EFFECT_CIRCLE_SHRINK = 70,
  EFFECT_CIRCLE_ENLARGE = 71,
  EFFECT_SQUARE_SHRINK = 72,
  EFFECT_SQUARE_ENLARGE = 73,
  EFFECT_SQUARE_ENLARGEA = 74,
  EFFECT_SQUARE_SHRINKA = 75,
  EFFECT_SCROLL_UP = 80,
  EFFECT_SCROLL_DOWN = 81,
  EFFECT_SCROLL_LEFT = 82,
  EFFECT_SCROLL_RIGHT = 83,
  EFFECT_SLIDE_FROMTOP = 90,
  EFFECT_SLIDE_FROMBOTTOM = 91,
  EFFECT_SLIDE_FROMLEFT = 92,
  EFFECT_SLIDE_FROMRIGHT = 93,
  EFFECT_SLIDE_TOTOP = 100,
  EFFECT_SLIDE_TOBOTTOM = 101,
  EFFECT_SLIDE_TOLEFT = 102,
  EFFECT_SLIDE_TORIGHT = 103,
  EFFECT_TURN_SQUARE = 110,
  EFFECT_COMPOSITION_V = 115,
  EFFECT_RANDOM_LINEV = 120,
  EFFECT_RANDOM_LINEH = 121,
  EFFECT_CROSSDIV = 130,
  EFFECT_CROSSDIV_TURN = 131,
  EFFECT_CROSSDIV_CIRCLE = 132,
  EFFECT_FADE_COLOR = 300,
  EFFECT_QUAKE = 301,
};

// Sets every EFFECT_* name (EFFECT_NONE included) as a numeric global.
void vnRegisterEffectConstants(lua_State* L);

// The argument group of effect(): ms of 0 or less means 1000; count is params.size().
struct TransitionParams {
  int type = EFFECT_NONE;
  int ms = 0;
  int count = 0;
  std::vector<int> params;
};

// What a type's row makes of its parameters on a width × height screen: the parameters are
// corrected in place (defaults filled where the row says, limits applied to those present), and
// the step count is 0 for a type without a row.
struct TransitionSetup {
  int stepCount = 0;
  bool exchange = false;  // the old picture is the frame last composed (no plane swap needed)
};
TransitionSetup vnTransitionSetup(int type, std::vector<int>& params, int width, int height);

class VNTransition {
 public:
  explicit VNTransition(VNDisplay& display);
  ~VNTransition();
  VNTransition(const VNTransition&) = delete;
  VNTransition& operator=(const VNTransition&) = delete;

  // Starts (or replaces) a transition; false when the type gives no steps, which leaves none
  // running. The caller has already dealt with noEffect and type 0.
  bool start(TransitionParams args);
  void cancel();                     // none runs afterwards
  void advanceClock(int ms);         // every display update
  void finish() { clock_ = duration_; }  // the next drawn step is the last
  void redrawFromStart() { lastDrawnStep_ = 0; }  // a plane changed under the transition
  // Draws the step the clock has reached (or, with skip, the whole new picture); true when the
  // transition ended with it.
  bool step(bool skip);

  bool running() const { return type_ != EFFECT_NONE; }
  int type() const { return type_; }
  int stepCount() const { return stepCount_; }
  int lastDrawnStep() const { return lastDrawnStep_; }
  int duration() const { return duration_; }
  const std::vector<int>& params() const { return params_; }
  QelPixmap* fadeMap() const { return fadeMap_; }

 private:
  struct Images;
  bool drawStep(int n);  // false: the type has no step function
  int param0(int fallback) const { return params_.empty() ? fallback : params_[0]; }
  void presentWhole();
  void loadFadeMap(int number);
  void fade(const Images& im, int n);
  void fadeMapStep(const Images& im, int n);
  void fadeColour(const Images& im, int n);
  void strips(const Images& im, int n);  // wipes and blinds
  void scrollOrSlide(const Images& im, int n);
  void quake(int n);
  void shapes(const Images& im, int n);

  VNDisplay& display_;
  int type_ = EFFECT_NONE;
  std::vector<int> params_;
  int duration_ = 1000;
  long long clock_ = 0;       // ms since the first frame
  bool firstStep_ = false;    // the step function still has set-up work
  bool restartClock_ = false; // the clock restarts at the next frame
  int lastDrawnStep_ = 0;
  int stepCount_ = 0;
  int fadeMapStep_ = 0;       // the step the new image's alpha plane has grown to
  int colourPhase_ = -1;      // FADE_COLOR: which half the compositor's layers are set for
  QelPixmap* fadeMap_ = nullptr;     // 8 bits, 0..128, screen-sized; owned
  QelObject* colourPlain_ = nullptr; // FADE_COLOR's solid picture; owned
  bool repaintOld_ = false;          // the old plane changed since the shapes last painted it
  std::vector<uint8_t> maskBytes_;   // the shape mask's pixels, 65 rows of 128 bytes
  QelPixmap* mask_ = nullptr;        // view of maskBytes_; owned
};
