/*
 * Covers blits between pixmap formats, the run geometry that splits a row into 32-bit coverage
 * words, glyph colour masks and pair blits, and the banded layer jobs. A layer job is made once by
 * qelBlitPrepareJob. Then, for each band, qelBlitCoverPass marks pixels in a coverage bit-mask
 * that the band's layers share, and qelBlitDrawPass paints. The cover passes of every layer run
 * before the draws, and layers are drawn from back to front. Pm wraps a created pixmap and gives
 * pixel get and put. The glyph test rebuilds the colour-mask blit from the coverage source and
 * word writers, and expects the same bytes.
 */
#include "platform/blit/QelBlit.h"

#include <gtest/gtest.h>

#include "tests/platform/QelTestPixmap.h"

#include <vector>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelBlend.h"
#include "platform/pixmap/QelPixelFormat.h"

namespace {

class QelBlitTest : public ::testing::Test {
 protected:
  // The conversions, dither tables and pixel functions all need the blit module started.
  void SetUp() override { qelBpixModuleStart(); }
};

TEST_F(QelBlitTest, RunGeometryAtWordEdges) {
  struct Case {
    int x, w, words;
    uint32_t first, last;
    // As these five cases show, edge bit 1 marks a run that starts inside a word, 2 one that ends
    // inside a word, and 8 a run of only one word. For x 30, w 4, bits 30 and 31 of the first word
    // (0xC0000000) and bits 0 and 1 of the second (0x3) are set.
    int edge;
  } cases[] = {
      {31, 1, 1, 0x80000000u, 0xFFFFFFFFu, 1 | 8}, {30, 4, 2, 0xC0000000u, 0x3u, 1 | 2},
      {0, 32, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 8},         {0, 64, 2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
      {5, 3, 1, 0xE0u, 0xFFu, 1 | 2 | 8},
  };
  for (const Case& c : cases) {
    QelBlitRun r = qelBlitRunOf(c.x, c.w);
    EXPECT_EQ(r.words, c.words) << c.x;
    EXPECT_EQ(r.firstMask, c.first) << c.x;
    EXPECT_EQ(r.lastMask, c.last) << c.x;
    EXPECT_EQ(r.edgeMode, c.edge) << c.x;
  }
}

TEST_F(QelBlitTest, ConversionsBetweenFormats) {
  // 0x??RRGGBB into every destination and back through getPixel.
  Pm src(qelPixmapCreate(1, 1, 0));
  src.put(0, 0, 0x12F0A5);
  uint32_t expect[5] = {0x12F0A5, 0x12F0A5, 0x12F0A5, 0, 0};
  for (int d = 1; d < 3; ++d) {
    Pm dst(qelPixmapCreate(1, 1, d));
    qelPixmapBlit(dst.p, 0, 0, src.p, 0, 0, 1, 1);
    EXPECT_EQ(dst.get(0, 0), expect[d]) << d;
    Pm back(qelPixmapCreate(1, 1, 0));
    qelPixmapBlit(back.p, 0, 0, dst.p, 0, 0, 1, 1);
    EXPECT_EQ(back.get(0, 0), 0x12F0A5u) << d;
  }
  Pm rgba(qelPixmapCreate(1, 1, 5));
  // The four-byte source gives its first three bytes as R, G and B, and its fourth byte is
  // dropped.
  rgba.p->data[0] = 0x12, rgba.p->data[1] = 0x34, rgba.p->data[2] = 0x56, rgba.p->data[3] = 0x78;
  Pm out(qelPixmapCreate(1, 1, 1));
  qelPixmapBlit(out.p, 0, 0, rgba.p, 0, 0, 1, 1);
  EXPECT_EQ(out.get(0, 0), 0x123456u);
  // 5-6-5 source expands by bit replication into 24-bit R, G, B.
  Pm s565(qelPixmapCreate(1, 1, 3)), d24(qelPixmapCreate(1, 1, 2));
  // This holds red 10000, green 100000 and blue 10000. Replicating the top bits fills each byte:
  // 10000 becomes 10000100 = 0x84, and 100000 becomes 10000010 = 0x82.
  uint16_t v = 0x8410;
  memcpy(s565.p->data, &v, 2);
  qelPixmapBlit(d24.p, 0, 0, s565.p, 0, 0, 1, 1);
  EXPECT_EQ(d24.p->data[0], 0x84);
  EXPECT_EQ(d24.p->data[1], 0x82);
  EXPECT_EQ(d24.p->data[2], 0x84);
  // 5-5-5 to 5-6-5 repeats the top green bit.
  Pm s555(qelPixmapCreate(1, 1, 4)), d565(qelPixmapCreate(1, 1, 3));
  // The green field 10000 (0x200 >> 5 = 16) becomes 100001 in six bits, which shifted by 5 is
  // 0x420.
  v = 0x0200;   // green 10000
  memcpy(s555.p->data, &v, 2);
  qelPixmapBlit(d565.p, 0, 0, s555.p, 0, 0, 1, 1);
  EXPECT_EQ(d565.p->data[0] | d565.p->data[1] << 8, 0x0420);
}

TEST_F(QelBlitTest, DitherFollowsTheDestinationPosition) {
  Pm src(qelPixmapCreate(8, 1, 0)), d0(qelPixmapCreate(9, 1, 3)), d1(qelPixmapCreate(9, 1, 3));
  qelPixmapFillAll(src.p, 0x444444);
  // The same source is drawn at x 0 in one pixmap and at x 1 in the other.
  qelPixmapBlit(d0.p, 0, 0, src.p, 0, 0, 8, 1);
  qelPixmapBlit(d1.p, 1, 0, src.p, 0, 0, 8, 1);
  auto raw = [](const Pm& p, int x) { return p.p->data[2 * x] | p.p->data[2 * x + 1] << 8; };
  // Pixels at the same destination column match even though they came from different source
  // columns. So the dither depends on the destination position, and the equal entries at 0 and 4
  // show that it repeats every four columns.
  for (int x = 0; x < 7; ++x) EXPECT_EQ(raw(d0, x + 1), raw(d1, x + 1)) << x;
  EXPECT_NE(raw(d0, 0), raw(d0, 1));
  EXPECT_EQ(raw(d0, 0), raw(d0, 4));
}

TEST_F(QelBlitTest, BlitClipsNegativeSourcePosition) {
  Pm src(qelPixmapCreate(20, 1, 0)), dst(qelPixmapCreate(40, 1, 1));
  for (int i = 0; i < 20; ++i) src.put(i, 0, uint32_t(i + 1));
  // The five columns at source x -5..-1 are cut off, so drawing starts at destination 15 with
  // src[0] = 1, and only 15 of the 20 columns are drawn (destination 15..29).
  qelPixmapBlit(dst.p, 10, 0, src.p, -5, 0, 20, 1);
  EXPECT_EQ(dst.get(14, 0), 0u);
  EXPECT_EQ(dst.get(15, 0), 1u);
  EXPECT_EQ(dst.get(29, 0), 15u);
  EXPECT_EQ(dst.get(30, 0), 0u);
}

TEST_F(QelBlitTest, EightBitCopiesAreExact) {
  Pm a(qelPixmapCreate(130, 1, 6)), b(qelPixmapCreate(130, 1, 6));
  for (int i = 0; i <= 128; ++i) a.p->data[i] = uint8_t(i);
  qelPixmapBlit(b.p, 0, 0, a.p, 0, 0, 129, 1);
  for (int i = 0; i <= 128; ++i) EXPECT_EQ(b.p->data[i], i);
  uint8_t row[4] = {0, 64, 0, 127};
  QelPixmap colour, alpha;
  // Two pixels with a stride of 4 make two-byte pairs. The alpha view reads the second byte of
  // each pair: 64 and 127.
  qelPixmapInitInterleaved(&colour, &alpha, 2, 1, 6, 4, row);
  qelPixmapBlit(b.p, 0, 0, &alpha, 0, 0, 2, 1);
  EXPECT_EQ(b.p->data[0], 64);
  EXPECT_EQ(b.p->data[1], 127);
  // A grey view is converted to the 0..128 scale.
  uint8_t grey[1] = {255};
  QelPixmap g;
  qelPixmapInitInterleaved(&g, nullptr, 1, 1, 6, 1, grey);
  // A grey view with no alpha plane has its 255 rescaled to the 0..128 alpha scale.
  qelPixmapBlit(b.p, 0, 0, &g, 0, 0, 1, 1);
  EXPECT_EQ(b.p->data[0], 128);
}

TEST_F(QelBlitTest, PairBlitUnitesAlphaAndIgnoresMismatchedSizes) {
  Pm dc(qelPixmapCreate(3, 1, 0)), da(qelPixmapCreate(3, 1, 6)), sc(qelPixmapCreate(3, 1, 0)), sa(qelPixmapCreate(3, 1, 6));
  qelPixmapFillAll(sc.p, 0x000000);
  qelPixmapFillAll(dc.p, 0xFF0000);
  uint8_t s[3] = {128, 64, 0};
  for (int i = 0; i < 3; ++i) sa.p->data[i] = s[i], da.p->data[i] = 128;
  // Red under black weighted 64 gives 255 + floor(-255 * 64 / 128) = 127 = 0x7F. The destination
  // alpha combines as a + e - a * e / 128, here 64 + 128 - 64 = 128.
  qelPixmapBlitPair(dc.p, 0, 0, da.p, 0, 0, sc.p, nullptr, sa.p);
  EXPECT_EQ(dc.get(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(dc.get(1, 0) & 0xFFFFFF, 0x7F0000u);
  EXPECT_EQ(dc.get(2, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(da.p->data[0], 128);
  EXPECT_EQ(da.p->data[1], 128);
  Pm small(qelPixmapCreate(2, 1, 6));
  qelPixmapFillAll(dc.p, 0x111111);
  // The source alpha is 2 wide against a 3-wide colour, so nothing is drawn and the fill stays.
  qelPixmapBlitPair(dc.p, 0, 0, da.p, 0, 0, sc.p, nullptr, small.p);
  EXPECT_EQ(dc.get(0, 0), 0x111111u);
}

TEST_F(QelBlitTest, ColourMaskPaintsGlyphCoverage) {
  Pm dc(qelPixmapCreate(3, 1, 0)), da(qelPixmapCreate(3, 1, 6)), mask(qelPixmapCreate(3, 1, 6));
  mask.p->data[0] = 128, mask.p->data[1] = 64, mask.p->data[2] = 0;
  qelPixmapBlitColourMask(dc.p, 0, 0, da.p, 0, 0, mask.p, nullptr, 0x80FF40);
  EXPECT_EQ(dc.get(0, 0) & 0xFFFFFF, 0x80FF40u);
  EXPECT_EQ(dc.get(1, 0) & 0xFFFFFF, 0x80FF40u);   // empty destination alpha: the colour itself
  EXPECT_EQ(da.p->data[0], 128);
  EXPECT_EQ(da.p->data[1], 64);
  EXPECT_EQ(da.p->data[2], 0);
  qelPixmapBlitColourMask(dc.p, 0, 0, da.p, 0, 0, mask.p, nullptr, 0x000000);
  // The alphas combine as a + e - a * e / 128: 64 + 64 - 32 = 96.
  EXPECT_EQ(da.p->data[1], 64 + 64 - 32);
  // c' = 0 + (0x80 - 0) * 64 >> 7 = 0x40; result = 0x40 + 64 * (0 - 0x40) >> 7 = 0x20.
  EXPECT_EQ((dc.get(1, 0) >> 16) & 0xFF, 0x20u);
}

// The glyph blit paints row by row what the word passes of the colour and coverage writers paint:
// every destination format, coverage of every level (opaque ones above 128 too), a destination
// alpha that is empty, partial and full, and a clipped, offset glyph whose rows cross word edges.
TEST_F(QelBlitTest, ColourMaskMatchesTheWordWritersInEveryFormat) {
  constexpr int kW = 45, kH = 7, kMaskW = 40, kMaskH = 9;
  // Rows 1..8 of the mask placed at row 2 would reach row 10 of a 7-row destination, so only kH -
  // atY = 5 rows are drawn. Columns 5..41 cross the word edge at 32.
  const QelRect part{3, 1, 37, 8};   // runs past the destination's bottom: clipped
  const int atX = 5, atY = 2;
  uint32_t seed = 5;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  Pm mask(qelPixmapCreate(kMaskW, kMaskH, QEL_FORMAT_8));
  for (int i = 0; i < kMaskW * kMaskH; ++i) {
    const uint32_t r = next();
    // Mask bytes come in four kinds: 0, 128, above 128 (also drawn fully) and partial 0..127.
    const uint32_t kinds[4] = {0, 128, 128 + (r >> 8) % 128, (r >> 4) % 128};
    mask.p->data[i] = static_cast<uint8_t>(kinds[r % 4]);
  }
  for (int format : {QEL_FORMAT_XRGB32, QEL_FORMAT_BGR24, QEL_FORMAT_RGB24, QEL_FORMAT_RGB565, QEL_FORMAT_RGB555}) {
    Pm colour[2] = {Pm(qelPixmapCreate(kW, kH, format)), Pm(qelPixmapCreate(kW, kH, format))};
    Pm alpha[2] = {Pm(qelPixmapCreate(kW, kH, QEL_FORMAT_8)), Pm(qelPixmapCreate(kW, kH, QEL_FORMAT_8))};
    const size_t colourBytes = static_cast<size_t>(colour[0].p->stride) * kH;
    // Both copies get the same bytes over the whole stride, row padding included, so any stray
    // write shows up in the comparison.
    for (size_t i = 0; i < colourBytes; ++i) colour[0].p->data[i] = colour[1].p->data[i] = static_cast<uint8_t>(next());
    for (int i = 0; i < kW * kH; ++i) {
      const uint32_t r = next() % 3;
      alpha[0].p->data[i] = alpha[1].p->data[i] = static_cast<uint8_t>(r == 0 ? 0 : r == 1 ? 128 : next() % 128);
    }
    // The colour differs for each format, so no format's output matches a constant by chance.
    const uint32_t rgb = 0xC08040 ^ static_cast<uint32_t>(format * 0x102030);
    qelPixmapBlitColourMask(colour[0].p, atX, atY, alpha[0].p, atX, atY, mask.p, &part, rgb);

    // The reference: the clipped rectangle by hand, then each 32-pixel word's opaque and partial
    // pixels through the writers.
    const int d = qelPixelFormatOf(colour[1].p, 0);
    QelBlitRequest q{};
    q.destination = colour[1].p, q.source = mask.p, q.plane = alpha[1].p, q.colour = rgb;
    q.dstX = atX, q.dstY = atY, q.srcX = part.x, q.srcY = part.y, q.planeX = atX, q.planeY = atY;
    // The height is clipped by hand to the destination rows left below atY, which is what the
    // blit's own clipping should produce.
    q.width = part.width, q.height = kH - atY, q.opacity = 128;
    QelCoverageSource cov;
    QelBlitWriter opaque, partial;
    qelBpixSetupSourceMask(&cov, &q, 0, 0, 0);
    qelBpixSetupColourWriter(&opaque, &q, d, 0, 0, 0);
    qelBpixSetupCoverageWriter(&partial, &q, d, 0, 0, 0);
    const QelBlitRun run = qelBlitRunOf(q.dstX, q.width);
    for (int row = 0; row < q.height; ++row) {
      for (int k = 0; k < run.words; ++k) {
        // The first word takes firstMask, the last takes lastMask and any word between them takes
        // all 32 bits. A run of a single word uses only firstMask.
        const uint32_t bits = k == 0 ? run.firstMask : k == run.words - 1 ? run.lastMask : ~0u;
        // This gives the request-relative pixel that sits at the word's bit 0. With dstX 5 in word
        // 0 it is -5, so bit 5 is pixel 0, and the next word starts at 27.
        const int base = run.firstWord * 32 - q.dstX + 32 * k;
        uint32_t o = 0, p = 0;
        // The covered bits are split into opaque and partial masks, and each mask goes to its own
        // writer.
        cov.classify(&cov, row, base, bits, &o, &p);
        opaque.word(&opaque, row, base, o);
        partial.word(&partial, row, base, p);
      }
    }
    EXPECT_EQ(std::vector<uint8_t>(colour[0].p->data, colour[0].p->data + colourBytes),
              std::vector<uint8_t>(colour[1].p->data, colour[1].p->data + colourBytes))
        << "format " << format;
    EXPECT_EQ(std::vector<uint8_t>(alpha[0].p->data, alpha[0].p->data + kW * kH),
              std::vector<uint8_t>(alpha[1].p->data, alpha[1].p->data + kW * kH))
        << "format " << format;
  }
}

// Runs one layer job over a target in bands of 32 rows, as the compositor does.
void drawJob(QelBlitRequest r, QelPixmap* target, int bandRows, std::vector<int>* rowsPerBand) {
  // Each row needs (width + 31) / 32 coverage words, times the rows in a band. The coverage and
  // band buffers live only for this call.
  std::vector<uint32_t> coverage((target->width + 31) / 32 * bandRows), band(coverage.size());
  r.coverage = coverage.data(), r.bandBuffer = band.data();
  int top = r.dstY, height = r.height;
  QelBlitJob job;
  ASSERT_EQ(qelBlitPrepareJob(&r, &job), 0);
  for (int y = 0; y < height; y += bandRows) {
    // Coverage is cleared at the start of each band, since it marks only that band's rows.
    std::fill(coverage.begin(), coverage.end(), 0);
    // The last band gets only the rows that remain, e.g. 4 of 100 with bands of 32.
    qelBlitCoverPass(&job, std::min(bandRows, height - y));
    qelBlitDrawPass(&job);
    // bandRowCount is the number of rows the job drew in that band.
    if (rowsPerBand) rowsPerBand->push_back(job.bandRowCount);
  }
  (void)top;
}

TEST_F(QelBlitTest, LayerBelowTheRectangleStartsInTheSecondBand) {
  Pm target(qelPixmapCreate(8, 100, 0)), layer(qelPixmapCreate(8, 100, 0));
  qelPixmapFillAll(layer.p, 0x123456);
  QelBlitRequest r{};
  r.destination = target.p, r.source = layer.p, r.dstX = 0, r.dstY = 40, r.srcX = 0, r.srcY = 0;
  r.width = 8, r.height = 100, r.opacity = 128;
  // The draw rectangle starts at row 0; the layer's job is clipped to start at 40.
  r.dstY = 0, r.srcY = -40;
  std::vector<int> rows;
  drawJob(r, target.p, 32, &rows);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 24);
  EXPECT_EQ(rows[2], 32);
  EXPECT_EQ(rows[3], 4);
  EXPECT_EQ(target.get(0, 39), 0u);
  EXPECT_EQ(target.get(0, 40), 0x123456u);
}

TEST_F(QelBlitTest, OpaquePixelsHideLayersBehind) {
  Pm target(qelPixmapCreate(4, 1, 0)), front(qelPixmapCreate(4, 1, 0)), back(qelPixmapCreate(4, 1, 0)),
      alpha(qelPixmapCreate(4, 1, 6));
  qelPixmapFillAll(front.p, 0xFFFFFF);
  qelPixmapFillAll(back.p, 0x0000FF);
  alpha.p->data[0] = 128, alpha.p->data[1] = 127, alpha.p->data[2] = 0, alpha.p->data[3] = 64;
  // The two requests share one coverage word but have their own band buffers.
  std::vector<uint32_t> coverage(1), bandF(1), bandB(1);
  QelBlitRequest rf{}, rb{};
  rf.destination = target.p, rf.source = front.p, rf.plane = alpha.p, rf.width = 4, rf.height = 1, rf.opacity = 128;
  rf.coverage = coverage.data(), rf.bandBuffer = bandF.data();
  rb = rf, rb.source = back.p, rb.plane = nullptr, rb.bandBuffer = bandB.data();
  QelBlitJob jf, jb;
  ASSERT_EQ(qelBlitPrepareJob(&rf, &jf), 0);
  ASSERT_EQ(qelBlitPrepareJob(&rb, &jb), 0);
  qelBlitCoverPass(&jf, 1);
  qelBlitCoverPass(&jb, 1);
  // The back layer has no alpha plane and full opacity, so it marks all four pixels, and the union
  // is 0xF.
  EXPECT_EQ(coverage[0], 0xFu);
  // The back layer is drawn first, then the front one over it.
  qelBlitDrawPass(&jb);
  qelBlitDrawPass(&jf);
  EXPECT_EQ(target.get(0, 0), 0xFFFFFFu);
  EXPECT_EQ(target.get(1, 0), 0xFDFDFFu);   // 0 + (255 * 127 >> 7) = 253 over the blue layer
  EXPECT_EQ(target.get(2, 0), 0x0000FFu);
  // White over blue at weight 64 gives 255 * 64 >> 7 = 127 in red and green.
  EXPECT_EQ(target.get(3, 0), 0x7F7FFFu);
}

TEST_F(QelBlitTest, BlendModeLayerCoversNothing) {
  Pm target(qelPixmapCreate(2, 1, 0)), layer(qelPixmapCreate(2, 1, 0));
  qelPixmapFillAll(target.p, 0x808080);
  qelPixmapFillAll(layer.p, 0x808080);
  std::vector<uint32_t> coverage(1), band(1);
  QelBlitRequest r{};
  r.destination = target.p, r.source = layer.p, r.width = 2, r.height = 1, r.opacity = 128;
  r.blendMode = LAYERTYPE_MULTIPLY, r.coverage = coverage.data(), r.bandBuffer = band.data();
  QelBlitJob job;
  ASSERT_EQ(qelBlitPrepareJob(&r, &job), 0);
  qelBlitCoverPass(&job, 1);
  // A MULTIPLY layer marks no pixel even at full opacity, because what it shows depends on what
  // lies below it.
  EXPECT_EQ(coverage[0], 0u);
  qelBlitDrawPass(&job);
  // 0x80 * 0x80 gives 64 = 0x40 both as / 255 and as >> 8.
  EXPECT_EQ(target.get(0, 0) & 0xFFFFFF, 0x404040u);
}

TEST_F(QelBlitTest, JobFailsForUnusableInput) {
  Pm target(qelPixmapCreate(4, 4, 0)), layer(qelPixmapCreate(4, 4, 0)), a8(qelPixmapCreate(4, 4, 6));
  QelBlitRequest r{};
  QelBlitJob job;
  r.destination = target.p, r.source = layer.p, r.width = 4, r.height = 4, r.opacity = 0;
  // A job is refused when it would draw nothing or cannot draw, and -1 is returned for each case
  // here.
  EXPECT_EQ(qelBlitPrepareJob(&r, &job), -1);   // no alpha and opacity 0
  r.opacity = 128, r.dstX = 4;
  EXPECT_EQ(qelBlitPrepareJob(&r, &job), -1);   // clipped away
  r.dstX = 0, r.destination = a8.p;
  EXPECT_EQ(qelBlitPrepareJob(&r, &job), -1);   // no destination index
}

}  // namespace

namespace {

TEST_F(QelBlitTest, PairBlitOfGreyAndAlphaSourceDrawsPerPixel) {
  // Grey 200, 100 and 50 with alpha 128, 64 and 0.
  uint8_t row[6] = {200, 128, 100, 64, 50, 0};   // grey, alpha interleaved
  QelPixmap grey, alpha;
  qelPixmapInitInterleaved(&grey, &alpha, 3, 1, 6, 6, row);
  Pm dc(qelPixmapCreate(3, 1, 0)), da(qelPixmapCreate(3, 1, 6));
  qelPixmapFillAll(dc.p, 0x0000FF);
  qelPixmapBlitPair(dc.p, 0, 0, da.p, 0, 0, &grey, nullptr, &alpha);
  EXPECT_EQ(dc.get(0, 0) & 0xFFFFFF, 0xC8C8C8u);
  EXPECT_EQ(da.p->data[0], 128);
  EXPECT_EQ(dc.get(1, 0) & 0xFFFFFF, 0x646464u);   // empty destination alpha: the colour itself
  EXPECT_EQ(da.p->data[1], 64);
  // Alpha 0 leaves the blue pixel as it was, and its destination alpha keeps the created value.
  EXPECT_EQ(dc.get(2, 0) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
