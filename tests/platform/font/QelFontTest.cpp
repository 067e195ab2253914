#include "platform/font/QelFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/platform/QelTestPixmap.h"
#include "tests/platform/font/FontTestSupport.h"

namespace {

using QelFontTest = FontTest;

TEST_F(QelFontTest, GreyTableAndEightBitReduction) {
  const int grey[][2] = {{0, 0}, {1, 2}, {31, 62}, {32, 65}, {33, 67}, {63, 127}, {64, 128}, {65, 128}, {255, 128}};
  for (auto& c : grey) EXPECT_EQ(gQelFontGrey[c[0]], c[1]) << "level " << c[0];
  // FreeType's 0..255 first becomes a level (v * 64 + 127) / 255.
  const int reduced[][2] = {{0, 0}, {1, 0}, {2, 2}, {125, 62}, {126, 65}, {127, 65}, {254, 128}, {255, 128}};
  for (auto& c : reduced) EXPECT_EQ(gQelFontCoverage[c[0]], c[1]) << "value " << c[0];
}

TEST_F(QelFontTest, TextWalkCases) {
  struct Case {
    const char* text;
    int mode;
    std::vector<int> codes;
  } cases[] = {
      {"\x82\xA0\x61", 0, {0x82A0, 0x61}},
      {"\x81", 0, {0x8100}},                       // a lead byte before the end stands alone
      {"\xFB\xFC\xE0\x40", 0, {0xFBFC, 0xE040}},   // extension leads up to 0xFC
      {"\xA1\x61", 0, {0xA1, 0x61}},               // half-width katakana is one byte
      {"\xA1\x61", 2, {0xA161}},                   // mode 2: every high byte leads
      {"\xFD\x41", 0, {0xFD, 0x41}},
      {"\x82\x5C" "a", 0, {0x825C, 0x61}},         // any byte may trail
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    std::vector<int> got;
    while (int code = qelTextNextChar(&p, c.mode)) got.push_back(code);
    EXPECT_EQ(got, c.codes) << c.text;
    EXPECT_EQ(p, c.text + std::strlen(c.text));
    EXPECT_EQ(qelTextNextChar(&p, c.mode), 0);   // the cursor stays on the terminator
    EXPECT_EQ(p, c.text + std::strlen(c.text));
  }
}

TEST_F(QelFontTest, BucketOfFaceSizeAndCode) {
  // ((face & 0xFF) << 8 | low byte of the code's four bytes xor-ed) ^ ((size << 6) & 0xFFFF), mod 179.
  EXPECT_EQ(qelFontBucketOf(0, 24, 0x82A0), 138);
  EXPECT_EQ(qelFontBucketOf(-1, 16, 0x41), 60);
  EXPECT_EQ(qelFontBucketOf(3, 2000, 0x12345678), 53);
}

TEST_F(QelFontTest, OutlineGlyphsOfTheTestFont) {
  struct Case {
    int size, code, width, height, stride, originX, originY, advance;
  } cases[] = {
      {16, 0x82A0, 12, 12, 12, 2, 2, 16},   // full box
      {16, 0x41, 4, 10, 4, 2, 4, 8},        // half bar
      {24, 0x82A0, 18, 18, 20, 3, 3, 24},   // stride rounds up to 4
      {24, 0xB1, 6, 15, 8, 3, 6, 12},       // half-width katakana
      {32, 0x8341, 24, 24, 24, 4, 4, 32},   // frame
  };
  for (const Case& c : cases) {
    FontPtr f = makeFont("QelBox", c.size);
    ASSERT_TRUE(f);
    EXPECT_GE(f->faceId, 0);
    EXPECT_EQ(f->ascent, c.size * 7 / 8);
    const QelGlyph* g = f->driver->getGlyph(f.get(), c.code);
    ASSERT_TRUE(g) << c.code;
    EXPECT_EQ(g->width, c.width) << c.code;
    EXPECT_EQ(g->height, c.height);
    EXPECT_EQ(g->stride, c.stride);
    EXPECT_EQ(g->originX, c.originX);
    EXPECT_EQ(g->originY, c.originY);
    EXPECT_EQ(g->advance, c.advance);
    EXPECT_EQ(qelFontCharWidth(f.get(), c.code), c.advance);
    int full = 0;
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x) full += g->bits[y * g->stride + x] == 128;
    int hole = c.code == 0x8341 ? (c.size / 4) * (c.size / 4) : 0;
    EXPECT_EQ(full, c.width * c.height - hole);
  }
}

