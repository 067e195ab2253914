// Masked blit engine: job set-up, the cover and draw passes, the writers and coverage sources, and
// the direct blits built on them.
//
// Covering opaque NORMAL pixels front to back and then drawing partial pixels back to front gives
// the same pixels as painting every layer back to front, because an opaque pixel replaces the
// destination completely. Writers address pixels by their column in the clipped rectangle, so no
// pointer ever points outside a pixmap.
#include "platform/blit/QelBlit.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelBlend.h"
#include "platform/pixmap/QelPixelFormat.h"

using namespace qelbpix;

namespace {

// The writer kinds. Each kind, together with a source format S and a destination format D, becomes
// its own writeWord instantiation. pick chooses it once at set-up, so the pixel loop never
// branches on kind or format.
enum Kind { K_COPY, K_OPACITY, K_ALPHA, K_ALPHAOP, K_BLEND, K_PAIR_OPAQUE, K_PAIR_BLEND, K_COLOUR, K_COVERAGE, K_COUNT };

uint8_t* at(QelPixmap* p, int x, int y) { return qelPixmapAt(p, x, y); }

// Writes the pixels of one 32-pixel word of the given row whose bits are set. Bit i stands for
// column base + i of the clipped rectangle. It returns the bits it wrote, and the cover pass ORs
// them into the coverage, so pixels written as opaque are skipped by layers handled later.
template <int K, int S, int D>
uint32_t writeWord(const QelBlitWriter* w, int row, int base, uint32_t bits) {
  // An empty word returns before any row pointer is formed, and it adds nothing to coverage.
  if (!bits) return 0;
  constexpr bool usesSource = K != K_COLOUR;
  // A plane row is formed only for kinds that use the plane, and only when the request has one.
  // K_BLEND without a plane falls back to the plain opacity below.
  constexpr bool usesPlane = K == K_ALPHA || K == K_ALPHAOP || K == K_BLEND || K >= K_PAIR_OPAQUE;
  uint8_t* drow = w->dst + row * w->dstStride;
  const uint8_t* srow = usesSource ? w->src + row * w->srcStride : nullptr;
  uint8_t* prow = usesPlane && w->plane ? w->plane + row * w->planeStride : nullptr;
  const uint8_t* arow = K == K_PAIR_BLEND ? w->sourceAlpha + row * w->sourceAlphaStride : nullptr;
  const int y = w->dstY + row;
  auto pixel = [&](int j) {
    const int x = w->dstX + j;
    uint8_t* d = drow + ptrdiff_t(j) * w->dstStep;
    const uint8_t* s = usesSource ? srow + ptrdiff_t(j) * w->srcStep : nullptr;
    uint8_t* p = prow ? prow + ptrdiff_t(j) * w->planeStep : nullptr;
    if constexpr (K == K_COPY) {
      storeWorking<D>(d, read<S, D, true>(s, x, y));
    } else if constexpr (K == K_OPACITY || K == K_ALPHA || K == K_ALPHAOP) {
      // k is the mixing weight: the request opacity for K_OPACITY, or the plane byte for K_ALPHA.
      // For K_ALPHAOP it is the plane byte times the opacity, shifted right by 7. For example, a
      // plane byte of 128 with opacity 64 gives 64.
      int k = K == K_OPACITY ? w->opacity : K == K_ALPHA ? *p : (*p * w->opacity) >> 7;
      uint32_t v = read<S, D, true>(s, x, y), b = loadWorking<D>(d);
      // Option bit 0 selects mixQuarter. Bit 1 adds the 4x4 dither entry chosen by the low two
      // bits of the destination y and x. Otherwise the plain mix is used.
      uint32_t out = (w->options & 1) ? mixQuarter<D>(v, b, k, (w->options & 2) ? qelBpixDitherPattern[y & 3][x & 3] : 0)
                                      : mix<D>(v, b, k);
      storeWorking<D>(d, out);
    } else if constexpr (K == K_BLEND) {
      int k = p ? (*p * w->opacity) >> 7 : w->opacity;
      uint32_t b = loadWorking<D>(d);
      // For D 3 and 4, the destination word is widened with expand565 or expand555 before the
      // blend op. The source colour is masked to its low 24 bits, and for those formats the result
      // is dithered back with ditherTo16.
      uint32_t b24 = D == 3 ? expand565(b) : D == 4 ? expand555(b) : b;
      uint32_t out = qelBlendPixelOps[w->blendMode](readRgb<S>(s) & 0xFFFFFF, b24, k);
      if constexpr (D >= 3) out = ditherTo16<D>(out, x, y);
      storeWorking<D>(d, out);
    } else if constexpr (K == K_PAIR_OPAQUE) {
      // Copies the source pixel and sets the destination alpha byte to 128, the full value on the
      // 0..128 plane scale.
      storeWorking<D>(d, read<S, D, true>(s, x, y));
      *p = 128;
    } else if constexpr (K == K_PAIR_BLEND) {
      // The weight is the source alpha byte in the same column. pairWrite also receives the
      // destination alpha byte p.
      int k = arow[ptrdiff_t(j) * w->sourceAlphaStep];
      storeWorking<D>(d, pairWrite<D>(read<S, D, false>(s, x, y), loadWorking<D>(d), k, p));
    } else if constexpr (K == K_COLOUR) {
      // For D 0, the top byte of the destination word is kept and only the low 24 bits take the
      // converted colour.
      if constexpr (D == 0) storeWorking<D>(d, (loadWorking<D>(d) & 0xFF000000u) | w->colour);
      else storeWorking<D>(d, w->colour);
      *p = 128;
    } else if constexpr (K == K_COVERAGE) {
      // The weight is the source byte itself, read as a mask, and the colour is fixed. pickS
      // forces the source format to 0 for this kind.
      storeWorking<D>(d, pairWrite<D>(w->colour, loadWorking<D>(d), *s, p));
    }
  };
  // A full word takes a straight 32-column loop. Otherwise, b &= b - 1 clears the lowest set bit
  // on each pass, so only the set bits are visited. For example, bits 0b1010 visit columns base+1
  // and base+3.
  if (bits == ~0u) {
    for (int i = 0; i < 32; ++i) pixel(base + i);
  } else {
    for (uint32_t b = bits; b; b &= b - 1) pixel(base + __builtin_ctz(b));
  }
  return bits;
}

using WordFn = uint32_t (*)(const QelBlitWriter*, int, int, uint32_t);

template <int K, int S>
WordFn pickD(int d) {
  switch (d) {
    case 0: return writeWord<K, S, 0>;
    case 1: return writeWord<K, S, 1>;
    case 2: return writeWord<K, S, 2>;
    case 3: return writeWord<K, S, 3>;
    default: return writeWord<K, S, 4>;
  }
}
template <int K>
WordFn pickS(int s, int d) {
  // Colour and coverage writers ignore s. For the other kinds, any s of 5 or more selects format
  // 5, and pickD maps any d of 4 or more to format 4.
  if constexpr (K == K_COLOUR || K == K_COVERAGE) return pickD<K, 0>(d);
  switch (s) {
    case 0: return pickD<K, 0>(d);
    case 1: return pickD<K, 1>(d);
    case 2: return pickD<K, 2>(d);
    case 3: return pickD<K, 3>(d);
    case 4: return pickD<K, 4>(d);
    default: return pickD<K, 5>(d);
  }
}
WordFn pick(int k, int s, int d) {
  switch (k) {
    case K_COPY: return pickS<K_COPY>(s, d);
    case K_OPACITY: return pickS<K_OPACITY>(s, d);
    case K_ALPHA: return pickS<K_ALPHA>(s, d);
    case K_ALPHAOP: return pickS<K_ALPHAOP>(s, d);
    case K_BLEND: return pickS<K_BLEND>(s, d);
    case K_PAIR_OPAQUE: return pickS<K_PAIR_OPAQUE>(s, d);
    case K_PAIR_BLEND: return pickS<K_PAIR_BLEND>(s, d);
    case K_COLOUR: return pickS<K_COLOUR>(s, d);
    default: return pickS<K_COVERAGE>(s, d);
  }
}

// Writes nothing and returns 0, so a job using it as its opaque writer never adds bits to the
// coverage.
uint32_t nullWord(const QelBlitWriter*, int, int, uint32_t) { return 0; }

// Each pointer is set at the clipped origin of its pixmap, and writers then move by column and row
// offsets. The coordinates must therefore already be clipped. The colour is converted once into
// the destination format, from its low 24 bits.
void setupWriter(QelBlitWriter* w, const QelBlitRequest* r, int kind, int d, int s, int options) {
  std::memset(w, 0, sizeof *w);
  w->word = pick(kind, s, d);
  QelPixmap* dst = r->destination;
  w->dst = at(dst, r->dstX, r->dstY), w->dstStride = dst->stride, w->dstStep = dst->pixelStep;
  if (r->source) w->src = at(r->source, r->srcX, r->srcY), w->srcStride = r->source->stride, w->srcStep = r->source->pixelStep;
  if (r->plane) w->plane = at(r->plane, r->planeX, r->planeY), w->planeStride = r->plane->stride, w->planeStep = r->plane->pixelStep;
  if (r->sourceAlpha) {
    w->sourceAlpha = at(r->sourceAlpha, r->sourceAlphaX, r->sourceAlphaY);
    w->sourceAlphaStride = r->sourceAlpha->stride, w->sourceAlphaStep = r->sourceAlpha->pixelStep;
  }
  w->dstX = r->dstX, w->dstY = r->dstY;
  w->opacity = r->opacity, w->options = options, w->blendMode = r->blendMode;
  w->colour = qelPixelFormatConvertColour(r->colour & 0xFFFFFF, d);
}

// ---- coverage sources ----

void classifyConstant(const QelCoverageSource* c, int, int, uint32_t cand, uint32_t* opaque, uint32_t* partial) {
  *opaque = c->opacity >= 128 ? cand : 0;
  *partial = c->opacity >= 128 ? 0 : cand;
}
// A plane byte with bit 0x80 set counts as opaque, any other nonzero byte as partial, and 0 as
// neither. For example, 128 is opaque, 64 is partial and 0 is skipped. The stored opacity is not
// consulted here.
void classifyAlpha(const QelCoverageSource* c, int row, int base, uint32_t cand, uint32_t* opaque, uint32_t* partial) {
  const uint8_t* p = c->plane + row * c->planeStride;
  uint32_t o = 0, q = 0;
  for (uint32_t b = cand; b; b &= b - 1) {
    int i = __builtin_ctz(b);
    uint8_t v = p[ptrdiff_t(base + i) * c->planeStep];
    if (v & 0x80) o |= 1u << i;
    else if (v) q |= 1u << i;
  }
  *opaque = o, *partial = q;
}
// Never reports an opaque pixel: every candidate with a nonzero plane byte is partial. This way,
// even fully covered pixels are mixed by the partial writer.
void classifyOpacityPlane(const QelCoverageSource* c, int row, int base, uint32_t cand, uint32_t* opaque,
                          uint32_t* partial) {
  const uint8_t* p = c->plane + row * c->planeStride;
  uint32_t q = 0;
  for (uint32_t b = cand; b; b &= b - 1) {
    int i = __builtin_ctz(b);
    if (p[ptrdiff_t(base + i) * c->planeStep]) q |= 1u << i;
  }
  *opaque = 0, *partial = q;
}
// Every candidate is partial unless the opacity is 0, in which case nothing is drawn.
void classifyOpacity(const QelCoverageSource* c, int, int, uint32_t cand, uint32_t* opaque, uint32_t* partial) {
  *opaque = 0;
  *partial = c->opacity ? cand : 0;
}

// Sets the plane pointer at the clipped origin, with classifyAlpha as the default classifier.
// qelBpixSetupOpacityMask replaces that classifier afterwards.
void setupPlaneMask(QelCoverageSource* c, QelPixmap* p, int x, int y, int opacity) {
  std::memset(c, 0, sizeof *c);
  c->classify = classifyAlpha;
  c->plane = at(p, x, y), c->planeStep = p->pixelStep, c->planeStride = p->stride;
  c->opacity = opacity;
}

// The row loop of the direct blits: each word's opaque pixels, then its partial ones.
void runDirect(const QelBlitRequest* r, const QelCoverageSource* source, const QelBlitWriter* opaque,
               const QelBlitWriter* partial) {
  // Words are counted from the absolute dstX, so word boundaries fall on destination columns that
  // are multiples of 32. For example, dstX 40 gives firstWord 1 and base0 = 32 - 40 = -8, so bit 8
  // of the first word is column 0.
  QelBlitRun run = qelBlitRunOf(r->dstX, r->width);
  int base0 = run.firstWord * 32 - r->dstX;
  for (int row = 0; row < r->height; ++row) {
    for (int k = 0; k < run.words; ++k) {
      // When the run has one word, k == 0 is tested first, and qelBlitRunOf has already merged
      // lastMask into firstMask.
      uint32_t bits = k == 0 ? run.firstMask : k == run.words - 1 ? run.lastMask : ~0u;
      int base = base0 + 32 * k;
      uint32_t o = bits, q = 0;
      // Without a coverage source, every masked pixel goes to the opaque writer as is, and nothing
      // is partial.
      if (source) source->classify(source, row, base, bits, &o, &q);
      opaque->word(opaque, row, base, o);
      if (partial) partial->word(partial, row, base, q);
    }
  }
}

// Pixmaps flagged QEL_PIXMAP_PER_PIXEL are refused by the job path.
bool indicesUsable(const QelPixmap* p) { return p && !(p->flags & QEL_PIXMAP_PER_PIXEL); }

}  // namespace

