#include "presentation/layer/VNLayerComplexMoveThread.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/util/QelRandom.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayer.h"

namespace {

int clampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Truncation toward zero of a value that fits an int by construction (amplitude times a sine).
int truncate(double v) { return std::isnan(v) ? 0 : clampInt(static_cast<long long>(std::clamp(v, -1e18, 1e18))); }

// The sway angle in radians: the degree sum is taken as a whole number first, and pi is the
// four-digit 3.1416 the motion was tuned with.
double swayAngle(int phase, int mspeed, int t) {
  const long long degrees = phase + static_cast<long long>(mspeed) * t / 1000;
  return static_cast<double>(degrees) * 3.1416 / 180;
}

}  // namespace

VNLayerComplexMoveThread::VNLayerComplexMoveThread(VNEngine* engine, const Params& params)
    : VNThread(engine), params_(params) {
  if (params_.dx == 0 && params_.dy == 0) params_.dy = 1;
  // The places are drawn modulo the screen size: a screen with no size counts as one pixel.
  params_.width = std::max(params_.width, 1);
  params_.height = std::max(params_.height, 1);
}

void VNLayerComplexMoveThread::addParticle(VNLayer* layer) {
  Particle p{};
  p.phase = qelRand() % 360;
  p.layer = layer;
  place(p);
  particles_.push_back(p);
  layer->applyOffset(p.x, p.y);
}

// One screen before the edge the particle enters through, shifted against its drift so that its
// straight path crosses the screen, plus a random place within one screen.
void VNLayerComplexMoveThread::place(Particle& p) {
  const Params& q = params_;
  if (q.pattern != PATTERN_FALL && q.pattern != PATTERN_AIR) {
    p.startX = p.startY = p.x = p.y = 0;
    return;
  }
  long long x0 = 0, y0 = 0;
  if (std::llabs(q.dx) < std::llabs(q.dy)) {
    x0 = -(static_cast<long long>(q.dx) * q.height / q.dy);
    y0 = q.dy > 0 ? -static_cast<long long>(q.height) - q.ph : q.height;
  } else {
    y0 = -(static_cast<long long>(q.dy) * q.width / q.dx);
    x0 = q.dx > 0 ? -static_cast<long long>(q.width) - q.pw : q.width;
  }
  p.startX = p.x = clampInt(x0 + qelRand() % q.width);
  p.startY = p.y = clampInt(y0 + qelRand() % q.height);
}

void VNLayerComplexMoveThread::advance(Particle& p, int now) {
  const Params& q = params_;
  if (q.pattern != PATTERN_FALL && q.pattern != PATTERN_AIR) return;  // free flight stands still
  int t = now - p.birth;
  long long x = p.startX + static_cast<long long>(q.dx) * t / 1000;
  long long y = p.startY + static_cast<long long>(q.dy) * t / 1000;
  const bool left = (x < -q.pw && q.dx < 0) || (x >= q.width && q.dx > 0) || (y < -q.ph && q.dy < 0) ||
                    (y >= q.height && q.dy > 0);
  if (left) {
    if (!q.round) {
      p.done = true;  // stays where it was last shown
      return;
    }
    place(p);
    p.birth = now;
    t = 0;
    x = p.x;
    y = p.y;
  }
  const double a = swayAngle(p.phase, q.mspeed, t);
  if (q.pattern == PATTERN_FALL) {
    x += truncate(q.mwidth * std::sin(a));
  } else {
    const double theta = std::cos(a) * 3.1416 / 3;
    x += truncate(q.mwidth * std::sin(theta));
    y += truncate(q.mwidth * std::cos(theta));
  }
  const int nx = clampInt(x), ny = clampInt(y);
  if (nx == p.x && ny == p.y && !left) return;
  p.x = nx;
  p.y = ny;
  p.layer->applyOffset(nx, ny);
}

void VNLayerComplexMoveThread::step() {
  if (particles_.empty()) {
    stop();
    return;
  }
  KeepAlive alive(this);
  const int now = runTime();
  for (Particle& p : particles_) {
    if (!p.done) advance(p, now);
  }
  if (isEnded()) return;
  if (VNDisplay* d = vnDisplayOf(engine())) {
    d->waitUpdate(this);
  } else {
    setDelay(33);  // no display draws frames: the particles still move about as often
  }
}

void VNLayerComplexMoveThread::stop() {
  if (!isEnded()) {
    for (Particle& p : particles_) p.birth -= runTime();
  }
  VNThread::stop();
}
