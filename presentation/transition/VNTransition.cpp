#include "presentation/transition/VNTransition.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/script/VNLua.h"
#include "platform/blit/QelBlit.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/QelScreen.h"
#include "platform/util/QelRandom.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"
#include "presentation/transition/VNShapeTransitions.h"

namespace {

const VNScriptConstant kEffectConstants[] = {
    {"EFFECT_NONE", EFFECT_NONE},
    {"EFFECT_FADE", EFFECT_FADE},
    {"EFFECT_FADEMAP_BRIGHTS", EFFECT_FADEMAP_BRIGHTS},
    {"EFFECT_FADEMAP_BRIGHTD", EFFECT_FADEMAP_BRIGHTD},
    {"EFFECT_FADEMAP", EFFECT_FADEMAP},
    {"EFFECT_FADE_TILE", EFFECT_FADE_TILE},
    {"EFFECT_WIPE_TILE_TTOB", EFFECT_WIPE_TILE_TTOB},
    {"EFFECT_WIPE_TILE_BTOT", EFFECT_WIPE_TILE_BTOT},
    {"EFFECT_WIPE_TILE_LTOR", EFFECT_WIPE_TILE_LTOR},
    {"EFFECT_WIPE_TILE_RTOL", EFFECT_WIPE_TILE_RTOL},
    {"EFFECT_WIPE_TTOB", EFFECT_WIPE_TTOB},
    {"EFFECT_WIPE_BTOT", EFFECT_WIPE_BTOT},
    {"EFFECT_WIPE_LTOR", EFFECT_WIPE_LTOR},
    {"EFFECT_WIPE_RTOL", EFFECT_WIPE_RTOL},
    {"EFFECT_BLIND_TTOB", EFFECT_BLIND_TTOB},
    {"EFFECT_BLIND_BTOT", EFFECT_BLIND_BTOT},
    {"EFFECT_BLIND_LTOR", EFFECT_BLIND_LTOR},
    {"EFFECT_BLIND_RTOL", EFFECT_BLIND_RTOL},
    {"EFFECT_FADE_CIRCLE", EFFECT_FADE_CIRCLE},
    {"EFFECT_WIPE_CIRCLE_TTOB", EFFECT_WIPE_CIRCLE_TTOB},
    {"EFFECT_WIPE_CIRCLE_BTOT", EFFECT_WIPE_CIRCLE_BTOT},
    {"EFFECT_WIPE_CIRCLE_LTOR", EFFECT_WIPE_CIRCLE_LTOR},
    {"EFFECT_WIPE_CIRCLE_RTOL", EFFECT_WIPE_CIRCLE_RTOL},
    {"EFFECT_FADE_DIA", EFFECT_FADE_DIA},
    {"EFFECT_WIPE_DIA_TTOB", EFFECT_WIPE_DIA_TTOB},
    {"EFFECT_WIPE_DIA_BTOT", EFFECT_WIPE_DIA_BTOT},
    {"EFFECT_WIPE_DIA_LTOR", EFFECT_WIPE_DIA_LTOR},
    {"EFFECT_WIPE_DIA_RTOL", EFFECT_WIPE_DIA_RTOL},
    {"EFFECT_FADE_SQUARE", EFFECT_FADE_SQUARE},
    {"EFFECT_WIPE_SQUARE_TTOB", EFFECT_WIPE_SQUARE_TTOB},
    {"EFFECT_WIPE_SQUARE_BTOT", EFFECT_WIPE_SQUARE_BTOT},
    {"EFFECT_WIPE_SQUARE_LTOR", EFFECT_WIPE_SQUARE_LTOR},
    {"EFFECT_WIPE_SQUARE_RTOL", EFFECT_WIPE_SQUARE_RTOL},
    {"EFFECT_SLANT_SQUARE_LT", EFFECT_SLANT_SQUARE_LT},
    {"EFFECT_SLANT_SQUARE_RT", EFFECT_SLANT_SQUARE_RT},
    {"EFFECT_SLANT_SQUARE_RB", EFFECT_SLANT_SQUARE_RB},
    {"EFFECT_SLANT_SQUARE_LB", EFFECT_SLANT_SQUARE_LB},
    {"EFFECT_WIPE_LINE_TB", EFFECT_WIPE_LINE_TB},
    {"EFFECT_WIPE_LINE_LR", EFFECT_WIPE_LINE_LR},
    {"EFFECT_CIRCLE_SHRINK", EFFECT_CIRCLE_SHRINK},
    {"EFFECT_CIRCLE_ENLARGE", EFFECT_CIRCLE_ENLARGE},
    {"EFFECT_SQUARE_SHRINK", EFFECT_SQUARE_SHRINK},
    {"EFFECT_SQUARE_ENLARGE", EFFECT_SQUARE_ENLARGE},
    {"EFFECT_SQUARE_ENLARGEA", EFFECT_SQUARE_ENLARGEA},
    {"EFFECT_SQUARE_SHRINKA", EFFECT_SQUARE_SHRINKA},
    {"EFFECT_SCROLL_UP", EFFECT_SCROLL_UP},
    {"EFFECT_SCROLL_DOWN", EFFECT_SCROLL_DOWN},
    {"EFFECT_SCROLL_LEFT", EFFECT_SCROLL_LEFT},
    {"EFFECT_SCROLL_RIGHT", EFFECT_SCROLL_RIGHT},
    {"EFFECT_SLIDE_FROMTOP", EFFECT_SLIDE_FROMTOP},
    {"EFFECT_SLIDE_FROMBOTTOM", EFFECT_SLIDE_FROMBOTTOM},
    {"EFFECT_SLIDE_FROMLEFT", EFFECT_SLIDE_FROMLEFT},
    {"EFFECT_SLIDE_FROMRIGHT", EFFECT_SLIDE_FROMRIGHT},
    {"EFFECT_SLIDE_TOTOP", EFFECT_SLIDE_TOTOP},
    {"EFFECT_SLIDE_TOBOTTOM", EFFECT_SLIDE_TOBOTTOM},
    {"EFFECT_SLIDE_TOLEFT", EFFECT_SLIDE_TOLEFT},
    {"EFFECT_SLIDE_TORIGHT", EFFECT_SLIDE_TORIGHT},
    {"EFFECT_TURN_SQUARE", EFFECT_TURN_SQUARE},
    {"EFFECT_COMPOSITION_V", EFFECT_COMPOSITION_V},
    {"EFFECT_RANDOM_LINEV", EFFECT_RANDOM_LINEV},
    {"EFFECT_RANDOM_LINEH", EFFECT_RANDOM_LINEH},
    {"EFFECT_CROSSDIV", EFFECT_CROSSDIV},
    {"EFFECT_CROSSDIV_TURN", EFFECT_CROSSDIV_TURN},
    {"EFFECT_CROSSDIV_CIRCLE", EFFECT_CROSSDIV_CIRCLE},
    {"EFFECT_FADE_COLOR", EFFECT_FADE_COLOR},
    {"EFFECT_QUAKE", EFFECT_QUAKE},
    {nullptr, 0},
};

constexpr int kFadeSteps = 128;

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// (extent + size − 1) / size in 64 bits: script sizes may be near INT_MAX.
long long cells(int extent, long long size) { return (extent + size - 1) / size; }

// p0 with its default when absent; a present one corrected in place by fix.
template <typename Fix>
int firstParam(std::vector<int>& params, int fallback, Fix fix) {
  if (params.empty()) return fallback;
  params[0] = fix(params[0]);
  return params[0];
}

int tileSize(std::vector<int>& p) {
  return firstParam(p, 1, [](int a) {
    if (a <= 0) a = 1;
    return 65 / (4LL * a) < 1 ? 16 : a;
  });
}
int stripSize(std::vector<int>& p) {
  return firstParam(p, 16, [](int a) { return a < 2 ? 16 : a; });
}
int cellUpTo65(std::vector<int>& p) {
  return firstParam(p, 31, [](int c) { return c < 2 ? 31 : std::min(c, 65); });
}
int squareCell(std::vector<int>& p) {
  return firstParam(p, 31, [](int c) { return c < 2 ? 31 : c; });
}

}  // namespace