// Example: dstX 40 and width 30 give e = 69, firstWord 1 and words 2. firstMask is ~0u << 8 and
// lastMask is (2u << 5) - 1 = 63, which covers bits 0..5. edgeMode is 1|2 = 3.
QelBlitRun qelBlitRunOf(int dstX, int width) {
  QelBlitRun run;
  int e = dstX + width - 1;
  run.firstWord = dstX >> 5;
  run.words = (e >> 5) - run.firstWord + 1;
  run.firstMask = ~0u << (dstX & 31);
  run.lastMask = (e & 31) == 31 ? ~0u : (2u << (e & 31)) - 1;
  if (run.words == 1) run.firstMask &= run.lastMask;
  // edgeMode bits: 1 means the run starts inside a word, 2 means it ends inside a word, and 8
  // means it is a single word.
  run.edgeMode = ((dstX & 31) ? 1 : 0) | ((e & 31) != 31 ? 2 : 0) | (run.words == 1 ? 8 : 0);
  return run;
}

// ---- set-up functions ----

void qelBpixSetupNullWriter(QelBlitWriter* w, const QelBlitRequest*, int, int, int, int) {
  std::memset(w, 0, sizeof *w);
  w->word = nullWord;
}
// These set-up functions share one signature. The words count is ignored by all of them.
void qelBpixSetupCopyWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int o) { setupWriter(w, r, K_COPY, d, s, o); }
void qelBpixSetupOpacityWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int o) { setupWriter(w, r, K_OPACITY, d, s, o); }
void qelBpixSetupAlphaWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int o) { setupWriter(w, r, K_ALPHA, d, s, o); }
void qelBpixSetupAlphaOpacityWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int o) { setupWriter(w, r, K_ALPHAOP, d, s, o); }
// Blend, pair, colour and coverage writers get options 0. So the quarter-mix and dither options
// only reach the copy, opacity and alpha writers.
void qelBpixSetupBlendWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int) { setupWriter(w, r, K_BLEND, d, s, 0); }
void qelBpixSetupPairOpaqueWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int) { setupWriter(w, r, K_PAIR_OPAQUE, d, s, 0); }
void qelBpixSetupPairBlendWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int) { setupWriter(w, r, K_PAIR_BLEND, d, s, 0); }
void qelBpixSetupColourWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int) { setupWriter(w, r, K_COLOUR, d, s, 0); }
void qelBpixSetupCoverageWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int, int) { setupWriter(w, r, K_COVERAGE, d, s, 0); }

