// Full-frame 800x600 copies, alpha blends and conversions per format, in megapixels per second,
// beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/blit/QelBlit.h"
#include "platform/blit/QelBpix.h"
#include "platform/pixmap/QelPixmap.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Frame {
  QelPixmap* p;
  Frame(int format) : p(qelPixmapCreate(kW, kH, format)) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p->ops->putPixel(p, x, y, uint32_t(x * 2654435761u ^ y * 40503u));
  }
  ~Frame() { qelPixmapDestroy(p); }
};

void setRate(benchmark::State& state) {
  state.counters["MPix/s"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate,
                                                benchmark::Counter::kIs1000);
}

void BM_Memcpy(benchmark::State& state) {
  size_t bytes = size_t(kW) * kH * state.range(0);
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  setRate(state);
}
BENCHMARK(BM_Memcpy)->Arg(4)->Arg(3)->Arg(2);

// Copy and conversion from source format range(0) to destination format range(1).
void BM_Blit(benchmark::State& state) {
  qelBpixModuleStart();
  Frame src(int(state.range(0))), dst(int(state.range(1)));
  for (auto _ : state) {
    qelPixmapBlit(dst.p, 0, 0, src.p, 0, 0, kW, kH);
    benchmark::DoNotOptimize(dst.p->data);
  }
  setRate(state);
}
BENCHMARK(BM_Blit)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}});

// Alpha blend through an 8-bit mask with a mix of transparent, partial and opaque pixels.
void BM_MaskedBlend(benchmark::State& state) {
  qelBpixModuleStart();
  Frame src(0), dst(int(state.range(0)));
  QelPixmap* mask = qelPixmapCreate(kW, kH, 6);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) mask->data[y * mask->stride + x] = uint8_t((x + y) % 129);
  for (auto _ : state) {
    qelPixmapBlitMaskAt(dst.p, 0, 0, src.p, nullptr, mask, 0, 0);
    benchmark::DoNotOptimize(dst.p->data);
  }
  qelPixmapDestroy(mask);
  setRate(state);
}
BENCHMARK(BM_MaskedBlend)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

}  // namespace