void vnRegisterEffectConstants(lua_State* L) {
  if (L) vnRegisterScriptConstants(L, kEffectConstants);
}

TransitionSetup vnTransitionSetup(int type, std::vector<int>& p, int W, int H) {
  long long steps = 0;
  bool exchange = false;
  switch (type) {
    case EFFECT_FADE:
      steps = kFadeSteps;
      exchange = true;
      break;
    case EFFECT_FADEMAP_BRIGHTS:
    case EFFECT_FADEMAP_BRIGHTD:
    case EFFECT_FADEMAP: {
      // Completed to {slope 4, 0} with the given values copied over.
      if (p.size() < 2) {
        std::vector<int> full = {4, 0};
        std::copy(p.begin(), p.end(), full.begin());
        p = std::move(full);
      }
      if (p[0] <= 0) p[0] = 1;
      steps = (p[0] + 254LL) / p[0] + kFadeSteps;
      exchange = true;
      break;
    }
    case EFFECT_FADE_TILE:
      tileSize(p);
      steps = 16;
      break;
    case EFFECT_WIPE_TILE_TTOB:
    case EFFECT_WIPE_TILE_BTOT:
      steps = cells(H, 4LL * tileSize(p)) + 15;
      break;
    case EFFECT_WIPE_TILE_LTOR:
    case EFFECT_WIPE_TILE_RTOL:
      steps = cells(W, 4LL * tileSize(p)) + 15;
      break;
    case EFFECT_WIPE_TTOB:
    case EFFECT_WIPE_BTOT: {
      const int a = stripSize(p);
      steps = cells(H, a) + a - 1;
      exchange = true;
      break;
    }
    case EFFECT_WIPE_LTOR:
    case EFFECT_WIPE_RTOL: {
      const int a = stripSize(p);
      steps = cells(W, a) + a - 1;
      exchange = true;
      break;
    }
    case EFFECT_BLIND_TTOB:
    case EFFECT_BLIND_BTOT:
    case EFFECT_BLIND_LTOR:
    case EFFECT_BLIND_RTOL:
      steps = stripSize(p);
      exchange = true;
      break;
    case EFFECT_FADE_CIRCLE:
    case EFFECT_WIPE_CIRCLE_TTOB:
    case EFFECT_WIPE_CIRCLE_BTOT:
    case EFFECT_WIPE_CIRCLE_LTOR:
    case EFFECT_WIPE_CIRCLE_RTOL: {
      const int c = cellUpTo65(p);
      const double f = (c + 1) / 2;
      const double diagonal = std::sqrt(2.0 * f * f);
      if (type == EFFECT_FADE_CIRCLE) {
        steps = static_cast<long long>(diagonal + 1.0);
      } else {
        const bool vertical = type == EFFECT_WIPE_CIRCLE_TTOB || type == EFFECT_WIPE_CIRCLE_BTOT;
        steps = static_cast<long long>(diagonal + static_cast<double>(cells(vertical ? H : W, c)));
      }
      break;
    }
    case EFFECT_FADE_DIA:
      steps = cellUpTo65(p) | 1;
      break;
    case EFFECT_WIPE_DIA_TTOB:
    case EFFECT_WIPE_DIA_BTOT:
    case EFFECT_WIPE_DIA_LTOR:
    case EFFECT_WIPE_DIA_RTOL: {
      const int d = cellUpTo65(p) | 1;
      const bool vertical = type == EFFECT_WIPE_DIA_TTOB || type == EFFECT_WIPE_DIA_BTOT;
      steps = cells(vertical ? H : W, d) + d - 1;
      break;
    }
    case EFFECT_FADE_SQUARE:
      steps = ((squareCell(p) | 1) >> 1) + 1;
      break;
    case EFFECT_WIPE_SQUARE_TTOB:
    case EFFECT_WIPE_SQUARE_BTOT:
    case EFFECT_WIPE_SQUARE_LTOR:
    case EFFECT_WIPE_SQUARE_RTOL: {
      const int e = squareCell(p) | 1;
      const bool vertical = type == EFFECT_WIPE_SQUARE_TTOB || type == EFFECT_WIPE_SQUARE_BTOT;
      steps = cells(vertical ? H : W, e) + (e >> 1) + 1;
      break;
    }
    case EFFECT_SLANT_SQUARE_LT:
    case EFFECT_SLANT_SQUARE_RT:
    case EFFECT_SLANT_SQUARE_RB:
    case EFFECT_SLANT_SQUARE_LB: {
      const int e = squareCell(p) | 1;
      steps = cells(H, e) + cells(W, e) + (e >> 1) + 1;
      break;
    }
    case EFFECT_WIPE_LINE_TB: steps = H >> 1; break;
    case EFFECT_WIPE_LINE_LR: steps = W >> 1; break;
    case EFFECT_CIRCLE_SHRINK:
    case EFFECT_CIRCLE_ENLARGE:
      steps = static_cast<long long>(std::sqrt(double(W) * W + double(H) * H) * 0.5);
      break;
    case EFFECT_SQUARE_SHRINK:
    case EFFECT_SQUARE_ENLARGE: steps = std::max(W, H) >> 1; break;
    case EFFECT_SQUARE_ENLARGEA:
    case EFFECT_SQUARE_SHRINKA: steps = std::min(W, H) >> 1; break;
    case EFFECT_SCROLL_UP:
    case EFFECT_SCROLL_DOWN:
    case EFFECT_SLIDE_TOTOP:
    case EFFECT_SLIDE_TOBOTTOM:
    case EFFECT_SLIDE_FROMTOP:
    case EFFECT_SLIDE_FROMBOTTOM:
      steps = H;
      exchange = true;
      break;
    case EFFECT_SCROLL_LEFT:
    case EFFECT_SCROLL_RIGHT:
    case EFFECT_SLIDE_TOLEFT:
    case EFFECT_SLIDE_TORIGHT:
    // From the left and right draw the old picture in place like every slide, so they need it
    // too: without a plane swap the other plane would show a stale picture.
    case EFFECT_SLIDE_FROMLEFT:
    case EFFECT_SLIDE_FROMRIGHT:
      steps = W;
      exchange = true;
      break;
    case EFFECT_TURN_SQUARE: {
      const int g = firstParam(p, 10, [](int v) { return std::clamp(v, 2, 32); });
      steps = static_cast<long long>(g) * g;
      break;
    }
    case EFFECT_COMPOSITION_V:
      steps = H >> 1;
      exchange = true;
      break;
    case EFFECT_RANDOM_LINEV: steps = W; break;
    case EFFECT_RANDOM_LINEH:
      steps = H;
      exchange = true;
      break;
    case EFFECT_CROSSDIV:
    case EFFECT_CROSSDIV_TURN: steps = std::max(W, H) >> 1; break;
    case EFFECT_CROSSDIV_CIRCLE: steps = 90; break;
    case EFFECT_FADE_COLOR:
      if (p.empty()) p.push_back(0xFFFFFF);
      steps = kFadeSteps;
      exchange = true;
      break;
    case EFFECT_QUAKE:
      if (p.empty()) p.push_back(W / 24);
      steps = p[0];
      break;
    default: break;
  }
  TransitionSetup s;
  s.stepCount = std::max(0, clampToInt(steps));
  s.exchange = exchange;
  return s;
}