// The edge-mode and bit arguments are ignored by every mask set-up.
void qelBpixSetupConstantMask(QelCoverageSource* c, const QelBlitRequest* r, int, int, int) {
  std::memset(c, 0, sizeof *c);
  c->classify = classifyConstant;
  c->opacity = r->opacity;
}
void qelBpixSetupAlphaMask(QelCoverageSource* c, const QelBlitRequest* r, int, int, int) {
  setupPlaneMask(c, r->plane, r->planeX, r->planeY, r->opacity);
}
void qelBpixSetupSourceMask(QelCoverageSource* c, const QelBlitRequest* r, int, int, int) {
  setupPlaneMask(c, r->source, r->srcX, r->srcY, r->opacity);
}
void qelBpixSetupSourceAlphaMask(QelCoverageSource* c, const QelBlitRequest* r, int, int, int) {
  setupPlaneMask(c, r->sourceAlpha, r->sourceAlphaX, r->sourceAlphaY, r->opacity);
}
// With a plane, the plane is read but classified with classifyOpacityPlane, so no pixel is opaque.
// Without a plane, every candidate is partial.
void qelBpixSetupOpacityMask(QelCoverageSource* c, const QelBlitRequest* r, int, int, int) {
  if (r->plane) {
    setupPlaneMask(c, r->plane, r->planeX, r->planeY, r->opacity);
    c->classify = classifyOpacityPlane;
  } else {
    std::memset(c, 0, sizeof *c);
    c->classify = classifyOpacity;
    c->opacity = r->opacity;
  }
}

