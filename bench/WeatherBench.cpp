// One engine tick of the heaviest weather: 400 leaves with soft alpha (every particle is 100 x 100
// pixels, the size of its picture) that swing
// (two sines and a cosine each) while they cross the screen fast enough to come round every few
// hundred milliseconds, over a full-screen opaque background. Each tick of 34 ms draws one frame
// (the particles cover the whole screen, so the frame composes all of it) and steps the mover.
// The memcpy run copies the bytes of one 800x600 frame in the same run; "ratio_to_memcpy_frame"
// is the tick's time over it, and "budget_used" its share of a 1/30 s frame.
#include <fstream>

#include "bench/DisplayBenchRig.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/util/QelRandom.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/layer/VNLayerComplexMoveThread.h"
#include "presentation/widget/VNWeatherEffect.h"
#include "tests/platform/codec/CodecTestFiles.h"

namespace {

using namespace bench;

struct WeatherScene : DisplayRig {
  VNWeatherEffect* weather = nullptr;

  WeatherScene() {
    std::filesystem::create_directories(dir / "cg");
    PngSpec leaf;
    leaf.width = leaf.height = 100;
    leaf.colorType = PNG_COLOR_TYPE_RGBA;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const int r = (x - 50) * (x - 50) + (y - 50) * (y - 50);
        leaf.samples += {char(200), char(120 + x), char(40), char(std::clamp(2600 - r, 0, 255))};
      }
    std::ofstream(dir / "cg" / "leaf.png", std::ios::binary) << makePng(leaf);
    qelPathSetModuleDir((dir.string() + "/").c_str());
    qelPathInitModuleDir(nullptr);
    qelFileModuleStart();

    add(kW, kH, 0, false)->storeLevel(10, 0);
    sprites[0]->show();
    qelSRand(1);
    VNWeatherEffect::Settings s;
    s.pattern = VNLayerComplexMoveThread::PATTERN_AIR;
    s.file = "leaf";
    s.dx = -700;
    s.dy = 2400;
    s.mwidth = 20;
    s.mspeed = 120;
    s.round = true;
    s.num = 400;
    weather = new VNWeatherEffect(engine.get(), s, 0);
    weather->show(true);
    engine->update(34);
  }
  ~WeatherScene() {
    weather->release();
    qelFileModuleStop();
    qelPathSetModuleDir(nullptr);
  }
};

void BM_WeatherFrame(benchmark::State& state) {
  WeatherScene scene;
  QelPixmap* alpha = scene.weather->layers()[0]->image()->source()->alpha;
  if (!scene.weather->isRunning() || alpha->data[50 * alpha->stride + 50] == 0) {
    state.SkipWithError("the weather did not start with its picture");
    return;
  }
  const int presentsBefore = qelHeadlessPresentCount(scene.display->screen());
  const double frameTime = timePerIteration(state, [&] { scene.engine->update(34); });
  state.counters["presents_per_frame"] =
      double(qelHeadlessPresentCount(scene.display->screen()) - presentsBefore) / double(state.iterations());
  const double fullCopy = timeMemcpy(size_t(kW) * kH * 4, 200);
  state.counters["particles"] = double(scene.weather->layers().size());
  state.counters["ratio_to_memcpy_frame"] = frameTime / fullCopy;
  state.counters["budget_used"] = frameTime / kFrameBudget;
  state.counters["memcpy_frame_us"] = fullCopy * 1e6;
}
BENCHMARK(BM_WeatherFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