// ---- VNTransition ------------------------------------------------------------------------------

struct VNTransition::Images {
  QelObject* newPlain;   // the current plane's image
  QelObject* oldPlain;   // the other plane's image
  QelPixmap* newColour;
  QelPixmap* oldColour;
  QelPixmap* surface;
  int width, height;
};

VNTransition::VNTransition(VNDisplay& display) : display_(display) {}

VNTransition::~VNTransition() {
  qelPixmapDestroy(mask_);
  qelPixmapDestroy(fadeMap_);
  if (colourPlain_) colourPlain_->ops->destroy(colourPlain_);
}

bool VNTransition::start(TransitionParams args) {
  duration_ = args.ms > 0 ? args.ms : 1000;
  params_ = std::move(args.params);
  const TransitionSetup setup = vnTransitionSetup(args.type, params_, display_.width(), display_.height());
  // A replaced transition already holds the old scene on the other plane; exchanging again would
  // put the new scene there, and the replacement would run from the new picture to itself.
  if (setup.exchange && !running()) display_.exchangePlaneImages();
  if (args.type == EFFECT_FADEMAP && params_.size() >= 2) loadFadeMap(params_[1]);
  stepCount_ = setup.stepCount;
  if (stepCount_ <= 0) {
    cancel();
    return false;
  }
  lastDrawnStep_ = 0;
  fadeMapStep_ = 0;
  colourPhase_ = -1;
  repaintOld_ = false;
  type_ = args.type;
  firstStep_ = true;
  restartClock_ = true;
  return true;
}