// ---- job protocol ----

int qelBlitPrepareJob(QelBlitRequest* r, QelBlitJob* job) {
  // Rewrites the request in place with its clipped position and size. It returns -1 when nothing
  // would be drawn or a pixmap is unsupported, and 0 with the job filled otherwise.
  if (!r || !job || !r->destination || !r->source) return -1;
  // The dstY before clipping is kept so the job can start its row counter at minus the rows
  // clipped off the top. For example, a requested dstY of -5 clipped to 0 gives rowCounter -5.
  int requestedY = r->dstY;
  if (r->width == 0 || r->height == 0) return -1;
  // A negative width or height means the whole source size.
  if (r->width < 0) r->width = r->source->width;
  if (r->height < 0) r->height = r->source->height;
  QelPixmap *dst = r->destination, *src = r->source, *plane = r->plane;
  if (plane) {
    int* px[3] = {&r->planeX, &r->srcX, &r->dstX};
    int ex[3] = {plane->width, src->width, dst->width};
    int* py[3] = {&r->planeY, &r->srcY, &r->dstY};
    int ey[3] = {plane->height, src->height, dst->height};
    // With a plane, one clip keeps the plane, source and destination offsets in step on each axis.
    if (!qelClipAxis(px, ex, 3, &r->width) || !qelClipAxis(py, ey, 3, &r->height)) return -1;
  } else {
    int* px[2] = {&r->srcX, &r->dstX};
    int ex[2] = {src->width, dst->width};
    int* py[2] = {&r->srcY, &r->dstY};
    int ey[2] = {src->height, dst->height};
    if (!qelClipAxis(px, ex, 2, &r->width) || !qelClipAxis(py, ey, 2, &r->height) || r->opacity <= 0) return -1;
  }
  std::memset(job, 0, sizeof *job);
  job->rowCounter = requestedY - r->dstY;
  job->rowsLeft = r->height;
  int d = qelPixelFormatOf(dst, 0), s = qelPixelFormatOf(src, 1);
  if (d < 0 || s < 0 || !indicesUsable(dst) || !indicesUsable(src) || (plane && !indicesUsable(plane))) return -1;
  if (plane && plane->bitsPerPixel != 8) return -1;
  QelBlitRun run = qelBlitRunOf(r->dstX, r->width);
  // A coverage row spans the whole destination width in 32-pixel words. For example, width 100
  // gives 4 words, so after a 2-word run, coverageSkip steps over 2 more words to reach the next
  // row.
  int coverageWords = (dst->width + 31) / 32;
  job->extraWords = run.words - 1;
  job->coverageSkip = coverageWords - run.words;
  job->firstMask = run.firstMask, job->lastMask = run.lastMask;
  job->bandBuffer = r->bandBuffer;
  // The coverage start is offset by firstWord, so cov[k] lines up with the run's k-th word.
  job->coverageStart = r->coverage ? r->coverage + run.firstWord : nullptr;
  job->firstPixelBase = run.firstWord * 32 - r->dstX;
  int firstBit = r->dstX & 31, lastBit = (r->dstX + r->width - 1) & 31, o = r->options & 3;
  // Four strategies. A blend mode sends every pixel to the blend writer. Without a plane, the
  // constant mask copies the whole rectangle at opacity of 128 or more, and mixes it by opacity
  // otherwise. A plane with opacity of 128 or more copies bytes of 128 and up, and alpha-mixes the
  // rest. A plane with lower opacity mixes everything by plane times opacity.
  if (r->blendMode != 0) {
    qelBpixSetupOpacityMask(&job->source, r, run.edgeMode, firstBit, lastBit);
    qelBpixSetupNullWriter(&job->opaqueWriter, r, d, s, run.words, o);
    qelBpixSetupBlendWriter(&job->partialWriter, r, d, s, run.words, o);
  } else if (!plane) {
    qelBpixSetupConstantMask(&job->source, r, run.edgeMode, firstBit, lastBit);
    qelBpixSetupCopyWriter(&job->opaqueWriter, r, d, s, run.words, o);
    qelBpixSetupOpacityWriter(&job->partialWriter, r, d, s, run.words, o);
  } else if (r->opacity >= 128) {
    qelBpixSetupAlphaMask(&job->source, r, run.edgeMode, firstBit, lastBit);
    qelBpixSetupCopyWriter(&job->opaqueWriter, r, d, s, run.words, o);
    qelBpixSetupAlphaWriter(&job->partialWriter, r, d, s, run.words, o);
  } else {
    qelBpixSetupOpacityMask(&job->source, r, run.edgeMode, firstBit, lastBit);
    qelBpixSetupNullWriter(&job->opaqueWriter, r, d, s, run.words, o);
    qelBpixSetupAlphaOpacityWriter(&job->partialWriter, r, d, s, run.words, o);
  }
  return 0;
}

