// One engine tick of a scene whose front layer has all six animation slots busy: a parabola move,
// a wave, a turn, a heartbeat zoom, a fade and a blur, over a full-screen opaque background. Each
// tick of 34 ms draws one frame (composing what the modules changed in the previous one) and then
// steps the modules, as a running game does. The frame budget is 1000 / 30 ms; the memcpy run copies
// the bytes of one whole 800x600 frame in the same run, and "ratio_to_memcpy_frame" is the tick's
// time over it.
#include "bench/DisplayBenchRig.h"
#include "presentation/layer/VNLayerModule.h"

namespace {

using namespace bench;

struct AnimatedScene : DisplayRig {
  Sprite* front = nullptr;

  AnimatedScene() {
    add(kW, kH, 0, false)->storeLevel(10, 0);
    front = add(kW / 2, kH / 2, 1, true);
    front->applyOffset(200, 150);
    for (Sprite* s : sprites) s->show();
    // Long enough that none ends while the benchmark runs; the blur holds one kernel, so its
    // picture is computed once and then only shown.
    const int kLong = 1 << 30;
    front->move(MOVE_PARABOLA, kLong, 260, 100, 0);
    front->action(ACTION_WAVE, 0, 12, 900);
    front->rotate(ROTATE_NORMAL, 0, 45, 0);
    front->zoom(ZOOM_HEARTBEAT, 1200 * 1000, 130, 0);
    front->mode(MODE_FADETO, kLong, 40, 0);
    front->applyBlur(2);
    front->effect(LAYER_EFFECT_BLUR, kLong, 2, 0);
    front->startModuleThread(false);
    engine->update(34);
  }
  bool allSlotsBusy() const {
    for (int slot = 0; slot < VNLayerBase::MODULE_COUNT; ++slot)
      if (!front->module(slot)) return false;
    return true;
  }
};

void BM_SixModulesFrame(benchmark::State& state) {
  AnimatedScene scene;
  const int presentsBefore = qelHeadlessPresentCount(scene.display->screen());
  const double frameTime = timePerIteration(state, [&] { scene.engine->update(34); });
  if (!scene.allSlotsBusy()) state.SkipWithError("a module ended during the run");
  const double fullCopy = timeMemcpy(size_t(kW) * kH * 4, 200);
  state.counters["presents_per_frame"] =
      double(qelHeadlessPresentCount(scene.display->screen()) - presentsBefore) / double(state.iterations());
  state.counters["ratio_to_memcpy_frame"] = frameTime / fullCopy;
  state.counters["budget_used"] = frameTime / kFrameBudget;
  state.counters["memcpy_frame_us"] = fullCopy * 1e6;
}
BENCHMARK(BM_SixModulesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