void VNTransition::cancel() {
  type_ = EFFECT_NONE;
  params_.clear();
  stepCount_ = 0;
  lastDrawnStep_ = 0;
}

void VNTransition::advanceClock(int ms) {
  if (running()) clock_ = std::min<long long>(clock_ + std::max(ms, 0), 2LL * INT_MAX);
}

// The map of a numbered fade is the brightness of the picture "map%d" (found by the "cg/" rule),
// at the picture's size: outside it nothing appears before the end.
void VNTransition::loadFadeMap(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "map%d", number);
  int w = 0, h = 0;
  ImageBuffer* picture = vnGetImageFileSize(name, &w, &h) ? ImageBuffer::create(w, h, false) : nullptr;
  // A missing picture leaves the map as it was; the transition still runs.
  if (!picture || !picture->load(name, nullptr, nullptr, false)) {
    qelLogPrintf(2, "fade map %s not found\n", name);
  } else if (QelPixmap* map = qelPixmapCreate(w, h, QEL_FORMAT_8)) {
    qelPixmapToAlpha(map, 0, 0, picture->colour, 0, 0, w, h, 0);
    qelPixmapDestroy(fadeMap_);
    fadeMap_ = map;
  }
  ImageBuffer::release(picture);
}

bool VNTransition::step(bool skip) {
  if (!running()) return false;
  if (restartClock_) {
    // Time before the first frame does not count.
    clock_ = 0;
    restartClock_ = false;
  }
  // Kept until a shape step repaints it: a frame that draws no step must not lose the change.
  if (display_.plane(1 - display_.currentPlane())->dirty()) repaintOld_ = true;
  int n;
  if (skip) {
    QelPixmap* surface = display_.windowSurface();
    QelPixmap* colour = display_.current()->colour();
    if (surface && colour) qelPixmapBlit(surface, 0, 0, colour, 0, 0, display_.width(), display_.height());
    presentWhole();
    n = stepCount_;
  } else {
    // Below the duration the product stays under 2^62; past it the last step is due.
    n = clock_ >= duration_ ? stepCount_ : clampToInt(static_cast<long long>(stepCount_) * clock_ / duration_);
    if (n > lastDrawnStep_) {
      n = std::min(n, stepCount_);
      if (!drawStep(n)) n = stepCount_;
    } else {
      n = lastDrawnStep_;
    }
  }
  lastDrawnStep_ = n;
  if (n < stepCount_) return false;
  cancel();
  return true;
}

