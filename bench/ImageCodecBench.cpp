// PNG decoding of an 800 x 600 RGBA picture into the engine's colour and alpha pixmaps against
// plain libpng decoding the same bytes into one RGBA buffer, and writing a save-sized picture (a
// quarter of the screen) with its private chunk against plain libpng writing the same rows and
// chunk. Both sides read and write memory, so only the codecs are measured.
#include <benchmark/benchmark.h>
#include <png.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/codec/QelPng.h"
#include "platform/pixmap/QelPixmap.h"
#include "tests/platform/codec/CodecTestFiles.h"

namespace {

// A picture with gradients, noise and an alpha edge, so the file compresses like a real one.
std::string pictureSamples(int w, int h, int channels) {
  // Interleaved 8-bit samples, row by row, channels bytes per pixel; only channels == 4 adds an
  // alpha byte.
  std::string out;
  out.reserve(static_cast<size_t>(w) * h * channels);
  // A fixed seed gives the same bytes on every call, so the encoded file and its timing repeat
  // between runs.
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Linear congruential step; bits 16 to 19 give a noise of 0 to 15 added to each colour
      // sample.
      seed = seed * 1103515245u + 12345u;
      int noise = (seed >> 16) & 15;
      // Red rises with x, green with y and blue along the diagonal; & 0xFF wraps sums above 255,
      // e.g. x = 799, w = 800 gives 254 + 15 = 269, stored as 13.
      out += static_cast<char>((x * 255 / w + noise) & 0xFF);
      out += static_cast<char>((y * 255 / h + noise) & 0xFF);
      out += static_cast<char>(((x + y) / 4 + noise) & 0xFF);
      // Alpha is 0 in the left quarter, ramps over the second quarter and is 255 in the right
      // half; for w = 800, x = 300 gives (300 - 200) * 255 / 200 = 127.
      if (channels == 4) out += static_cast<char>(x < w / 4 ? 0 : x < w / 2 ? (x - w / 4) * 255 / (w / 4) : 255);
    }
  return out;
}

const std::string& rgbaFile() {
  // The static initialiser encodes once, on first use, so building the file stays outside every
  // timed loop.
  static const std::string file = [] {
    PngSpec p;
    p.width = 800, p.height = 600, p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    p.samples = pictureSamples(800, 600, 4);
    return makePng(p);
  }();
  return file;
}

// libpng read callback over the MemStream set as its io pointer; a short read calls png_error,
// which longjmps back to the setjmp in decodePlain.
void readMemory(png_structp png, png_bytep data, size_t n) {
  auto* m = static_cast<MemStream*>(png_get_io_ptr(png));
  if (MemStream::read(m->stream(), data, n) != n) png_error(png, "short");
}

// Plain libpng decoding the picture into rows; false when libpng fails.
bool decodePlain(MemStream& m, std::vector<png_bytep>& rows) {
  // Rewinds the shared stream so each iteration decodes from the first byte.
  m.pos = 0;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp to this point, which frees both structs and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &m, readMemory);
  png_read_info(png, info);
  // No transforms are set, so rows get pixels in the file's own layout; PlainTarget gives each row
  // 800 * 4 bytes.
  png_read_update_info(png, info);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Using one decoded byte keeps the compiler from discarding the decode as unused work.
  benchmark::DoNotOptimize(rows[0][0]);
  return true;
}

struct PlainTarget {
  // One buffer for the whole picture; rows holds 600 pointers into it, 3200 bytes apart, in the
  // form png_read_image takes.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(800 * 600 * 4);
  std::vector<png_bytep> rows = std::vector<png_bytep>(600);
  PlainTarget() {
    for (int y = 0; y < 600; ++y) rows[y] = pixels.data() + y * 800 * 4;
  }
};

struct EngineTarget {
  // The colour and alpha pixmaps are created once and reused by every decode; the destructor frees
  // both.
  QelPixmap* colour = qelPixmapCreate(800, 600, QEL_FORMAT_XRGB32);
  QelPixmap* alpha = qelPixmapCreate(800, 600, QEL_FORMAT_8);
  ~EngineTarget() {
    qelPixmapDestroy(colour);
    qelPixmapDestroy(alpha);
  }
  bool decode(MemStream& m) {
    m.pos = 0;
    const bool ok = qelPngLoad(m.stream(), colour, alpha, nullptr, nullptr) == 0;
    benchmark::DoNotOptimize(colour->data);
    return ok;
  }
};

void BM_PngDecodeRgba_PlainLibpng(benchmark::State& state) {
  PlainTarget t;
  MemStream m(rgbaFile());
  // A failed decode marks the run as errored, but the loop still runs to its end.
  for (auto _ : state)
    if (!decodePlain(m, t.rows)) state.SkipWithError("libpng failed");
}
BENCHMARK(BM_PngDecodeRgba_PlainLibpng)->Unit(benchmark::kMillisecond);

