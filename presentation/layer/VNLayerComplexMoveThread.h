// VNLayerComplexMoveThread: moves many copies of one small picture across the screen, one layer per
// particle, once per displayed frame. Every particle drifts at one constant velocity from a start
// place one screen before the edge it enters through, and sways (free fall) or swings (with air
// resistance) about that straight path; free flight stands still. A particle that leaves the
// screen enters again at a new random place, or stops where it was. Places and phases come from the
// engine rand, drawn in a fixed order (phase, x, y for a new particle; x, y on re-entry), so a
// seeded run repeats exactly.
#pragma once
#include <vector>

#include "engine/object/VNThread.h"

class VNLayer;

class VNLayerComplexMoveThread : public VNThread {
 public:
  enum { PATTERN_FALL = 0, PATTERN_AIR = 1, PATTERN_FLIGHT = 2 };

  struct Params {
    int width, height;      // the screen, pixels
    int pw, ph;             // a particle's size, pixels
    int dx, dy;             // velocity, pixels per second
    int mwidth;             // sway amplitude, pixels
    int mspeed;             // sway speed, degrees per second
    bool round;             // a particle that leaves comes back from the far side
    int pattern;            // PATTERN_*
  };

  struct Particle {
    int birth;              // run time when placed, ms
    int startX, startY;
    int x, y;               // where its layer is
    int phase;              // degrees, drawn once
    bool done;              // left the screen without round: stands still
    VNLayer* layer;         // not counted: the effect holds the layers
  };

  // A still velocity becomes a fall of one pixel per second.
  VNLayerComplexMoveThread(VNEngine* engine, const Params& params);

  // Places a new particle on layer (born at run time 0) and moves the layer there; the effect
  // shows the layers, all at once.
  void addParticle(VNLayer* layer);
  // The layers are going: no particle refers to them any more.
  void forgetParticles() { particles_.clear(); }
  void step() override;
  // Keeps every particle where it is: the run time starts again at 0 on the next start, so the
  // births are made relative to it.
  void stop() override;

  const Params& params() const { return params_; }
  const std::vector<Particle>& particles() const { return particles_; }

 private:
  void place(Particle& p);
  void advance(Particle& p, int now);

  Params params_;
  std::vector<Particle> particles_;
};
