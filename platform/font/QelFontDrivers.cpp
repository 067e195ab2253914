// The two drivers of a font.
//
// Outline: FreeType renders an anti-aliased bitmap; each 8-bit value becomes one of the 65 levels
// of a grey outline, (v * 64 + 127) / 255, and then coverage through the grey table. The bitmap
// sits at (left bearing, ascent - top bearing) of the cell and is cached.
//
// Binary: the character is rendered in two levels into one square cell of (size + 8) & ~3 pixels,
// as text drawn onto a black cell would be: the glyph covers the whole text extent (advance by
// ascent + descent) from the cell's top-left, ink 128 and the rest 0. The extent is clipped to the
// cell, so a wide character cannot read or write past it. The rendered cell rows are cached like
// outline glyphs: hinting a two-level glyph costs many times its drawing, and a page asks for
// each character's width and then draws it. A width query fills the cache too, so that the
// drawing after it finds the glyph. An outline width query renders its glyph too but holds it
// beside the cache (qelFontMeasuredPut), which fills only when glyphs are drawn.
#include <algorithm>
#include <cstring>

#include "platform/blit/QelBlit.h"
#include "platform/font/font_internal.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelMem.h"

namespace {

FT_Int32 outlineLoadFlags(const QelFont* font) {
  // Embedded bitmaps would come out in two levels; scalable faces are always rendered grey.
  return FT_LOAD_TARGET_NORMAL | (FT_IS_SCALABLE(font->face->ft) ? FT_LOAD_NO_BITMAP : 0);
}

// Loads glyph index gi at the font's size; the slot of the shared face is valid until the next load.
FT_GlyphSlot loadGlyph(QelFont* font, unsigned gi, FT_Int32 flags) {
  FT_Activate_Size(font->ftSize);
  if (FT_Load_Glyph(font->face->ft, gi, flags) != 0) return nullptr;
  return font->face->ft->glyph;
}

int roundedAdvance(FT_Pos advanceX) { return static_cast<int>((advanceX + 32) >> 6); }

void drawCoverage(const QelGlyph* g, QelPixmap* colour, QelPixmap* alpha, uint32_t rgb, int x, int y) {
  QelPixmap mask;
  qelPixmapInit8(&mask, g->width, g->height, g->bits, g->stride);
  qelPixmapBlitColourMask(colour, x + g->originX, y + g->originY, alpha, x + g->originX, y + g->originY, &mask,
                          nullptr, rgb);
}

void releaseNothing(QelFont*, const QelGlyph*) {}

// Outline driver.

int outlineOpen(QelFont*) { return 0; }

FT_Int32 outlineRenderFlags(const QelFont* font) { return outlineLoadFlags(font) | FT_LOAD_RENDER; }

// Renders glyph index gi into a new, unlinked entry; null without a bitmap (a space: only the
// advance counts) or memory.
QelFontCacheEntry* renderOutline(QelFont* font, unsigned gi) {
  QelRenderedGlyph r;
  if (!qelFontRender(font, gi, outlineRenderFlags(font), &r)) return nullptr;
  int w = r.width, h = r.rows;
  if (w <= 0 || h <= 0) return nullptr;
  if (r.pixelMode != FT_PIXEL_MODE_GRAY && r.pixelMode != FT_PIXEL_MODE_MONO) return nullptr;
  int stride = (w + 3) & ~3;
  QelFontCacheEntry* e = qelFontCacheNewEntry(stride * h);
  if (!e) return nullptr;
  for (int j = 0; j < h; ++j) {
    const unsigned char* src = r.buffer + static_cast<ptrdiff_t>(j) * r.pitch;
    uint8_t* dst = e->glyph.bits + static_cast<ptrdiff_t>(j) * stride;
    if (r.pixelMode == FT_PIXEL_MODE_GRAY) {
      for (int i = 0; i < w; ++i) dst[i] = gQelFontCoverage[src[i]];
    } else {
      for (int i = 0; i < w; ++i) dst[i] = (src[i >> 3] & (0x80 >> (i & 7))) ? 128 : 0;
    }
  }
  e->glyph.width = w, e->glyph.height = h, e->glyph.stride = stride;
  e->glyph.originX = r.left;
  e->glyph.originY = font->ascent - r.top;
  e->glyph.advance = roundedAdvance(r.advanceX);
  return e;
}

const QelGlyph* outlineGetGlyph(QelFont* font, int code) {
  if (QelFontCacheEntry* hit = qelFontCacheFind(font, code)) return &hit->glyph;
  QelFontCacheEntry* e = qelFontMeasuredTake(font, code);
  if (!e) {
    unsigned gi = qelFontGlyphIndex(font, code);
    if (!gi || !(e = renderOutline(font, gi))) return nullptr;
  }
  qelFontCacheInsert(font, e, code);
  return &e->glyph;
}

// A miss renders the glyph for its drawing (see qelFontMeasuredPut); a character without a bitmap
// is loaded again for its advance.
int outlineCharWidth(QelFont* font, int code) {
  if (QelFontCacheEntry* hit = qelFontCacheFind(font, code)) return hit->glyph.advance;
  if (QelFontCacheEntry* held = qelFontMeasuredFind(font, code)) return held->glyph.advance;
  unsigned gi = qelFontGlyphIndex(font, code);
  if (!gi) return qelFontMissingAdvance(font, code);
  if (QelFontCacheEntry* e = renderOutline(font, gi)) {
    qelFontMeasuredPut(font, e, code);
    return e->glyph.advance;
  }
  FT_GlyphSlot slot = loadGlyph(font, gi, outlineLoadFlags(font));
  return slot ? roundedAdvance(slot->advance.x) : 0;
}

// Binary driver.

int binaryOpen(QelFont* font) {
  int n = (font->size + 8) & ~3;
  font->cell = static_cast<uint8_t*>(qelMemAllocZero(static_cast<size_t>(n) * n));
  if (!font->cell) return -1;
  font->cellSize = n;
  return 0;
}

FT_Int32 binaryRenderFlags(const QelFont*) { return FT_LOAD_TARGET_MONO | FT_LOAD_RENDER; }

const QelGlyph* binaryGetGlyph(QelFont* font, int code) {
  if (QelFontCacheEntry* hit = qelFontCacheFind(font, code)) return &hit->glyph;
  unsigned gi = qelFontGlyphIndex(font, code);
  if (!gi) return nullptr;
  QelRenderedGlyph r;
  if (!qelFontRender(font, gi, binaryRenderFlags(font), &r)) return nullptr;
  int n = font->cellSize;
  int advance = roundedAdvance(r.advanceX);
  int w = std::min(advance, n), h = std::min(font->ascent + font->descent, n);
  std::memset(font->cell, 0, static_cast<size_t>(n) * n);
  const int left = r.left, top = font->ascent - r.top;
  // The bitmap's columns and rows that fall inside the extent.
  const int i0 = std::max(0, -left), i1 = std::min(r.width, w - left);
  const int j0 = std::max(0, -top), j1 = std::min(r.rows, h - top);
  const bool mono = r.pixelMode == FT_PIXEL_MODE_MONO;
  for (int j = j0; j < j1; ++j) {
    const unsigned char* src = r.buffer + static_cast<ptrdiff_t>(j) * r.pitch;
    uint8_t* row = font->cell + static_cast<ptrdiff_t>(top + j) * n;
    for (int i = i0; i < i1; ++i) {
      const bool ink = mono ? (src[i >> 3] & (0x80 >> (i & 7))) != 0 : src[i] >= 128;
      row[left + i] = ink ? 128 : 0;
    }
  }
  QelGlyph& g = font->cellGlyph;
  g.width = std::max(w, 0), g.height = std::max(h, 0), g.stride = n;
  g.originX = g.originY = 0;
  g.advance = advance;
  g.bits = font->cell;
  const size_t bytes = static_cast<size_t>(n) * g.height;
  QelFontCacheEntry* e = qelFontCacheNewEntry(static_cast<int>(bytes));
  if (!e) return &g;   // drawn from the cell, uncached
  uint8_t* bits = e->glyph.bits;
  e->glyph = g;
  e->glyph.bits = bits;
  std::memcpy(bits, font->cell, bytes);
  qelFontCacheInsert(font, e, code);
  return &e->glyph;
}

int binaryCharWidth(QelFont* font, int code) {
  if (const QelGlyph* g = binaryGetGlyph(font, code)) return g->advance;
  unsigned gi = qelFontGlyphIndex(font, code);
  if (!gi) return qelFontMissingAdvance(font, code);
  FT_GlyphSlot slot = loadGlyph(font, gi, FT_LOAD_TARGET_MONO);
  return slot ? roundedAdvance(slot->advance.x) : 0;
}

}  // namespace

const QelFontDriver gQelFontOutlineDriver = {outlineOpen, outlineGetGlyph, drawCoverage, releaseNothing,
                                             outlineCharWidth, outlineRenderFlags};
const QelFontDriver gQelFontBinaryDriver = {binaryOpen, binaryGetGlyph, drawCoverage, releaseNothing,
                                            binaryCharWidth, binaryRenderFlags};