TEST_F(QelFontTest, CharactersWithoutGlyphs) {
  FontPtr f = makeFont("QelBox", 16);
  ASSERT_TRUE(f);
  struct Case {
    int code, advance;
  } cases[] = {
      {0x8ABF, 16},   // a kanji the face lacks: full size
      {0xFD, 8},      // a byte CP932 does not map: half size
      {0x80, 8},
      {0x8100, 16},   // a lone lead byte
      {0x01, 0},      // control bytes do not advance
      {0x0A, 0},
      {0x7F, 0},
      {0x20, 8},      // a space has no outline but its own advance
      {0x8140, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f->driver->getGlyph(f.get(), c.code), nullptr) << c.code;
    EXPECT_EQ(qelFontCharWidth(f.get(), c.code), c.advance) << c.code;
    Pm colour(qelPixmapCreate(20, 20, 0)), alpha(qelPixmapCreate(20, 20, 6));
    EXPECT_EQ(qelFontDrawChar(f.get(), colour.p, alpha.p, 0xFFFFFF, 0, 0, c.code), c.advance);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(alpha.p->data[i], 0);
  }
  EXPECT_EQ(cacheEntries(f.get()), 0);
}

TEST_F(QelFontTest, BinaryDriverFillsTheTextExtentAndClipsToItsCell) {
  FontPtr f = makeFont("QelBox", 16, QEL_FONT_FACE_TEXT | QEL_FONT_BINARY);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->driverChoice, QEL_FONT_DRIVER_BINARY);
  EXPECT_EQ(f->cellSize, 24);   // (16 + 8) & ~3
  const QelGlyph* g = f->driver->getGlyph(f.get(), 0x82A0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 16);
  EXPECT_EQ(g->height, 16);   // ascent 14 + descent 2
  EXPECT_EQ(g->stride, 24);
  EXPECT_EQ(g->originX, 0);
  EXPECT_EQ(g->originY, 0);
  EXPECT_EQ(g->advance, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool ink = x >= 2 && x < 14 && y >= 2 && y < 14;
      ASSERT_EQ(g->bits[y * 24 + x], ink ? 128 : 0) << x << "," << y;
    }
  // A character four ems wide: the extent is cut to the 24-pixel cell, the advance is not.
  g = f->driver->getGlyph(f.get(), 0x81A1);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 24);
  EXPECT_EQ(g->height, 16);
  EXPECT_EQ(g->advance, 64);
  EXPECT_EQ(g->bits[15 * 24 + 23], 128);
  EXPECT_EQ(cacheEntries(f.get()), 2);
  EXPECT_EQ(qelFontCharWidth(f.get(), 0x81A1), 64);
  // A width query renders and keeps the glyph, so the drawing after it finds it.
  EXPECT_EQ(qelFontCharWidth(f.get(), 0x82A1), 16);
  EXPECT_EQ(cacheEntries(f.get()), 3);
  EXPECT_EQ(f->lruHead->code, 0x82A1);
}

// The same face, size and code drawn by the two drivers are two glyphs: a font whose quality
// changes draws each driver's own, and finds each again when it changes back.
TEST_F(QelFontTest, EachDriverFindsOnlyItsOwnGlyphs) {
  FontPtr f = makeFont("QelBox", 16, QEL_FONT_FACE_TEXT | QEL_FONT_BINARY);
  ASSERT_TRUE(f);
  struct Step {
    int flags, width, height, originX, entries;
  };
  const Step steps[] = {
      {QEL_FONT_BINARY, 16, 16, 0, 1},   // the text extent
      {0, 12, 12, 2, 2},                 // the outline's box
      {QEL_FONT_BINARY, 16, 16, 0, 2},   // found again
      {0, 12, 12, 2, 2},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(qelFontSetup(f.get(), 16, QEL_FONT_FACE_TEXT | s.flags, "QelBox"), 0);
    const QelGlyph* g = f->driver->getGlyph(f.get(), 0x82A0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, s.width) << s.flags;
    EXPECT_EQ(g->height, s.height) << s.flags;
    EXPECT_EQ(g->originX, s.originX) << s.flags;
    EXPECT_EQ(g->bits[0], s.flags ? 0 : 128) << s.flags;   // the extent's corner is bare
    EXPECT_EQ(cacheEntries(f.get()), s.entries) << s.flags;
  }
}