// Processes one band of b rows. Only pixels not yet in the coverage are classified. Opaque pixels
// are written at once and ORed into the coverage. Partial bits are stored in the band buffer for
// qelBlitDrawPass. The band buffer needs rows × (extraWords+1) words.
void qelBlitCoverPass(QelBlitJob* job, int b) {
  job->bandRowCount = 0;
  int c = job->rowCounter + b;
  job->rowCounter = c;
  // The pass returns with bandRowCount 0 while the band still lies above the blit's first row, and
  // once every row is done.
  if (c < 0 || job->rowsLeft == 0) return;
  int n = job->extraWords + 1, perRow = job->coverageSkip + n;
  uint32_t* cov = job->coverageStart;
  int rows;
  // Continuing the earlier example with b = 4: the first band gives c = -1, and nothing is done.
  // The next band gives c = 3, so the coverage pointer skips 4 - 3 = 1 row and 3 rows are
  // processed.
  if (c < b) {
    cov += static_cast<ptrdiff_t>(b - c) * perRow;
    rows = std::min(job->rowsLeft, c);
  } else {
    rows = std::min(job->rowsLeft, b);
  }
  job->bandRowCount = rows;
  job->rowsLeft -= rows;
  // drawRow records the first row of this band for the draw pass. nextRow, zeroed in prepare,
  // carries on across bands.
  job->drawRow = job->nextRow;
  uint32_t* band = job->bandBuffer;
  for (int i = 0; i < rows; ++i, cov += perRow) {
    int row = job->nextRow++;
    for (int k = 0; k < n; ++k) {
      uint32_t mask = k == 0 ? job->firstMask : k == n - 1 ? job->lastMask : ~0u;
      int base = job->firstPixelBase + 32 * k;
      uint32_t cand = mask & ~cov[k], opaque, partial;
      job->source.classify(&job->source, row, base, cand, &opaque, &partial);
      cov[k] |= job->opaqueWriter.word(&job->opaqueWriter, row, base, opaque);
      band[k] = partial;
    }
    band += n;
  }
}

