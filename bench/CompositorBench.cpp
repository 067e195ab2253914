// One 800x600 frame per iteration: eight full-screen layers with alpha and opacity, and one
// rotated and zoomed full-screen layer, each composed by our compositor and by pixman. The
// "ratio" counter of the pixman runs is our time over pixman's for the same frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <vector>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"

#ifdef HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

constexpr int kW = 800, kH = 600, kLayers = 8;

struct Scene {
  QelPixmap* target = qelPixmapCreate(kW, kH, 0);
  std::vector<QelObject*> layers;
  QelCompositor* comp = nullptr;
  explicit Scene(int count, bool transformed) {
    qelBpixModuleStart();
    for (int n = 0; n < count; ++n) {
      QelObject* o = qelPlainCreate(kW, kH, 0, 6);
      QelPlain* p = qelPlainOf(o);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          p->colour->ops->putPixel(p->colour, x, y, uint32_t((x * 7 + n * 31) << 16 | (y * 3) << 8 | (x ^ y)) & 0xFFFFFF);
          // Soft sprite-like alpha: rings of transparent, partial and opaque pixels.
          int r = (x - 400 + n * 13) * (x - 400 + n * 13) + (y - 300) * (y - 300);
          p->alpha->data[y * p->alpha->stride + x] = uint8_t(std::min(128, std::max(0, 128 - (r >> 10) + (n * 5))));
        }
      p->opacity = 100 + n;
      if (transformed) {
        qelPlainOps(o)->setAngle(o, 17);
        qelPlainOps(o)->setZoom(o, 130);
      }
      layers.push_back(o);
    }
    comp = qelCompositorCreate(target);
    qelCompositorSetLayers(comp, layers.data(), int(layers.size()));
  }
  ~Scene() {
    qelCompositorDestroy(comp);
    for (QelObject* o : layers) qelPlainOps(o)->destroy(o);
    qelPixmapDestroy(target);
  }
};

double gOurs[2] = {0, 0};   // seconds per frame of our runs, for the ratio

void runOurs(benchmark::State& state, int count, bool transformed, int slot) {
  Scene s(count, transformed);
  for (auto _ : state) {
    qelPixmapFillAll(s.target, 0x204060);
    qelCompositorDraw(s.comp);
    benchmark::DoNotOptimize(s.target->data);
  }
  double t0 = now();
  const int frames = 50;
  for (int i = 0; i < frames; ++i) {
    qelPixmapFillAll(s.target, 0x204060);
    qelCompositorDraw(s.comp);
  }
  gOurs[slot] = (now() - t0) / frames;
  state.counters["ms/frame"] = gOurs[slot] * 1e3;
}

void BM_OursEightLayers(benchmark::State& state) { runOurs(state, kLayers, false, 0); }
void BM_OursRotatedZoomed(benchmark::State& state) { runOurs(state, 1, true, 1); }
// Every target pixel drawn: the same rotated layer with its alpha plane ignored.
void BM_OursRotatedZoomedOpaque(benchmark::State& state) {
  Scene s(1, true);
  QelObject* o = s.layers[0];
  qelPlainOps(o)->setFlags(o, QEL_PLAIN_IGNORE_ALPHA);
  for (auto _ : state) {
    qelPixmapFillAll(s.target, 0x204060);
    qelCompositorDraw(s.comp);
    benchmark::DoNotOptimize(s.target->data);
  }
}
BENCHMARK(BM_OursRotatedZoomedOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursEightLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRotatedZoomed)->Unit(benchmark::kMillisecond);

#ifdef HAVE_PIXMAN
// The same pixels as premultiplied a8r8g8b8 (alpha rescaled to 0..255) and opacity as a solid mask.
struct PixmanScene {
  std::vector<std::vector<uint32_t>> bits;
  std::vector<pixman_image_t*> src, mask;
  std::vector<uint32_t> dstBits = std::vector<uint32_t>(size_t(kW) * kH);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstBits.data(), kW * 4);
  PixmanScene(const Scene& s, bool transformed) {
    for (QelObject* o : s.layers) {
      QelPlain* p = qelPlainOf(o);
      bits.emplace_back(size_t(kW) * kH);
      std::vector<uint32_t>& b = bits.back();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint32_t a = p->alpha->data[y * p->alpha->stride + x] * 255u / 128u;
          uint32_t c = p->colour->ops->getPixel(p->colour, x, y);
          uint32_t r = ((c >> 16) & 255) * a / 255, g = ((c >> 8) & 255) * a / 255, bl = (c & 255) * a / 255;
          b[size_t(y) * kW + x] = a << 24 | r << 16 | g << 8 | bl;
        }
      pixman_image_t* img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, b.data(), kW * 4);
      if (transformed) {
        // Inverse of rotate 17 degrees and zoom 130 % about the centre.
        double t = p->angle * M_PI / 180, z = p->zoomX / 100.0;
        pixman_f_transform f;
        pixman_f_transform_init_identity(&f);
        pixman_f_transform_translate(&f, nullptr, -kW / 2.0, -kH / 2.0);
        pixman_f_transform_rotate(&f, nullptr, std::cos(-t), std::sin(-t));
        pixman_f_transform_scale(&f, nullptr, 1 / z, 1 / z);
        pixman_f_transform_translate(&f, nullptr, kW / 2.0, kH / 2.0);
        pixman_transform tr;
        pixman_transform_from_pixman_f_transform(&tr, &f);
        pixman_image_set_transform(img, &tr);
        pixman_image_set_filter(img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      }
      src.push_back(img);
      pixman_color_t col = {0, 0, 0, uint16_t(p->opacity * 65535 / 128)};
      mask.push_back(pixman_image_create_solid_fill(&col));
    }
  }
  ~PixmanScene() {
    for (auto* i : src) pixman_image_unref(i);
    for (auto* i : mask) pixman_image_unref(i);
    pixman_image_unref(dst);
  }
  void frame() {
    pixman_color_t bg = {0x2020, 0x4040, 0x6060, 0xFFFF};
    pixman_rectangle16_t all = {0, 0, kW, kH};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst, &bg, 1, &all);
    for (size_t i = src.size(); i-- > 0;)
      pixman_image_composite32(PIXMAN_OP_OVER, src[i], mask[i], dst, 0, 0, 0, 0, 0, 0, kW, kH);
  }
};

void runPixman(benchmark::State& state, int count, bool transformed, int slot) {
  Scene s(count, transformed);
  PixmanScene px(s, transformed);
  for (auto _ : state) {
    px.frame();
    benchmark::DoNotOptimize(px.dstBits.data());
  }
  double t0 = now();
  const int frames = 50;
  for (int i = 0; i < frames; ++i) px.frame();
  double theirs = (now() - t0) / frames;
  state.counters["ms/frame"] = theirs * 1e3;
  if (gOurs[slot] > 0) state.counters["ratio"] = gOurs[slot] / theirs;
}

void BM_PixmanEightLayers(benchmark::State& state) { runPixman(state, kLayers, false, 0); }
void BM_PixmanRotatedZoomed(benchmark::State& state) { runPixman(state, 1, true, 1); }
BENCHMARK(BM_PixmanEightLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanRotatedZoomed)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