TEST_F(QelFontTest, CacheDropsTheLeastRecentlyUsedPast256KiB) {
  // At size 128 a full box is 96 x 96: 9280 counted bytes, so 28 entries fit in 0x40000.
  FontPtr f = makeFont("QelBox", 128);
  ASSERT_TRUE(f);
  const int entry = 64 + 96 * 96;
  auto code = [](int i) { return 0x829F + i; };   // hiragana, all full boxes
  for (int i = 0; i < 28; ++i) ASSERT_TRUE(f->driver->getGlyph(f.get(), code(i)));
  EXPECT_EQ(f->cachedBytes, 28 * entry);
  EXPECT_EQ(cacheEntries(f.get()), 28);
  // Using the oldest again (a draw and a width query both count) saves it from eviction.
  EXPECT_TRUE(f->driver->getGlyph(f.get(), code(0)));
  EXPECT_EQ(qelFontCharWidth(f.get(), code(1)), 128);
  EXPECT_EQ(f->lruHead->code, code(1));
  ASSERT_TRUE(f->driver->getGlyph(f.get(), code(28)));
  ASSERT_TRUE(f->driver->getGlyph(f.get(), code(29)));
  EXPECT_EQ(f->cachedBytes, 28 * entry);
  EXPECT_TRUE(cached(f.get(), code(0), 128));
  EXPECT_TRUE(cached(f.get(), code(1), 128));
  EXPECT_FALSE(cached(f.get(), code(2), 128));
  EXPECT_FALSE(cached(f.get(), code(3), 128));
  EXPECT_TRUE(cached(f.get(), code(4), 128));
  // A width query that misses does not insert.
  EXPECT_EQ(qelFontCharWidth(f.get(), code(40)), 128);
  EXPECT_FALSE(cached(f.get(), code(40), 128));
}

// A width query renders its glyph and holds it beside the cache for the drawing after it: the
// cache fills only when a glyph is drawn, the glyph drawn is the one a plain load gives, and the
// held glyphs stay within their bound and go with their face.
TEST_F(QelFontTest, WidthQueriesHoldTheirGlyphsOutsideTheCache) {
  for (int code : {0x82A0, 0x41, 0x8341, 0xB1}) {
    FontPtr measured = makeFont("QelBox", 24), plain = makeFont("QelBox", 24);
    ASSERT_TRUE(measured && plain);
    const QelGlyph* want = plain->driver->getGlyph(plain.get(), code);
    ASSERT_TRUE(want) << code;
    EXPECT_EQ(qelFontCharWidth(measured.get(), code), want->advance) << code;
    EXPECT_EQ(qelFontCharWidth(measured.get(), code), want->advance) << code;   // held, not cached
    EXPECT_EQ(cacheEntries(measured.get()), 0) << code;
    EXPECT_GT(measured->measuredBytes, 0) << code;
    const QelGlyph* got = measured->driver->getGlyph(measured.get(), code);
    ASSERT_TRUE(got) << code;
    EXPECT_EQ(cacheEntries(measured.get()), 1) << code;
    EXPECT_EQ(measured->measured, nullptr) << code;
    EXPECT_EQ(measured->measuredBytes, 0) << code;
    EXPECT_EQ(std::vector<int>({got->width, got->height, got->stride, got->originX, got->originY, got->advance}),
              std::vector<int>({want->width, want->height, want->stride, want->originX, want->originY, want->advance}))
        << code;
    EXPECT_EQ(std::memcmp(got->bits, want->bits, static_cast<size_t>(want->stride) * want->height), 0) << code;
  }

  FontPtr big = makeFont("QelBox", 128);   // 9280 counted bytes a glyph
  ASSERT_TRUE(big);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(qelFontCharWidth(big.get(), 0x829F + i), 128);
  EXPECT_LE(big->measuredBytes, kQelFontMeasuredLimit);
  EXPECT_GT(big->measuredBytes, kQelFontMeasuredLimit - (64 + 96 * 96));
  EXPECT_EQ(big->measured->code, 0x829F + 29);   // the newest stay
  EXPECT_EQ(cacheEntries(big.get()), 0);

  FontPtr unlisted = makeFont("NoSuchFaceA", 16);
  ASSERT_TRUE(unlisted);
  qelFontCharWidth(unlisted.get(), 0x82A0);
  ASSERT_NE(unlisted->measured, nullptr);
  ASSERT_EQ(qelFontSetup(unlisted.get(), 16, QEL_FONT_FACE_TEXT, "NoSuchFaceB"), 0);
  EXPECT_EQ(unlisted->measured, nullptr);   // another unlisted face shares the id -1
  EXPECT_EQ(unlisted->measuredBytes, 0);
}

