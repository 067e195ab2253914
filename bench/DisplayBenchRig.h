// What the display benchmarks share: a monotonic timer, a memcpy reference of the same run, a
// picture layer, and the engine with its real display on the headless screen over a temporary
// game folder.
#pragma once
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "platform/app/QelApp.h"
#include "platform/blit/QelBpix.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/QelScreen.h"
#include "presentation/VNPresentation.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayerBase.h"
#include "resources/VNResources.h"

namespace bench {

constexpr int kW = 800, kH = 600;

inline double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

class Sprite : public VNLayerBase {
 public:
  Sprite(VNEngine* engine, int w, int h, int seed, bool withAlpha) : VNLayerBase(engine) {
    ImageBuffer* b = ImageBuffer::create(w, h, withAlpha);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        b->colour->ops->putPixel(b->colour, x, y, uint32_t((x * 7 + seed * 31) << 16 | (y * 3) << 8 | (x ^ y)) & 0xFFFFFF);
        if (!withAlpha) continue;
        // Soft edges: transparent corners, a partial ring, an opaque middle.
        const int dx = x - w / 2, dy = y - h / 2, r = dx * dx + dy * dy;
        b->alpha->data[y * b->alpha->stride + x] = uint8_t(std::clamp(160 - (r >> 9), 0, 128));
      }
    setImage(b);
    ImageBuffer::release(b);
  }
};

// The engine and its display; the sprites made through add() are released before the engine.
struct DisplayRig {
  std::filesystem::path dir;
  std::unique_ptr<VNEngine> engine;
  VNDisplay* display = nullptr;
  std::vector<Sprite*> sprites;

  DisplayRig() {
    char tmpl[] = "/tmp/vn_bench_display_XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    qelAppInit(vnResources());
    qelBpixModuleStart();
    qelScreenUseEnv(qelHeadlessScreenEnv);
    vnInstallPresentation();
    engine = std::make_unique<VNEngine>(dir.string() + "/");
    display = vnDisplayOf(engine.get());
  }
  ~DisplayRig() {
    for (Sprite* s : sprites) s->release();
    engine.reset();
    qelScreenUseEnv(nullptr);
    std::filesystem::remove_all(dir);
  }
  Sprite* add(int w, int h, int seed, bool withAlpha) {
    sprites.push_back(new Sprite(engine.get(), w, h, seed, withAlpha));
    return sprites.back();
  }
};

constexpr double kFrameBudget = 1.0 / 30;  // seconds: a frame at 30 per second

// The mean time of one call of frame over the benchmark's iterations, timed around the call only.
template <class Frame>
double timePerIteration(benchmark::State& state, Frame&& frame) {
  double total = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    const double t0 = now();
    frame();
    total += now() - t0;
    ++rounds;
  }
  return rounds ? total / double(rounds) : 0;
}

inline double timeMemcpy(size_t bytes, int rounds) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  const double t0 = now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  return (now() - t0) / rounds;
}

}  // namespace bench
