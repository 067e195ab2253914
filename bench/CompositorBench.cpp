// One 800x600 frame per iteration: eight full-screen layers with alpha and opacity, and one
// rotated and zoomed full-screen layer, each composed by our compositor and by pixman, and
// measured against a plain copy of the layers' bytes.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"
#include "platform/compose/compose_internal.h"

#ifdef HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// This thread's processor time: on a loaded machine the wall clock also counts the time other
// processes held the processor.
double now() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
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

void ourFrame(Scene& s) {
  qelPixmapFillAll(s.target, 0x204060);
  qelCompositorDraw(s.comp);
  benchmark::DoNotOptimize(s.target->data);
}

void BM_OursEightLayers(benchmark::State& state) {
  Scene s(kLayers, false);
  for (auto _ : state) ourFrame(s);
}
void BM_OursRotatedZoomed(benchmark::State& state) {
  Scene s(1, true);
  for (auto _ : state) ourFrame(s);
}
// Every target pixel drawn: the same rotated layer with its alpha plane ignored.
void BM_OursRotatedZoomedOpaque(benchmark::State& state) {
  Scene s(1, true);
  QelObject* o = s.layers[0];
  qelPlainOps(o)->setFlags(o, QEL_PLAIN_IGNORE_ALPHA);
  for (auto _ : state) ourFrame(s);
}
BENCHMARK(BM_OursRotatedZoomedOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursEightLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRotatedZoomed)->Unit(benchmark::kMillisecond);

// A copy of every byte the layers hold (colour and alpha) into a buffer of the same size: the
// floor a pass over the layers' memory costs on this machine.
struct LayerCopy {
  std::vector<std::pair<const uint8_t*, size_t>> planes;
  std::vector<uint8_t> out;
  explicit LayerCopy(const Scene& s) {
    size_t total = 0;
    for (QelObject* o : s.layers) {
      QelPlain* p = qelPlainOf(o);
      for (QelPixmap* m : {p->colour, p->alpha}) {
        planes.emplace_back(m->data, size_t(m->stride) * m->height);
        total += planes.back().second;
      }
    }
    out.resize(total);
  }
  void frame() {
    uint8_t* d = out.data();
    for (auto& [bytes, n] : planes) d = static_cast<uint8_t*>(std::memcpy(d, bytes, n)) + n;
    benchmark::DoNotOptimize(out.data());
  }
};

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

// Our frame, pixman's and the copy, interleaved within one run so that the machine's load weighs
// on all three alike; "vsPixman" and "vsMemcpy" are our time over theirs.
// The argument is the widest vectors our loops may use.
void runAgainst(benchmark::State& state, int count, bool transformed) {
  Scene s(count, transformed);
  PixmanScene px(s, transformed);
  state.SetLabel(std::to_string(qelComposeUseVectorsUpTo(int(state.range(0)))) + "-byte vectors");
  LayerCopy copy(s);
  double ours = 0, theirs = 0, copied = 0;
  for (auto _ : state) {
    double t0 = now();
    ourFrame(s);
    double t1 = now();
    px.frame();
    benchmark::DoNotOptimize(px.dstBits.data());
    double t2 = now();
    copy.frame();
    double t3 = now();
    ours += t1 - t0, theirs += t2 - t1, copied += t3 - t2;
  }
  const double n = double(state.iterations());
  state.counters["oursMs"] = ours / n * 1e3;
  state.counters["pixmanMs"] = theirs / n * 1e3;
  state.counters["memcpyMs"] = copied / n * 1e3;
  state.counters["vsPixman"] = ours / theirs;
  state.counters["vsMemcpy"] = ours / copied;
  qelComposeUseVectorsUpTo(64);
}

void BM_EightLayersAgainstReferences(benchmark::State& state) { runAgainst(state, kLayers, false); }
void BM_RotatedZoomedAgainstReferences(benchmark::State& state) { runAgainst(state, 1, true); }
BENCHMARK(BM_EightLayersAgainstReferences)->Unit(benchmark::kMillisecond)->Arg(64)->Arg(32)->Arg(16)->Arg(0);
BENCHMARK(BM_RotatedZoomedAgainstReferences)->Unit(benchmark::kMillisecond)->Arg(64)->Arg(32)->Arg(16)->Arg(0);
#endif

}  // namespace