// Replays the partial bits kept by the latest cover pass. It must run before the next cover pass,
// which overwrites bandRowCount, drawRow and the band buffer.
void qelBlitDrawPass(QelBlitJob* job) {
  int n = job->extraWords + 1;
  const uint32_t* band = job->bandBuffer;
  for (int i = 0; i < job->bandRowCount; ++i, band += n)
    for (int k = 0; k < n; ++k)
      job->partialWriter.word(&job->partialWriter, job->drawRow + i, job->firstPixelBase + 32 * k, band[k]);
}

// ---- direct blits ----

void qelPixmapBlit(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height) {
  if (!dst || !src || width == 0 || height == 0) return;
  if (width < 0) width = src->width;
  if (height < 0) height = src->height;
  int* px[2] = {&sx, &x};
  int ex[2] = {src->width, dst->width};
  int* py[2] = {&sy, &y};
  int ey[2] = {src->height, dst->height};
  if (!qelClipAxis(px, ex, 2, &width) || !qelClipAxis(py, ey, 2, &height)) return;
  int d = qelPixelFormatOf(dst, 0), s = qelPixelFormatOf(src, 1);
  // 8-bit planes hold 0..128 on both sides: their bytes are copied as they are, since a
  // get/put round trip through 0..255 would take one from every value 1..127.
  if (dst->bitsPerPixel == 8 && src->bitsPerPixel == 8 && !qelPixmapIsGreyView(src)) {
    if (dst->pixelStep == 1 && src->pixelStep == 1) {
      qelPixmapCopyRows(dst, x, y, src, sx, sy, width, height);
      return;
    }
    // Row order is chosen from the start addresses: rows are copied bottom-up when the destination
    // starts higher than the source.
    bool up = at(dst, x, y) > at(src, sx, sy);
    for (int k = 0; k < height; ++k) {
      int j = up ? height - 1 - k : k;
      for (int i = 0; i < width; ++i) *at(dst, x + i, y + j) = *at(src, sx + i, sy + j);
    }
    dst->ops->updateRect(dst, x, y, width, height);
    return;
  }
  // Formats the engine cannot index, or a per-pixel destination, go through qelPixmapCopyPixels
  // instead.
  if (d < 0 || s < 0 || (dst->flags & QEL_PIXMAP_PER_PIXEL)) {
    qelPixmapCopyPixels(dst, x, y, src, sx, sy, width, height);
    return;
  }
  // Equal formats with packed pixels are copied row by row, with no conversion.
  if (d == s && dst->pixelStep == dst->bytesPerPixel && src->pixelStep == src->bytesPerPixel) {
    qelPixmapCopyRows(dst, x, y, src, sx, sy, width, height);
    return;
  }
  // Otherwise, a copy writer with no coverage source converts each pixel from the source format to
  // the destination format.
  QelBlitRequest r{};
  r.destination = dst, r.source = src, r.dstX = x, r.dstY = y, r.srcX = sx, r.srcY = sy;
  r.width = width, r.height = height, r.opacity = 128;
  QelBlitWriter w;
  qelBpixSetupCopyWriter(&w, &r, d, s, 0, 0);
  runDirect(&r, nullptr, &w, nullptr);
  dst->ops->updateRect(dst, x, y, width, height);
}

