// One frame of a typical scene through the real display on the headless screen: a full-screen
// opaque background, four half-screen sprites with soft alpha, one of them moved by a pixel each
// frame. The frame composes and presents only the moved sprite's old and new place. The memcpy
// runs copy the bytes of that dirty rectangle, and of a whole 800x600 frame, in the same run; the
// "ratio" counters are the frame's time over each.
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

namespace {

constexpr int kW = 800, kH = 600;

double now() {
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

// The engine with its display over a temporary game folder, and the scene shown on it.
struct Scene {
  std::filesystem::path dir;
  std::unique_ptr<VNEngine> engine;
  VNDisplay* display = nullptr;
  std::vector<Sprite*> sprites;
  int frame = 0;

  Scene() {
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
    sprites.push_back(new Sprite(engine.get(), kW, kH, 0, false));
    sprites.back()->storeLevel(10, 0);
    const int places[4][2] = {{0, 0}, {400, 0}, {0, 300}, {200, 150}};
    for (int i = 0; i < 4; ++i) {
      sprites.push_back(new Sprite(engine.get(), kW / 2, kH / 2, i + 1, true));
      sprites.back()->applyOffset(places[i][0], places[i][1]);
    }
    for (Sprite* s : sprites) s->show();
    display->update(false, 34);
  }
  ~Scene() {
    for (Sprite* s : sprites) s->release();
    engine.reset();
    qelScreenUseEnv(nullptr);
    std::filesystem::remove_all(dir);
  }
  // Moves the changed sprite one pixel and draws the frame.
  void step() {
    ++frame;
    sprites[4]->applyOffset(200 + (frame & 1), 150);
    display->update(false, 34);
  }
  size_t dirtyBytes() const { return size_t(kW / 2 + 1) * (kH / 2) * 4; }
};

double timeMemcpy(size_t bytes, int rounds) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  const double t0 = now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  return (now() - t0) / rounds;
}

void BM_DisplayFrame(benchmark::State& state) {
  Scene scene;
  const int presentsBefore = qelHeadlessPresentCount(scene.display->screen());
  double total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const double t0 = now();
    scene.step();
    total += now() - t0;
    ++frames;
  }
  const double frameTime = total / double(frames);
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
