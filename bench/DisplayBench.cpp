// One frame of a typical scene through the real display on the headless screen: a full-screen
// opaque background, four half-screen sprites with soft alpha, one of them moved by a pixel each
// frame. The frame composes and presents only the moved sprite's old and new place. The memcpy
// runs copy the bytes of that dirty rectangle, and of a whole 800x600 frame, in the same run; the
// "ratio" counters are the frame's time over each.
#include "bench/DisplayBenchRig.h"

namespace {

using namespace bench;

// The scene shown on the display.
struct Scene : DisplayRig {
  int frame = 0;

  Scene() {
    add(kW, kH, 0, false)->storeLevel(10, 0);
    const int places[4][2] = {{0, 0}, {400, 0}, {0, 300}, {200, 150}};
    for (int i = 0; i < 4; ++i) add(kW / 2, kH / 2, i + 1, true)->applyOffset(places[i][0], places[i][1]);
    for (Sprite* s : sprites) s->show();
    display->update(false, 34);
  }
  // Moves the changed sprite one pixel and draws the frame.
  void step() {
    ++frame;
    sprites[4]->applyOffset(200 + (frame & 1), 150);
    display->update(false, 34);
  }
  size_t dirtyBytes() const { return size_t(kW / 2 + 1) * (kH / 2) * 4; }
};

void BM_DisplayFrame(benchmark::State& state) {
  Scene scene;
  const int presentsBefore = qelHeadlessPresentCount(scene.display->screen());
  const double frameTime = timePerIteration(state, [&] { scene.step(); });
  const int64_t frames = state.iterations();
  const double dirtyCopy = timeMemcpy(scene.dirtyBytes(), 200);
  const double fullCopy = timeMemcpy(size_t(kW) * kH * 4, 200);
  state.counters["presents_per_frame"] =
      double(qelHeadlessPresentCount(scene.display->screen()) - presentsBefore) / double(frames);
  state.counters["ratio_to_memcpy_dirty"] = frameTime / dirtyCopy;
  state.counters["ratio_to_memcpy_frame"] = frameTime / fullCopy;
  state.counters["memcpy_dirty_us"] = dirtyCopy * 1e6;
  state.counters["memcpy_frame_us"] = fullCopy * 1e6;
}
BENCHMARK(BM_DisplayFrame)->Unit(benchmark::kMicrosecond);

// An idle frame: nothing changed, so nothing is composed or presented.
void BM_DisplayIdleFrame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.display->update(false, 34);
}
BENCHMARK(BM_DisplayIdleFrame)->Unit(benchmark::kNanosecond);

}  // namespace
