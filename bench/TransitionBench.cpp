// One full-screen step of a transition through the real display on the headless screen: a cross
// fade (FADE), a brightness fade map (FADEMAP_BRIGHTS) and the costliest shapes, 800x600, from a
// picture to another. The shape steps are timed as they run and, for the "Redraw" ones, with a
// pixel of both planes changed before every frame, which makes the step paint the old picture
// whole and draw the new parts again from the first step.
// The duration gives exactly one step per drawn frame. A timed frame draws the step onto the
// window surface and presents the whole window (a copy to the front buffer); the set-up frames
// of each run (the first frame, and the first step that builds the map) are left out of the time.
// The memcpy reference copies one whole 800x600x4 frame in the same run; "ratio_to_memcpy_frame"
// is a step's time over it.
#include "bench/DisplayBenchRig.h"
#include "presentation/transition/VNTransition.h"

namespace {

using namespace bench;

void runSteps(benchmark::State& state, int type, bool planesChange = false) {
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
    if (planesChange) rig.display->invalidate(3, 0, 0, 1, 1);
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

// Every step draws the whole screen through the disc mask.
void BM_FadeCircleStep(benchmark::State& state) { runSteps(state, EFFECT_FADE_CIRCLE); }
BENCHMARK(BM_FadeCircleStep)->Unit(benchmark::kMicrosecond);

void BM_FadeDiamondStep(benchmark::State& state) { runSteps(state, EFFECT_FADE_DIA); }
BENCHMARK(BM_FadeDiamondStep)->Unit(benchmark::kMicrosecond);

void BM_FadeTileStep(benchmark::State& state) { runSteps(state, EFFECT_FADE_TILE); }
BENCHMARK(BM_FadeTileStep)->Unit(benchmark::kMicrosecond);

void BM_SlantSquareStep(benchmark::State& state) { runSteps(state, EFFECT_SLANT_SQUARE_LT); }
BENCHMARK(BM_SlantSquareStep)->Unit(benchmark::kMicrosecond);

// The costliest redraws: up to fifteen masked passes (tiles), the sixteen tile lines in
// transition, every cell line of the circle wipe, and the sectors of the turning rays.
void BM_FadeTileRedrawStep(benchmark::State& state) { runSteps(state, EFFECT_FADE_TILE, true); }
BENCHMARK(BM_FadeTileRedrawStep)->Unit(benchmark::kMicrosecond);

void BM_WipeTileRedrawStep(benchmark::State& state) { runSteps(state, EFFECT_WIPE_TILE_TTOB, true); }
BENCHMARK(BM_WipeTileRedrawStep)->Unit(benchmark::kMicrosecond);

void BM_WipeCircleRedrawStep(benchmark::State& state) { runSteps(state, EFFECT_WIPE_CIRCLE_TTOB, true); }
BENCHMARK(BM_WipeCircleRedrawStep)->Unit(benchmark::kMicrosecond);

void BM_CrossCircleRedrawStep(benchmark::State& state) { runSteps(state, EFFECT_CROSSDIV_CIRCLE, true); }
BENCHMARK(BM_CrossCircleRedrawStep)->Unit(benchmark::kMicrosecond);

}  // namespace
