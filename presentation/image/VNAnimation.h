// VNAnimation: a frame animation from the Animation table of system.db, shown on a layer one
// frame after another. It is a cooperative thread whose run time is the animation clock; every
// step walks the frames that have come due, shows the last picture among them, then waits for the
// next displayed frame, so it is stepped once per drawn frame.
//
// Frames: a picture (decoded once, at attach), an erase (the layer becomes transparent) or a loop
// (jump back to loopTarget: loopCount 0 for ever, n > 0 that many times, negative never). A jump
// sets the clock to the loop target, so time beyond the loop frame is not carried over. A frame
// whose picture cannot be loaded behaves as a loop frame with target 0 and count 0.
#pragma once
#include <string>
#include <vector>

#include "engine/object/VNThread.h"

struct ImageBuffer;
class VNImageTarget;

struct AnimFrame {
  int time = 0;              // ms
  std::string imageName;     // empty for loop and erase frames
  ImageBuffer* image = nullptr;  // counted; loaded by attach
  bool erase = false;
  int loopTarget = 0;        // ms
  int loopCount = 0;
  int loopCounter = 0;
};

class VNAnimation : public VNThread {
 public:
  explicit VNAnimation(VNEngine* engine);
  ~VNAnimation() override;

  // The frames of name in time order, or null when the table has none.
  static VNAnimation* load(VNEngine* engine, const char* name);
  void addFrame(const AnimFrame& frame);   // kept in time order
  const std::vector<AnimFrame>& frames() const { return frames_; }

  // Starts the animation on layer, which must hold it (VNImageTarget::setAnimation) until it
  // stops it: every frame time is multiplied by timeScale (at least 1), the
  // clock starts at startTime, and with a duration it ends at the first frame at or after
  // stopFrameTime once startTime + duration has passed (without one, at that frame).
  void attach(VNImageTarget* layer, int timeScale, int startTime, int stopFrameTime, int duration);
  void step() override;
  // Also forgets the target layer.
  void stop() override;

  int clock() const { return runTime() + clockOffset_; }
  unsigned index() const { return index_; }
  VNImageTarget* target() const { return target_; }

 private:
  void setClock(int ms) { clockOffset_ = ms - runTime(); }
  void releaseTarget();
  // True when the frame just walked, at scaled time frameTime, ends the animation.
  bool stopsAt(long long frameTime) const;

  std::vector<AnimFrame> frames_;
  // Not counted: the layer holds its animation and stops it (which forgets the layer) whenever
  // it takes another picture, hides or goes, so a layer its owner drops goes away even while it
  // animates, and the two never keep each other alive.
  VNImageTarget* target_ = nullptr;
  int timeScale_ = 1;
  int stopTime_ = 0;                 // start + duration, or 0 for no limit
  int stopFrameTime_ = 0;            // scaled frame time at which a stopped animation ends, 0 = none
  unsigned index_ = 0;               // next frame to look at
  int clockOffset_ = 0;              // clock = run time + this
};
