// Text drawing: a page of 400 Japanese characters (20 lines of 20, kana and kanji mixed as in
// prose) at 24 pixels in the Gothic face, laid out and drawn by a Letter into a 640 x 560 surface.
// Cold starts each page with an empty glyph cache (the font open), warm draws from a filled one,
// and "new letter" draws each page with a new letter; each for grey (anti-aliased) and two-level
// glyphs. A cold page's new glyphs are rendered on the glyph pool's threads beside the drawing
// one; the "Serial" pages render them all on the drawing thread. The references are FreeType alone
// loading and rendering the same characters (FT_Load_Glyph + FT_Render_Glyph) and, measured within
// the same iterations as every page, a frame of 33 ms ("frame_share": the page's wall time over
// it, as a player waits for it; "cpu_share": the CPU time of every thread of the process over it)
// and a memcpy of the page's pixels, both planes ("memcpy_ratio": the page's wall time over the
// copy's), which a loaded machine slows alike; and FreeType alone rendering each distinct character
// once on one thread, the floor of a cold page without the pool.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "platform/font/QelLetter.h"
#include "platform/font/font_internal.h"
#include "platform/pixmap/QelPixmap.h"

namespace {

constexpr int kSize = 24, kLines = 20, kPerLine = 20;

struct Page {
  std::vector<std::string> lines;
  std::vector<int> codes;
};

const Page& page() {
  static Page p = [] {
    Page pg;
    int kanji = 0x889F;
    for (int l = 0; l < kLines; ++l) {
      std::string line;
      for (int i = 0; i < kPerLine; ++i) {
        int n = l * kPerLine + i, code;
        if (n % 3 == 0) {
          code = kanji++;
          if ((kanji & 0xFF) == 0x7F) ++kanji;
          if ((kanji & 0xFF) > 0xFC) kanji = (kanji & 0xFF00) + 0x140;
        } else {
          code = 0x829F + (n * 7) % 83;   // hiragana
        }
        line.push_back(static_cast<char>(code >> 8));
        line.push_back(static_cast<char>(code & 0xFF));
        pg.codes.push_back(code);
      }
      pg.lines.push_back(line);
    }
    return pg;
  }();
  return p;
}

struct Module {
  Module() {
    qelBpixModuleStart();
    qelFontModuleStart();
  }
};

QelObject* newLetter(int quality) {
  static Module started;
  QelObject* o = qelLetterCreate(qelPixmapCreate(640, 560, 0), qelPixmapCreate(640, 560, 6));
  qelLetterOps(o)->setQuality(o, quality);
  return o;
}

void drawPage(QelObject* letter) {
  QelLetterOps* ops = qelLetterOps(letter);
  int y = 0;
  for (const std::string& line : page().lines) {
    int width = ops->textWidth(letter, kSize, line.c_str());
    ops->drawText(letter, (640 - width) / 2, y, kSize, 0xFFFFFF, line.c_str());
    y += 28;
  }
}

double seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double cpuSeconds() { return seconds(CLOCK_THREAD_CPUTIME_ID); }
double wallSeconds() { return seconds(CLOCK_MONOTONIC); }
double processSeconds() { return seconds(CLOCK_PROCESS_CPUTIME_ID); }

// The page's references, timed beside it: wall seconds of the pages and of copying their pixels,
// and the CPU seconds of the pages on every thread.
struct PageTimes {
  std::vector<uint8_t> from, to;
  double page = 0, copy = 0, cpu = 0;
  explicit PageTimes(QelObject* letter) {
    const QelPlain& p = qelLetterOf(letter)->plain;
    const size_t bytes = static_cast<size_t>(p.colour->stride) * p.colour->height +
                         static_cast<size_t>(p.alpha->stride) * p.alpha->height;
    from.assign(bytes, 1);
    to.assign(bytes, 0);
  }
  void drawTimed(QelObject* letter) {
    const double c0 = processSeconds();
    const double t0 = wallSeconds();
    drawPage(letter);
    const double t1 = wallSeconds();
    const double c1 = processSeconds();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    page += t1 - t0;
    cpu += c1 - c0;
    copy += wallSeconds() - t1;
  }
  void report(benchmark::State& state) const {
    const double pages = static_cast<double>(state.iterations());
    state.counters["frame_share"] = pages > 0 ? page / pages / 0.033 : 0;
    state.counters["cpu_share"] = pages > 0 ? cpu / pages / 0.033 : 0;
    state.counters["memcpy_ratio"] = copy > 0 ? page / copy : 0;
    state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
  }
};

// Cold: as in a running game whose text layer meets characters it has not drawn yet. The letter,
// its surfaces and its font stay (the face open, the size set); before each page its glyph cache
// is emptied and its surfaces cleared.
void pageCold(benchmark::State& state, int quality) {
  QelObject* letter = newLetter(quality);
  PageTimes times(letter);
  drawPage(letter);
  QelLetter* l = qelLetterOf(letter);
  for (auto _ : state) {
    state.PauseTiming();
    qelFontCacheClear(l->font);
    for (QelPixmap* p : {l->plain.colour, l->plain.alpha})
      std::memset(p->data, 0, static_cast<size_t>(p->stride) * p->height);
    state.ResumeTiming();
    times.drawTimed(letter);
  }
  times.report(state);
  letter->ops->destroy(letter);
}

// The glyph pool at its default for the machine, or none.
struct Workers {
  explicit Workers(int n) { qelGlyphPoolSetWorkers(n); }
  ~Workers() { qelGlyphPoolSetWorkers(-1); }
};

void BM_PageCold(benchmark::State& state) { pageCold(state, 2); }
BENCHMARK(BM_PageCold)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PageColdSerial(benchmark::State& state) {
  Workers none(0);
  pageCold(state, 2);
}
BENCHMARK(BM_PageColdSerial)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A page drawn by a new letter: its font set up (the face's size, hinting's set-up programs) and
// its surfaces touched for the first time within the page, besides the empty glyph cache.
void pageNewLetter(benchmark::State& state, int quality) {
  QelObject* first = newLetter(quality);
  PageTimes times(first);
  first->ops->destroy(first);
  for (auto _ : state) {
    state.PauseTiming();
    QelObject* letter = newLetter(quality);
    state.ResumeTiming();
    times.drawTimed(letter);
    state.PauseTiming();
    letter->ops->destroy(letter);
    state.ResumeTiming();
  }
  times.report(state);
}

void BM_PageNewLetter(benchmark::State& state) { pageNewLetter(state, 2); }
BENCHMARK(BM_PageNewLetter)->Unit(benchmark::kMicrosecond)->UseRealTime();

void pageWarm(benchmark::State& state, int quality) {
  QelObject* letter = newLetter(quality);
  PageTimes times(letter);
  drawPage(letter);
  for (auto _ : state) times.drawTimed(letter);
  times.report(state);
  letter->ops->destroy(letter);
}

void BM_PageWarm(benchmark::State& state) { pageWarm(state, 2); }
BENCHMARK(BM_PageWarm)->Unit(benchmark::kMicrosecond);

void BM_PageLayoutWarm(benchmark::State& state) {
  QelObject* letter = newLetter(2);
  drawPage(letter);
  for (auto _ : state) {
    int total = 0;
    for (const std::string& line : page().lines) total += qelLetterOps(letter)->textWidth(letter, kSize, line.c_str());
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
  letter->ops->destroy(letter);
}
BENCHMARK(BM_PageLayoutWarm)->Unit(benchmark::kMicrosecond);

void BM_PageTwoLevel(benchmark::State& state) { pageWarm(state, 0); }
BENCHMARK(BM_PageTwoLevel)->Unit(benchmark::kMicrosecond);

void BM_PageTwoLevelCold(benchmark::State& state) { pageCold(state, 0); }
BENCHMARK(BM_PageTwoLevelCold)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PageTwoLevelColdSerial(benchmark::State& state) {
  Workers none(0);
  pageCold(state, 0);
}
BENCHMARK(BM_PageTwoLevelColdSerial)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PageTwoLevelNewLetter(benchmark::State& state) { pageNewLetter(state, 0); }
BENCHMARK(BM_PageTwoLevelNewLetter)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Ruby: a text line alternates between its size and 0.4 of it, so the font is set up again for
// every ruby character; the glyphs of both sizes stay cached.
void BM_RubySizeSwitch(benchmark::State& state) {
  QelObject* letter = newLetter(2);
  QelLetterOps* ops = qelLetterOps(letter);
  for (auto _ : state) {
    ops->drawText(letter, 0, 10, kSize, 0xFFFFFF, "\x8A\xBF");
    ops->drawText(letter, 0, 0, kSize * 2 / 5, 0xFFFFFF, "\x82\xA9");
  }
  state.SetItemsProcessed(state.iterations() * 2);
  letter->ops->destroy(letter);
}
BENCHMARK(BM_RubySizeSwitch)->Unit(benchmark::kMicrosecond);

// Reference: the same characters loaded and rendered by FreeType on the same face and size.
void BM_FreeTypeLoadRender(benchmark::State& state) {
  QelObject* letter = newLetter(2);
  qelLetterOps(letter)->charWidth(letter, kSize, 0x82A0);
  QelFont* font = qelLetterOf(letter)->font;
  std::vector<unsigned> indices;
  for (int code : page().codes) indices.push_back(qelFontGlyphIndex(font, code));
  FT_Face face = font->face->ft;
  FT_Activate_Size(font->ftSize);
  for (auto _ : state) {
    for (unsigned gi : indices) {
      FT_Load_Glyph(face, gi, FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines * kPerLine);
  letter->ops->destroy(letter);
}
BENCHMARK(BM_FreeTypeLoadRender)->Unit(benchmark::kMicrosecond);

// The floor of a cold page: FreeType alone loading and rendering each distinct character of the
// page once, as the page's glyph cache needs them, grey (0) or in two levels (1). "frame_share" is
// its CPU time over a 33 ms frame, to set beside the cold pages' own.
void BM_FreeTypeDistinct(benchmark::State& state) {
  const bool twoLevel = state.range(0) != 0;
  QelObject* letter = newLetter(twoLevel ? 0 : 2);
  qelLetterOps(letter)->charWidth(letter, kSize, 0x82A0);
  QelFont* font = qelLetterOf(letter)->font;
  std::vector<unsigned> indices;
  for (int code : page().codes) indices.push_back(qelFontGlyphIndex(font, code));
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  FT_Face face = font->face->ft;
  FT_Activate_Size(font->ftSize);
  const FT_Int32 flags = (twoLevel ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP) | FT_LOAD_RENDER;
  double cpu = 0;
  for (auto _ : state) {
    const double t0 = cpuSeconds();
    for (unsigned gi : indices) {
      FT_Load_Glyph(face, gi, flags);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    cpu += cpuSeconds() - t0;
  }
  state.counters["glyphs"] = static_cast<double>(indices.size());
  state.counters["frame_share"] = state.iterations() > 0 ? cpu / static_cast<double>(state.iterations()) / 0.033 : 0;
  letter->ops->destroy(letter);
}
BENCHMARK(BM_FreeTypeDistinct)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