TEST_F(QelFontTest, OneCodeAtTwoSizesOrFacesHasTwoEntries) {
  FontPtr f = makeFont("QelBox", 16);
  ASSERT_TRUE(f);
  f->driver->getGlyph(f.get(), 0x82A0);
  ASSERT_EQ(qelFontSetup(f.get(), 24, QEL_FONT_FACE_TEXT, "QelBox"), 0);
  f->driver->getGlyph(f.get(), 0x82A0);
  EXPECT_EQ(cacheEntries(f.get()), 2);
  ASSERT_EQ(qelFontSetup(f.get(), 16, QEL_FONT_FACE_TEXT, "QelBox"), 0);
  EXPECT_EQ(f->driver->getGlyph(f.get(), 0x82A0)->width, 12);   // the 16-pixel entry again
  EXPECT_EQ(cacheEntries(f.get()), 2);
  ASSERT_EQ(qelFontSetup(f.get(), 16, QEL_FONT_FACE_TEXT, "IPAGothic"), 0);
  f->driver->getGlyph(f.get(), 0x82A0);
  EXPECT_EQ(cacheEntries(f.get()), 3);
}

TEST_F(QelFontTest, UnlistedFacesDoNotShareGlyphs) {
  FontPtr f = makeFont("NoSuchFaceA", 16);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->faceId, -1);
  f->driver->getGlyph(f.get(), 0x82A0);
  ASSERT_EQ(cacheEntries(f.get()), 1);
  ASSERT_EQ(qelFontSetup(f.get(), 24, QEL_FONT_FACE_TEXT, "NoSuchFaceA"), 0);
  EXPECT_EQ(cacheEntries(f.get()), 1);   // the same face at another size keeps its glyphs
  ASSERT_EQ(qelFontSetup(f.get(), 16, QEL_FONT_FACE_TEXT, "NoSuchFaceB"), 0);
  EXPECT_EQ(f->faceId, -1);
  EXPECT_EQ(cacheEntries(f.get()), 0);
}

TEST_F(QelFontTest, FaceNamesAndFailedSetups) {
  // Sixteen double-byte characters are 32 bytes: the field keeps 15 of them, never half of one.
  std::string longName;
  for (int i = 0; i < 16; ++i) longName += "\x82\xA0";
  FontPtr f = makeFont(longName.c_str(), 16);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::strlen(f->faceName), 30u);
  // A UTF-16 face reaches the same face as its CP932 name.
  const char16_t utf16[] = u"QelBox";
  ASSERT_EQ(qelFontSetup(f.get(), 16, QEL_FONT_FACE_UTF16, utf16), 0);
  EXPECT_STREQ(f->faceName, "QelBox");
  EXPECT_EQ(f->faceId, qelFontFaceLookup("QelBox"));
  // Without a face kind the default face is used.
  ASSERT_EQ(qelFontSetup(f.get(), 16, 0xFF, "QelBox"), 0);
  EXPECT_STREQ(f->faceName, "ＭＳ Ｐゴシック");
  // A size that cannot be drawn leaves a font that draws and measures nothing.
  EXPECT_EQ(qelFontSetup(f.get(), 0, QEL_FONT_FACE_TEXT, "QelBox"), -1);
  Pm colour(qelPixmapCreate(4, 4, 0)), alpha(qelPixmapCreate(4, 4, 6));
  EXPECT_EQ(qelFontDrawChar(f.get(), colour.p, alpha.p, 0, 0, 0, 0x82A0), 0);
  EXPECT_EQ(qelFontCharWidth(f.get(), 0x82A0), 0);
  EXPECT_EQ(qelFontSize(f.get()), 0);
  EXPECT_EQ(qelFontCreate(0, QEL_FONT_FACE_TEXT, "QelBox"), nullptr);
  EXPECT_EQ(qelFontDrawChar(nullptr, colour.p, alpha.p, 0, 0, 0, 0x41), 0);
  EXPECT_EQ(qelFontCharWidth(nullptr, 0x41), 0);
}

}  // namespace