void VNTransition::presentWhole() {
  if (QelScreen* s = display_.screen()) s->ops->presentRect(s, 0, 0, -1, -1);
}

bool VNTransition::drawStep(int n) {
  QelObject* newPlain = display_.current()->image();
  QelObject* oldPlain = display_.plane(1 - display_.currentPlane())->image();
  QelPixmap* surface = display_.windowSurface();
  if (!newPlain || !oldPlain || !surface) return true;  // nothing to draw on; the steps still count
  const Images im = {newPlain,
                     oldPlain,
                     qelPlainOps(newPlain)->getColour(newPlain),
                     qelPlainOps(oldPlain)->getColour(oldPlain),
                     surface,
                     display_.width(),
                     display_.height()};
  if (!im.newColour || !im.oldColour) return true;
  if (vnIsShapeTransition(type_)) {
    shapes(im, n);
    presentWhole();
    return true;
  }
  switch (type_) {
    case EFFECT_FADE: fade(im, n); break;
    case EFFECT_FADEMAP_BRIGHTS:
    case EFFECT_FADEMAP_BRIGHTD:
    case EFFECT_FADEMAP: fadeMapStep(im, n); break;
    case EFFECT_WIPE_TTOB:
    case EFFECT_WIPE_BTOT:
    case EFFECT_WIPE_LTOR:
    case EFFECT_WIPE_RTOL:
    case EFFECT_BLIND_TTOB:
    case EFFECT_BLIND_BTOT:
    case EFFECT_BLIND_LTOR:
    case EFFECT_BLIND_RTOL: strips(im, n); break;
    case EFFECT_SCROLL_UP:
    case EFFECT_SCROLL_DOWN:
    case EFFECT_SCROLL_LEFT:
    case EFFECT_SCROLL_RIGHT:
    case EFFECT_SLIDE_FROMTOP:
    case EFFECT_SLIDE_FROMBOTTOM:
    case EFFECT_SLIDE_FROMLEFT:
    case EFFECT_SLIDE_FROMRIGHT:
    case EFFECT_SLIDE_TOTOP:
    case EFFECT_SLIDE_TOBOTTOM:
    case EFFECT_SLIDE_TOLEFT:
    case EFFECT_SLIDE_TORIGHT: scrollOrSlide(im, n); break;
    case EFFECT_FADE_COLOR: fadeColour(im, n); break;
    case EFFECT_QUAKE: quake(n); return true;
    default: return false;
  }
  presentWhole();
  return true;
}