namespace {

// Pair and colour-mask clipping: per axis the destination alpha, then the source, then the
// destination colour.
bool clipPairBlit(QelPixmap* dstColour, int* x, int* y, QelPixmap* dstAlpha, int* ax, int* ay, QelPixmap* src,
                  QelRect* r) {
  // A zero size is refused. A negative size means the whole source.
  if (r->width == 0 || r->height == 0) return false;
  if (r->width < 0) r->width = src->width;
  if (r->height < 0) r->height = src->height;
  int* px[3] = {ax, &r->x, x};
  int ex[3] = {dstAlpha->width, src->width, dstColour->width};
  int* py[3] = {ay, &r->y, y};
  int ey[3] = {dstAlpha->height, src->height, dstColour->height};
  return qelClipAxis(px, ex, 3, &r->width) && qelClipAxis(py, ey, 3, &r->height);
}

// Calls fn with the destination format index d (0 to 4) as a compile-time constant.
template <typename Fn>
void withFormat(int d, Fn&& fn) {
  switch (d) {
    case 0: fn(std::integral_constant<int, 0>{}); break;
    case 1: fn(std::integral_constant<int, 1>{}); break;
    case 2: fn(std::integral_constant<int, 2>{}); break;
    case 3: fn(std::integral_constant<int, 3>{}); break;
    default: fn(std::integral_constant<int, 4>{}); break;
  }
}

// One pixel of a pair blit of colour c (in the destination's format) with coverage k > 0: an
// opaque one replaces the colour and fills the alpha, a partial one is the pair union.
template <int D>
inline void pairPixel(uint8_t* d, uint8_t* e, uint32_t c, int k) {
  // A coverage byte with bit 0x80 set counts as opaque: it replaces the colour, keeping the top
  // byte for D 0, and sets the alpha to 128.
  if (k & 0x80) {
    storeWorking<D>(d, D == 0 ? (loadWorking<D>(d) & 0xFF000000u) | c : c);
    *e = 128;
  } else {
    storeWorking<D>(d, pairWrite<D>(c, loadWorking<D>(d), k, e));
  }
}

// Reads each source colour through getPixel, skips pixels whose alpha byte is 0, and passes
// colours through truncateTo16 for D 3 and 4 before pairPixel.
template <int D>
void pairPerPixel(QelPixmap* dc, int x, int y, QelPixmap* da, int ax, int ay, QelPixmap* sc, QelPixmap* sa,
                  const QelRect& r) {
  for (int j = 0; j < r.height; ++j)
    for (int i = 0; i < r.width; ++i) {
      int k = *at(sa, r.x + i, r.y + j);
      if (k == 0) continue;
      uint32_t c = sc->ops->getPixel(sc, r.x + i, r.y + j) & 0xFFFFFF;
      if constexpr (D >= 3) c = truncateTo16<D>(c);
      pairPixel<D>(at(dc, x + i, y + j), at(da, ax + i, ay + j), c, k);
    }
}

// A glyph's coverage in one colour, row by row: the same pixels as the word passes with the colour
// and coverage writers, without their per-word classifying, which costs more than the pixels of a
// small glyph.
template <int D>
void colourMaskRows(QelPixmap* dc, int x, int y, QelPixmap* da, int ax, int ay, QelPixmap* mask, const QelRect& r,
                    uint32_t c) {
  // Each row's pointers are computed once. Columns then advance by each pixmap's pixelStep, and
  // mask bytes of 0 leave both destinations untouched.
  for (int j = 0; j < r.height; ++j) {
    const uint8_t* m = at(mask, r.x, r.y + j);
    uint8_t* d = at(dc, x, y + j);
    uint8_t* e = at(da, ax, ay + j);
    for (int i = 0; i < r.width; ++i) {
      const int k = m[ptrdiff_t(i) * mask->pixelStep];
      if (k) pairPixel<D>(d + ptrdiff_t(i) * dc->pixelStep, e + ptrdiff_t(i) * da->pixelStep, c, k);
    }
  }
}

}  // namespace

