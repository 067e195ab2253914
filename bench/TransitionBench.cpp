// One full-screen step of a transition through the real display on the headless screen: a cross
// fade (FADE) and a brightness fade map (FADEMAP_BRIGHTS), 800x600, from a picture to another.
// The duration gives exactly one step per drawn frame. A timed frame draws the step onto the
// window surface and presents the whole window (a copy to the front buffer); the set-up frames
// of each run (the first frame, and the first step that builds the map) are left out of the time.
// The memcpy reference copies one whole 800x600x4 frame in the same run; "ratio_to_memcpy_frame"
// is a step's time over it.
#include "bench/DisplayBenchRig.h"
#include "presentation/transition/VNTransition.h"

namespace {

using namespace bench;

void runSteps(benchmark::State& state, int type) {
  DisplayRig rig;
  Sprite* before = rig.add(kW, kH, 1, false);
  Sprite* after = rig.add(kW, kH, 2, false);
  before->show();
  rig.display->update(false, 34);
  bool showingAfter = false;
  double total = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    if (!rig.display->transition().running()) {
      // A new transition from the picture shown to the other one; its set-up frames go untimed.
      (showingAfter ? after : before)->hide();
      (showingAfter ? before : after)->show();
      showingAfter = !showingAfter;
      std::vector<int> params;
      TransitionSetup setup = vnTransitionSetup(type, params, kW, kH);
      rig.display->effect(type, setup.stepCount * 34, {});
      rig.display->update(false, 34);
      rig.display->update(false, 34);
    }
    const double t0 = now();
    rig.display->update(false, 34);
    total += now() - t0;
    ++steps;
  }
  const double stepTime = total / double(steps);
  const double fullCopy = timeMemcpy(size_t(kW) * kH * 4, 200);
  state.counters["ratio_to_memcpy_frame"] = stepTime / fullCopy;
  state.counters["memcpy_frame_us"] = fullCopy * 1e6;
  state.counters["step_us"] = stepTime * 1e6;
}

void BM_FadeStep(benchmark::State& state) { runSteps(state, EFFECT_FADE); }
BENCHMARK(BM_FadeStep)->Unit(benchmark::kMicrosecond);

void BM_FadeMapStep(benchmark::State& state) { runSteps(state, EFFECT_FADEMAP_BRIGHTS); }
BENCHMARK(BM_FadeMapStep)->Unit(benchmark::kMicrosecond);

}  // namespace