// The shapes draw on what the surface holds; an old picture that changed is painted whole first,
// and the frame cycle has then set the last drawn step to 0, so the new parts follow from the
// first step.
void VNTransition::shapes(const Images& im, int n) {
  if (!mask_) {
    maskBytes_.assign(static_cast<size_t>(kShapeMaskStride) * kShapeMaskSize, 0);
    mask_ = qelPixmapWrap(kShapeMaskSize, kShapeMaskSize, QEL_FORMAT_8, maskBytes_.data(), kShapeMaskStride, 1);
    if (!mask_) return;
  }
  if (repaintOld_) {
    qelPixmapBlit(im.surface, 0, 0, im.oldColour, 0, 0, im.width, im.height);
    repaintOld_ = false;
  }
  ShapeStep st{type_, &params_, &firstStep_, stepCount_, lastDrawnStep_, n, im.surface, im.newColour, im.oldColour,
               mask_, im.width, im.height};
  vnDrawShapeStep(st);
}

// Cross-fade: the new image over the old one at n / stepCount.
void VNTransition::fade(const Images& im, int n) {
  QelCompositor* comp = display_.windowCompositor();
  if (!comp) return;
  if (firstStep_) {
    QelObject* layers[2] = {im.newPlain, im.oldPlain};
    qelCompositorSetTarget(comp, im.surface);
    qelCompositorSetLayers(comp, layers, 2);
    qelPlainOps(im.newPlain)->setFlags(im.newPlain, QEL_PLAIN_IGNORE_ALPHA);
    qelPlainOps(im.oldPlain)->setFlags(im.oldPlain, QEL_PLAIN_IGNORE_ALPHA);
    qelPlainOps(im.oldPlain)->setOpacity(im.oldPlain, 255);
    firstStep_ = false;
  }
  qelPlainOps(im.newPlain)->setOpacity(im.newPlain, static_cast<int>(255LL * n / stepCount_));
  qelCompositorDraw(comp);
}

