// Inside the font area: the font record, its glyph cache, the two drivers and the shared faces.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <cstdint>

#include "platform/font/QelFont.h"

constexpr int kQelFontBuckets = 179;
constexpr int kQelFontCacheLimit = 0x40000;   // bytes of entries, each counted as 64 + coverage
constexpr int kQelFontEntryHeader = 64;
constexpr int kQelFontMeasuredLimit = 0x10000;   // bytes of measured glyphs held for their drawing

// One cached glyph: the record and its coverage bytes in one allocation.
struct QelFontCacheEntry {
  QelFontCacheEntry* lruNext;      // towards the least recently used
  QelFontCacheEntry* lruPrev;
  QelFontCacheEntry* bucketNext;
  QelFontCacheEntry* bucketPrev;
  int code;
  int bucket;
  int faceId;
  int size;
  int driver;                      // the driver choice it was made by: the two drivers' glyphs differ
  int bytes;                       // 64 + coverage bytes
  QelGlyph glyph;                  // bits point just behind this record
};

// A FreeType face shared by every font opened on the same file, counted.
struct QelFontFace {
  FT_Face ft;
  int refs;
  char* path;   // the file and the face's index in it, for the glyph pool's own copies
  int index;
};

struct QelFont;
struct QelFontBatch;

// What FreeType rendered for one glyph index: the bitmap's rows (top down, pitch bytes apart)
// and its placement.
struct QelRenderedGlyph {
  const unsigned char* buffer;
  int width, rows, pitch;
  int pixelMode;   // FT_PIXEL_MODE_*
  int left, top;   // the slot's bitmap_left and bitmap_top
  FT_Pos advanceX; // 26.6 pixels
};

// Driver operations: open (after the face and size are chosen), getGlyph, drawGlyph, releaseGlyph,
// charWidth, and the load flags of its rendered glyphs.
struct QelFontDriver {
  int (*open)(QelFont* font);
  const QelGlyph* (*getGlyph)(QelFont* font, int code);
  void (*drawGlyph)(const QelGlyph* glyph, QelPixmap* colour, QelPixmap* alpha, uint32_t rgb, int x, int y);
  void (*releaseGlyph)(QelFont* font, const QelGlyph* glyph);
  int (*charWidth)(QelFont* font, int code);
  FT_Int32 (*renderFlags)(const QelFont* font);   // FT_Load_Glyph flags of the glyphs it draws
};

extern const QelFontDriver gQelFontOutlineDriver;
extern const QelFontDriver gQelFontBinaryDriver;

struct QelFont {
  QelFontCacheEntry** buckets;     // the bucket heads at the end of this record
  QelFontCacheEntry* lruHead;      // most recently used
  QelFontCacheEntry* lruTail;
  int cachedBytes;
  QelFontCacheEntry* measured;     // rendered by width queries, not cached: newest first
  int measuredBytes;               // counted like cache entries
  const QelFontDriver* driver;     // null while no face is open
  QelFontFace* face;               // counted reference, or null
  FT_Size ftSize;                  // this font's size on the shared face, or null
  uint8_t* cell;                   // binary driver: the square cell, cellSize * cellSize bytes
  int cellSize;
  QelGlyph cellGlyph;              // binary driver: the glyph drawn when no cache entry can be made
  int ascent, descent;             // pixels above and below the baseline
  QelFontBatch* batch;             // glyphs rendered ahead for the text in hand, or null
  int faceId;                      // index in the face list, -1 when not listed
  int size;                        // pixels
  int driverChoice;                // QEL_FONT_DRIVER_BINARY or QEL_FONT_DRIVER_OUTLINE
  char faceName[32];               // CP932, NUL-terminated
  QelFontCacheEntry* bucketHeads[kQelFontBuckets];
};

// The grey table: 8-bit grey outline levels 0..64 to coverage 0..128, 128 above 64.
extern uint8_t gQelFontGrey[256];
void qelFontBuildGreyTable();
// Coverage of an 8-bit rendered value: the level (v * 64 + 127) / 255 through the grey table.
extern uint8_t gQelFontCoverage[256];

// Glyph cache.
int qelFontBucketOf(int faceId, int size, int code);
QelFontCacheEntry* qelFontCacheFind(QelFont* font, int code);   // a hit moves to the front
bool qelFontCacheHas(const QelFont* font, int code);             // the same test, moving nothing
QelFontCacheEntry* qelFontCacheNewEntry(int coverageBytes);      // unlinked, zeroed record
void qelFontCacheInsert(QelFont* font, QelFontCacheEntry* entry, int code);
void qelFontCacheDropFace(QelFont* font, int faceId);
void qelFontCacheClear(QelFont* font);   // the measured glyphs too
// Glyphs a width query rendered, held outside the cache for the drawing that usually follows, so
// that the cache's contents and order stay as if width queries never rendered: find leaves one in
// place, take hands it over (for qelFontCacheInsert), put holds a new one and drops the oldest past
// kQelFontMeasuredLimit bytes.
QelFontCacheEntry* qelFontMeasuredFind(QelFont* font, int code);
QelFontCacheEntry* qelFontMeasuredTake(QelFont* font, int code);
void qelFontMeasuredPut(QelFont* font, QelFontCacheEntry* entry, int code);

// Shared faces, the code-to-Unicode table and the library.
QelFontFace* qelFontFaceOpen(const char* name);   // counted; null when nothing can be opened
void qelFontFaceRelease(QelFontFace* face);
uint32_t qelFontUnicodeOf(int code);               // 0 when CP932 has no character for the code
// FreeType glyph index of a code in the font's face; 0 when unmapped or absent from the face.
unsigned qelFontGlyphIndex(QelFont* font, int code);
// Advance of a character the face cannot draw: control bytes 0, single bytes half the size,
// double bytes the size.
int qelFontMissingAdvance(const QelFont* font, int code);
bool qelFontIsControl(int code);

// Glyphs rendered ahead. Prepare renders the glyphs a text will need that are not cached or held
// yet, side by side on the glyph pool's threads, when there are enough of them to be worth it;
// render then hands out glyph index gi as loaded with flags, from that batch or else loaded now on
// the font's own face (its buffer valid until the next load); false when FreeType cannot load it.
// Done drops the batch. A text is measured or drawn between prepare and done.
void qelFontPrepareText(QelFont* font, const char* text, int mode);
void qelFontPrepareDone(QelFont* font);
bool qelFontRender(QelFont* font, unsigned gi, FT_Int32 flags, QelRenderedGlyph* out);
// The pool's worker count: min(cores - 1, 3) unless set (tests, benchmarks: 0 renders everything
// on the calling thread; -1 returns to the default). Stop ends the workers; they start again on
// the next batch.
void qelGlyphPoolSetWorkers(int n);
void qelGlyphPoolStop();
long qelGlyphPoolBatchedGlyphs();   // glyph indices rendered in batches so far, by any thread