void BM_PngDecodeRgba_Engine(benchmark::State& state) {
  EngineTarget t;
  MemStream m(rgbaFile());
  for (auto _ : state)
    if (!t.decode(m)) state.SkipWithError("load failed");
}
BENCHMARK(BM_PngDecodeRgba_Engine)->Unit(benchmark::kMillisecond);

// CPU time of the calling thread only, so time spent by other threads or processes is not counted.
double threadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The two decodes in turn within every iteration, so that a machine whose load changes during the
// run still compares like with like: "ratio" is the engine's thread CPU time over plain libpng's.
void BM_PngDecodeRgba_EngineToLibpng(benchmark::State& state) {
  PlainTarget plain;
  EngineTarget engine;
  MemStream m(rgbaFile());
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double t0 = threadSeconds();
    const bool ok = decodePlain(m, plain.rows);
    const double t1 = threadSeconds();
    // On a failure it returns at once, so the counters below are never set.
    if (!ok || !engine.decode(m)) {
      state.SkipWithError("decode failed");
      return;
    }
    theirs += t1 - t0;
    ours += threadSeconds() - t1;
  }
  // Per-iteration averages in milliseconds, e.g. 12 s of engine time over 1000 iterations gives
  // engineMs = 12.
  const double n = static_cast<double>(state.iterations());
  state.counters["engineMs"] = ours / n * 1e3;
  state.counters["libpngMs"] = theirs / n * 1e3;
  // A ratio above 1 means the engine took more CPU time; a zero libpng total gives 0 instead of
  // dividing by zero.
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_PngDecodeRgba_EngineToLibpng)->Unit(benchmark::kMillisecond);

// Half of each side of 800 x 600, a quarter of its area.
constexpr int kSaveWidth = 200, kSaveHeight = 150;
const std::string& saveChunk() {
  static const std::string data = [] {
    std::string s;
    // Adds whole lines until the text reaches 48 * 1024 = 49152 bytes, so it may pass that size by
    // part of one line.
    for (int i = 0; s.size() < 48 * 1024; ++i)
      s += "insert into VariableTable values('v" + std::to_string(i) + "', " + std::to_string(i * 7) + ");\n";
    return s;
  }();
  return data;
}

void writeMemory(png_structp png, png_bytep data, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

void BM_SavePngWrite_PlainLibpng(benchmark::State& state) {
  const std::string rgb = pictureSamples(kSaveWidth, kSaveHeight, 3);
  const std::string& chunk = saveChunk();
  std::string out;
  for (auto _ : state) {
    // clear keeps the capacity, so after the first iteration the appends need no new allocation.
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      png_destroy_write_struct(&png, &info);
      return;
    }
    png_set_write_fn(png, &out, writeMemory, nullptr);
    png_set_IHDR(png, info, kSaveWidth, kSaveHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // zlib level 0 stores the data without compressing it.
    png_set_compression_level(png, 0);
    png_unknown_chunk c{};
    // Five bytes copy the four letters and their terminator.
    std::memcpy(c.name, "vsAV", 5);
    c.data = reinterpret_cast<png_bytep>(const_cast<char*>(chunk.data()));
    c.size = chunk.size();
    // Places the chunk after IHDR, ahead of the image data.
    c.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>("vsAV"), 1);
    png_set_unknown_chunks(png, info, &c, 1);
    png_write_info(png, info);
    for (int y = 0; y < kSaveHeight; ++y)
      png_write_row(png, reinterpret_cast<png_const_bytep>(rgb.data() + y * kSaveWidth * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SavePngWrite_PlainLibpng)->Unit(benchmark::kMillisecond);

void BM_SavePngWrite_Engine(benchmark::State& state) {
  const std::string rgb = pictureSamples(kSaveWidth, kSaveHeight, 3);
  QelPixmap* colour = qelPixmapCreate(kSaveWidth, kSaveHeight, QEL_FORMAT_XRGB32);
  for (int y = 0; y < kSaveHeight; ++y)
    for (int x = 0; x < kSaveWidth; ++x) {
      const char* p = rgb.data() + (y * kSaveWidth + x) * 3;
      // Packs the samples as 0xRRGGBB, e.g. (0x10, 0x20, 0x30) gives 0x102030; the uint8_t casts
      // keep bytes above 127 from sign-extending.
      colour->ops->putPixel(colour, x, y, uint32_t(uint8_t(p[0])) << 16 | uint32_t(uint8_t(p[1])) << 8 | uint8_t(p[2]));
    }
  const std::string& chunk = saveChunk();
  MemStream out;
  for (auto _ : state) {
    // Empties the buffer and rewinds it so each write starts from an empty stream.
    out.bytes.clear();
    out.pos = 0;
    if (qelPngWriteStreamChunk(out.stream(), 0, colour, reinterpret_cast<const uint8_t*>(chunk.data()),
                               static_cast<int>(chunk.size())) != 0)
      state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.bytes.data());
  }
  // The pixmap is filled once before timing and freed after the loop.
  qelPixmapDestroy(colour);
}
BENCHMARK(BM_SavePngWrite_Engine)->Unit(benchmark::kMillisecond);

}  // namespace