// The new image appears through its alpha plane, grown by the fade map: pixels whose map value is
// at or below the rising threshold start to show and then grow to opaque.
void VNTransition::fadeMapStep(const Images& im, int n) {
  QelCompositor* comp = display_.windowCompositor();
  QelPixmap* newAlpha = qelPlainOps(im.newPlain)->getAlpha(im.newPlain);
  QelPixmap* oldAlpha = qelPlainOps(im.oldPlain)->getAlpha(im.oldPlain);
  if (!comp || !newAlpha || !oldAlpha) return;
  // The brightness maps are made at the screen's size; a numbered one keeps its picture's.
  const bool brightness = type_ != EFFECT_FADEMAP;
  if (!fadeMap_ || (brightness && firstStep_ && (fadeMap_->width != im.width || fadeMap_->height != im.height))) {
    qelPixmapDestroy(fadeMap_);
    fadeMap_ = qelPixmapCreate(im.width, im.height, QEL_FORMAT_8);
    if (!fadeMap_) return;
    qelPixmapFill(fadeMap_, 0);
  }
  if (firstStep_) {
    QelObject* layers[2] = {im.newPlain, im.oldPlain};
    qelCompositorSetTarget(comp, im.surface);
    qelCompositorSetLayers(comp, layers, 2);
    QelPlainOps* ops = qelPlainOps(im.oldPlain);
    ops->setFlags(im.oldPlain, QEL_PLAIN_IGNORE_ALPHA);
    qelPixmapFill(oldAlpha, 255);
    qelPlainOps(im.newPlain)->setFlags(im.newPlain, 0);
    qelPixmapFill(newAlpha, 0);
    // An earlier fade cut short leaves a partial opacity behind; the map alone decides here.
    ops->setOpacity(im.oldPlain, 255);
    qelPlainOps(im.newPlain)->setOpacity(im.newPlain, 255);
    if (brightness) {
      QelPixmap* source = type_ == EFFECT_FADEMAP_BRIGHTS ? im.oldColour : im.newColour;
      qelPixmapToAlpha(fadeMap_, 0, 0, source, 0, 0, im.width, im.height, params_[1]);
    }
    firstStep_ = false;
  }
  // The growth counts from the step the alpha plane last reached, not from the last drawn step:
  // a redraw from the start (a plane changed) must not grow every visible pixel a second time.
  const int rate = std::max(0, n - fadeMapStep_);
  qelPixmapFadeMap(newAlpha, 0, 0, fadeMap_, 0, 0, fadeMap_->width, fadeMap_->height, n * 255 / kFadeSteps, rate,
                   params_[0]);
  fadeMapStep_ = std::max(fadeMapStep_, n);
  qelCompositorDraw(comp);
}

// Old picture to the colour over the first half of the steps, the colour to the new picture over
// the second.
void VNTransition::fadeColour(const Images& im, int n) {
  QelCompositor* comp = display_.windowCompositor();
  if (!comp) return;
  if (firstStep_) {
    if (!colourPlain_) colourPlain_ = qelPlainCreate(im.width, im.height, QEL_FORMAT_XRGB32, QEL_FORMAT_8);
    if (!colourPlain_) return;
    qelPixmapFill(qelPlainOps(colourPlain_)->getColour(colourPlain_), static_cast<uint32_t>(params_[0]) & 0xFFFFFF);
    qelPlainOps(colourPlain_)->setFlags(colourPlain_, QEL_PLAIN_IGNORE_ALPHA);
    qelPlainOps(im.newPlain)->setFlags(im.newPlain, QEL_PLAIN_IGNORE_ALPHA);
    qelPlainOps(im.oldPlain)->setFlags(im.oldPlain, QEL_PLAIN_IGNORE_ALPHA);
    qelPlainOps(im.oldPlain)->setOpacity(im.oldPlain, 255);
    qelPlainOps(colourPlain_)->setOpacity(colourPlain_, 255);
    firstStep_ = false;
    colourPhase_ = -1;
  }
  if (!colourPlain_) return;
  const int half = stepCount_ / 2;
  const int phase = n <= half ? 0 : 1;
  if (phase != colourPhase_) {
    QelObject* first[2] = {colourPlain_, im.oldPlain};
    QelObject* second[2] = {im.newPlain, colourPlain_};
    qelCompositorSetTarget(comp, im.surface);
    qelCompositorSetLayers(comp, phase == 0 ? first : second, 2);
    colourPhase_ = phase;
  }
  if (phase == 0) {
    qelPlainOps(colourPlain_)->setOpacity(colourPlain_, 255 * n / half);
  } else {
    qelPlainOps(im.newPlain)->setOpacity(im.newPlain, 255 * (n - half) / (stepCount_ - half));
  }
  qelCompositorDraw(comp);
}

