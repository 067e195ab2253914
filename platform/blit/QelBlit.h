// The masked blit engine: runs of 32 pixels, a 32-bit mask word per run, a coverage source that
// splits the run into fully covered (opaque) and partly covered (partial) pixels, and two writers.
//
// The compositor prepares one job per layer, runs its cover pass front to back (opaque pixels are
// written at once and hide the layers behind) and its draw pass back to front (partial pixels
// blended over what lies behind). Writers are generated per source format, destination format and
// kind, so the pixel loops carry no format tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pixmap/QelPixmap.h"

struct QelBlitRequest {
  QelPixmap* destination;
  QelPixmap* source;
  QelPixmap* plane;        // layer alpha, or the destination's alpha of pair and colour-mask blits
  QelPixmap* sourceAlpha;  // source alpha of a pair blit
  int options;             // bit 0 quarter-step mixers, bit 1 their dither term
  uint32_t colour;
  int dstX, dstY;
  int srcX, srcY;
  int planeX, planeY;
  int sourceAlphaX, sourceAlphaY;
  int width, height;
  int opacity;             // 0..128
  int blendMode;           // 0..14
  uint32_t* bandBuffer;    // partial-pixel words of the current band
  uint32_t* coverage;      // coverage bits of the current band
};

// Run geometry of a destination span.
struct QelBlitRun {
  int firstWord;      // dstX >> 5
  int words;          // n
  uint32_t firstMask;
  uint32_t lastMask;
  int edgeMode;       // bit 0 partial first word, bit 1 partial last word, bit 3 one word
};
QelBlitRun qelBlitRunOf(int dstX, int width);

// Coverage source: classifies candidate pixels of a word into opaque and partial ones.
struct QelCoverageSource {
  void (*classify)(const QelCoverageSource* source, int row, int pixelBase, uint32_t candidates,
                   uint32_t* opaque, uint32_t* partial);
  const uint8_t* plane;  // byte of the rectangle's first pixel, or null
  int planeStep;
  ptrdiff_t planeStride;
  int opacity;
};

// Writer: draws the pixels whose bits are set; pixel i of the word is rectangle column pixelBase + i.
struct QelBlitWriter {
  uint32_t (*word)(const QelBlitWriter* writer, int row, int pixelBase, uint32_t bits);
  uint8_t* dst;
  ptrdiff_t dstStride;
  int dstStep;
  const uint8_t* src;
  ptrdiff_t srcStride;
  int srcStep;
  uint8_t* plane;
  ptrdiff_t planeStride;
  int planeStep;
  const uint8_t* sourceAlpha;
  ptrdiff_t sourceAlphaStride;
  int sourceAlphaStep;
  int dstX, dstY;   // absolute position of the rectangle, for the dither pattern
  int opacity;
  int options;
  uint32_t colour;
  int blendMode;
};

struct QelBlitJob {
  int rowCounter;
  int rowsLeft;
  int bandRowCount;
  int extraWords;
  int coverageSkip;
  uint32_t firstMask, lastMask;
  uint32_t* bandBuffer;
  uint32_t* coverageStart;
  QelCoverageSource source;
  QelBlitWriter opaqueWriter;
  QelBlitWriter partialWriter;
  int firstPixelBase;  // rectangle column of bit 0 of the first word: (dstX & ~31) - dstX
  int nextRow;         // rectangle row of the next covered row
  int drawRow;         // rectangle row of the current band's first row
};

// Writer and coverage set-ups: (context, request, destination index, source index, words, options).
void qelBpixSetupNullWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupCopyWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupOpacityWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupAlphaWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupAlphaOpacityWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupBlendWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupPairOpaqueWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupPairBlendWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupColourWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupCoverageWriter(QelBlitWriter* w, const QelBlitRequest* r, int d, int s, int n, int options);
void qelBpixSetupConstantMask(QelCoverageSource* c, const QelBlitRequest* r, int edgeMode, int firstBit, int lastBit);
void qelBpixSetupAlphaMask(QelCoverageSource* c, const QelBlitRequest* r, int edgeMode, int firstBit, int lastBit);
void qelBpixSetupSourceMask(QelCoverageSource* c, const QelBlitRequest* r, int edgeMode, int firstBit, int lastBit);
void qelBpixSetupSourceAlphaMask(QelCoverageSource* c, const QelBlitRequest* r, int edgeMode, int firstBit,
                                 int lastBit);
void qelBpixSetupOpacityMask(QelCoverageSource* c, const QelBlitRequest* r, int edgeMode, int firstBit, int lastBit);

// Job protocol of the compositor.
int qelBlitPrepareJob(QelBlitRequest* request, QelBlitJob* job);
void qelBlitCoverPass(QelBlitJob* job, int bandHeight);
void qelBlitDrawPass(QelBlitJob* job);

// Direct blits.
void qelPixmapBlit(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height);
void qelPixmapBlitPair(QelPixmap* dstColour, int x, int y, QelPixmap* dstAlpha, int alphaX, int alphaY,
                       QelPixmap* srcColour, const QelRect* srcRect, QelPixmap* srcAlpha);
void qelPixmapBlitColourMask(QelPixmap* dstColour, int x, int y, QelPixmap* dstAlpha, int alphaX, int alphaY,
                             QelPixmap* mask, const QelRect* maskRect, uint32_t colour);
// Engine path of the masked blits on clipped geometry: mask 128 copies, 1..127 mixes, 0 skips.
void qelBlitMaskedRun(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, QelPixmap* mask, int mx, int my,
                      int width, int height);