// Both alpha pixmaps must be 8-bit. The source alpha is read at the same coordinates as the source
// colour, which is why the two must have the same size. With no rectangle given, the whole source
// is used.
void qelPixmapBlitPair(QelPixmap* dstColour, int x, int y, QelPixmap* dstAlpha, int alphaX, int alphaY,
                       QelPixmap* srcColour, const QelRect* srcRect, QelPixmap* srcAlpha) {
  if (!dstColour || !dstAlpha || !srcColour || !srcAlpha) return;
  if (srcAlpha->width != srcColour->width || srcAlpha->height != srcColour->height) return;
  if (dstAlpha->bitsPerPixel != 8 || srcAlpha->bitsPerPixel != 8) return;
  QelRect r = srcRect ? *srcRect : QelRect{0, 0, srcColour->width, srcColour->height};
  if (!clipPairBlit(dstColour, &x, &y, dstAlpha, &alphaX, &alphaY, srcColour, &r)) return;
  int d = qelPixelFormatOf(dstColour, 0), s = qelPixelFormatOf(srcColour, 1);
  if (d < 0) return;
  if (s < 0) {
    // Sources the engine cannot read (grey + alpha images) go pixel by pixel with the same formulas.
    withFormat(d, [&](auto format) {
      pairPerPixel<decltype(format)::value>(dstColour, x, y, dstAlpha, alphaX, alphaY, srcColour, srcAlpha, r);
    });
    dstColour->ops->updateRect(dstColour, x, y, r.width, r.height);
    return;
  }
  // Engine path: the source alpha is the coverage source. Bytes of 128 or more are copied, with
  // the destination alpha set to 128, and the others go through pairWrite.
  QelBlitRequest q{};
  q.destination = dstColour, q.source = srcColour, q.plane = dstAlpha, q.sourceAlpha = srcAlpha;
  q.dstX = x, q.dstY = y, q.srcX = r.x, q.srcY = r.y, q.planeX = alphaX, q.planeY = alphaY;
  q.sourceAlphaX = r.x, q.sourceAlphaY = r.y, q.width = r.width, q.height = r.height, q.opacity = 128;
  QelCoverageSource cov;
  QelBlitWriter opaque, partial;
  qelBpixSetupSourceAlphaMask(&cov, &q, 0, 0, 0);
  qelBpixSetupPairOpaqueWriter(&opaque, &q, d, s, 0, 0);
  qelBpixSetupPairBlendWriter(&partial, &q, d, s, 0, 0);
  runDirect(&q, &cov, &opaque, &partial);
  dstColour->ops->updateRect(dstColour, x, y, r.width, r.height);
}

void qelPixmapBlitColourMask(QelPixmap* dstColour, int x, int y, QelPixmap* dstAlpha, int alphaX, int alphaY,
                             QelPixmap* mask, const QelRect* maskRect, uint32_t colour) {
  if (!dstColour || !dstAlpha || !mask || mask->bitsPerPixel != 8 || dstAlpha->bitsPerPixel != 8) return;
  QelRect r = maskRect ? *maskRect : QelRect{0, 0, mask->width, mask->height};
  if (!clipPairBlit(dstColour, &x, &y, dstAlpha, &alphaX, &alphaY, mask, &r)) return;
  int d = qelPixelFormatOf(dstColour, 0);
  if (d < 0) return;
  // The colour is converted into the destination format once, before the row loop.
  const uint32_t c = qelPixelFormatConvertColour(colour & 0xFFFFFF, d);
  withFormat(d, [&](auto format) {
    colourMaskRows<decltype(format)::value>(dstColour, x, y, dstAlpha, alphaX, alphaY, mask, r, c);
  });
  dstColour->ops->updateRect(dstColour, x, y, r.width, r.height);
}

// Performs no clipping, so the coordinates and size must already lie inside all three pixmaps.
// Mask bytes of 128 or more copy the source, and other nonzero bytes alpha-mix it.
void qelBlitMaskedRun(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, QelPixmap* mask, int mx, int my,
                      int width, int height) {
  int d = qelPixelFormatOf(dst, 0), s = qelPixelFormatOf(src, 1);
  if (d < 0 || s < 0) return;
  QelBlitRequest q{};
  q.destination = dst, q.source = src, q.plane = mask;
  q.dstX = x, q.dstY = y, q.srcX = sx, q.srcY = sy, q.planeX = mx, q.planeY = my;
  q.width = width, q.height = height, q.opacity = 128;
  QelCoverageSource cov;
  QelBlitWriter opaque, partial;
  qelBpixSetupAlphaMask(&cov, &q, 0, 0, 0);
  qelBpixSetupCopyWriter(&opaque, &q, d, s, 0, 0);
  qelBpixSetupAlphaWriter(&partial, &q, d, s, 0, 0);
  runDirect(&q, &cov, &opaque, &partial);
  dst->ops->updateRect(dst, x, y, width, height);
}