// Strips of a lines counted from the starting edge. A wipe's strip k shows min(a, max(0, n − k))
// of its lines nearest that edge from the new image, a blind's every strip its first n; the rest
// of each strip comes from the old image.
void VNTransition::strips(const Images& im, int n) {
  const bool blind = type_ >= EFFECT_BLIND_TTOB && type_ <= EFFECT_BLIND_RTOL;
  const int kind = type_ - (blind ? EFFECT_BLIND_TTOB : EFFECT_WIPE_TTOB);  // TTOB, BTOT, LTOR, RTOL
  const bool vertical = kind < 2;
  const bool fromEnd = kind == 1 || kind == 3;
  const long long a = param0(16);
  const int extent = vertical ? im.height : im.width;
  const long long count = cells(extent, a);
  for (long long k = 0; k < count; ++k) {
    const long long shown = blind ? std::min<long long>(a, n) : std::min(a, std::max(0LL, n - k));
    // Lines of the strip as distances from the starting edge, clipped to the screen.
    const long long start = k * a, end = std::min<long long>(start + a, extent);
    const long long split = std::min<long long>(start + shown, end);
    auto band = [&](QelPixmap* src, long long d0, long long d1) {
      if (d1 <= d0) return;
      const int lo = static_cast<int>(fromEnd ? extent - d1 : d0);
      const int len = static_cast<int>(d1 - d0);
      if (vertical) {
        qelPixmapBlit(im.surface, 0, lo, src, 0, lo, im.width, len);
      } else {
        qelPixmapBlit(im.surface, lo, 0, src, lo, 0, len, im.height);
      }
    };
    band(im.newColour, start, split);
    band(im.oldColour, split, end);
  }
}

// Scrolls move both pictures; slides move one over (or off) the other, which stays in place.
void VNTransition::scrollOrSlide(const Images& im, int n) {
  const int W = im.width, H = im.height;
  QelPixmap* s = im.surface;
  QelPixmap* o = im.oldColour;
  QelPixmap* w = im.newColour;
  // blit(src, source line, destination line, count) along the moving axis.
  auto rows = [&](QelPixmap* src, int sy, int dy, int count) {
    if (count > 0) qelPixmapBlit(s, 0, dy, src, 0, sy, W, count);
  };
  auto cols = [&](QelPixmap* src, int sx, int dx, int count) {
    if (count > 0) qelPixmapBlit(s, dx, 0, src, sx, 0, count, H);
  };
  switch (type_) {
    case EFFECT_SCROLL_UP: rows(o, n, 0, H - n); rows(w, 0, H - n, n); break;
    case EFFECT_SCROLL_DOWN: rows(o, 0, n, H - n); rows(w, H - n, 0, n); break;
    case EFFECT_SCROLL_LEFT: cols(o, n, 0, W - n); cols(w, 0, W - n, n); break;
    case EFFECT_SCROLL_RIGHT: cols(o, 0, n, W - n); cols(w, W - n, 0, n); break;
    case EFFECT_SLIDE_FROMTOP: rows(w, H - n, 0, n); rows(o, n, n, H - n); break;
    case EFFECT_SLIDE_FROMBOTTOM: rows(w, 0, H - n, n); rows(o, 0, 0, H - n); break;
    case EFFECT_SLIDE_FROMLEFT: cols(w, W - n, 0, n); cols(o, n, n, W - n); break;
    case EFFECT_SLIDE_FROMRIGHT: cols(w, 0, W - n, n); cols(o, 0, 0, W - n); break;
    case EFFECT_SLIDE_TOTOP: rows(o, n, 0, H - n); rows(w, H - n, H - n, n); break;
    case EFFECT_SLIDE_TOBOTTOM: rows(o, 0, n, H - n); rows(w, 0, 0, n); break;
    case EFFECT_SLIDE_TOLEFT: cols(o, n, 0, W - n); cols(w, W - n, W - n, n); break;
    case EFFECT_SLIDE_TORIGHT: cols(o, 0, n, W - n); cols(w, 0, 0, n); break;
    default: break;
  }
}

// The window's picture shaken: presented at a random offset, the uncovered strips black. Nothing is
// drawn: the last step presents the window unshifted, and the end of the transition has the next
// frame show the whole current plane.
void VNTransition::quake(int n) {
  QelScreen* screen = display_.screen();
  if (!screen) return;
  if (n < stepCount_) {
    const long long amplitude = params_.empty() ? 0 : params_[0];
    const int dx = static_cast<int>(qelRand() * amplitude / 32768 - amplitude / 2);
    const int dy = static_cast<int>(qelRand() * amplitude / 32768 - amplitude / 2);
    screen->ops->presentRectOffset(screen, 0, 0, -1, -1, dx, dy, 0);
    return;
  }
  presentWhole();
}
