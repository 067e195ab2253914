#include "platform/font/QelLetter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font/QelFont.h"
#include "tests/platform/font/FontTestSupport.h"

namespace {

struct Rect {
  int x0, y0, x1, y1;   // inclusive-exclusive
};

class QelLetterTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    letter = qelLetterCreate(qelPixmapCreate(kW, kH, 0), qelPixmapCreate(kW, kH, 6));
    ASSERT_TRUE(letter);
    ops = qelLetterOps(letter);
    ops->setFace(letter, 1, 7, "QelBox");
    ops->setQuality(letter, 2);
  }
  void TearDown() override {
    letter->ops->destroy(letter);
    FontTest::TearDown();
  }
  QelPixmap* colour() { return qelPlainOf(letter)->colour; }
  QelPixmap* alpha() { return qelPlainOf(letter)->alpha; }
  int alphaAt(int x, int y) { return alpha()->data[y * alpha()->stride + x]; }
  int inked() {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += alphaAt(x, y) != 0;
    return n;
  }
  // Every pixel: inside one of the rectangles (minus holes) the colour at full coverage, else nothing.
  void expectPixels(const std::vector<Rect>& ink, const std::vector<Rect>& holes, uint32_t rgb) {
    auto in = [](const std::vector<Rect>& rs, int x, int y) {
      for (const Rect& r : rs)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
      return false;
    };
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        bool on = in(ink, x, y) && !in(holes, x, y);
        ASSERT_EQ(alphaAt(x, y), on ? 128 : 0) << x << "," << y;
        ASSERT_EQ(colour()->ops->getPixel(colour(), x, y) & 0xFFFFFF, on ? rgb : 0u) << x << "," << y;
      }
  }

  static constexpr int kW = 64, kH = 24;
  QelObject* letter = nullptr;
  QelLetterOps* ops = nullptr;
};

TEST_F(QelLetterTest, DrawsShiftJisTextToExactPixels) {
  // あ (box), A (bar), ア (frame) at size 16 from pen x 1, cell top 3: ascent 14.
  const char* text = "\x82\xA0" "A" "\x83\x41";
  ASSERT_EQ(ops->drawText(letter, 1, 3, 16, 0x123456, text), 0);
  expectPixels({{3, 5, 15, 17}, {19, 7, 23, 17}, {27, 5, 39, 17}}, {{31, 9, 35, 13}}, 0x123456);
  EXPECT_EQ(ops->textWidth(letter, 16, text), 16 + 8 + 16);
  EXPECT_EQ(ops->charWidth(letter, 16, 0x41), 8);
}

TEST_F(QelLetterTest, MissingCharactersAndControlBytesOnlyMoveThePen) {
  // 漢 (absent: 16), space (8), a control byte (0), then A at pen 24.
  const char* text = "\x8A\xBF \x01" "A";
  EXPECT_EQ(ops->textWidth(letter, 16, text), 32);
  ASSERT_EQ(ops->drawText(letter, 0, 0, 16, 0xFFFFFF, text), 0);
  expectPixels({{26, 4, 30, 14}}, {}, 0xFFFFFF);
}

TEST_F(QelLetterTest, OneLeadByteRuleAndCharModeTwo) {
  // 0xFB 0x41 is one extension character (absent from the face): nothing is drawn for the 'A'.
  ASSERT_EQ(ops->drawText(letter, 0, 0, 16, 0xFFFFFF, "\xFB\x41"), 0);
  EXPECT_EQ(inked(), 0);
  // ｱ then A are two half-width bars; in mode 2 the pair is one (unmapped) double-byte code.
  ASSERT_EQ(ops->drawText(letter, 0, 0, 16, 0xFFFFFF, "\xB1" "A"), 0);
  EXPECT_EQ(inked(), 2 * 4 * 10);
  ops->clear(letter);
  ops->setCharMode(letter, 2);
  ASSERT_EQ(ops->drawText(letter, 0, 0, 16, 0xFFFFFF, "\xB1" "A"), 0);
  EXPECT_EQ(inked(), 0);
  EXPECT_EQ(ops->textWidth(letter, 16, "\xB1" "A" "\x82"), 16 + 16);
}

TEST_F(QelLetterTest, QualityZeroDrawsTwoLevelGlyphs) {
  ops->setQuality(letter, 0);
  QelLetter* l = qelLetterOf(letter);
  EXPECT_EQ(l->fontFlags, 0x101);
  ASSERT_EQ(ops->drawText(letter, 0, 0, 16, 0x00FF00, "\x82\xA0" "A"), 0);
  EXPECT_EQ(l->font->driverChoice, QEL_FONT_DRIVER_BINARY);
  expectPixels({{2, 2, 14, 14}, {18, 4, 22, 14}}, {}, 0x00FF00);
  // The quality bits: 0 -> 0x100, 1 -> 0x300, 2 -> 0x200, others none; a set font is rebuilt.
  const int bits[][2] = {{1, 0x301}, {2, 0x201}, {7, 0x001}, {-1, 0x001}, {0, 0x101}};
  for (auto& b : bits) {
    ops->setQuality(letter, b[0]);
    EXPECT_EQ(l->fontFlags, b[1]) << b[0];
    EXPECT_EQ(l->font->driverChoice, (b[1] & 0x100) ? QEL_FONT_DRIVER_BINARY : QEL_FONT_DRIVER_OUTLINE);
  }
}

// A line drawn again from the glyph cache (after a width query, or after drawing it once) sets
// exactly the pixels of its first drawing, at either quality.
TEST_F(QelLetterTest, CachedGlyphsDrawTheSamePixelsAsFreshOnes) {
  const char* text = "\x82\xA0" "A" "\x83\x41" "\xB1";
  auto snapshot = [&] {
    std::vector<uint32_t> px;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) px.push_back((colour()->ops->getPixel(colour(), x, y) << 8) | alphaAt(x, y));
    return px;
  };
  struct Case {
    int quality;
    bool widthFirst;
  };
  for (const Case c : {Case{0, false}, Case{0, true}, Case{2, false}, Case{2, true}}) {
    QelObject* fresh = qelLetterCreate(qelPixmapCreate(kW, kH, 0), qelPixmapCreate(kW, kH, 6));
    ASSERT_TRUE(fresh);
    qelLetterOps(fresh)->setFace(fresh, 1, 7, "QelBox");
    qelLetterOps(fresh)->setQuality(fresh, c.quality);
    ASSERT_EQ(qelLetterOps(fresh)->drawText(fresh, 1, 3, 16, 0x123456, text), 0);
    std::swap(letter, fresh);   // read the fresh drawing through the fixture's accessors
    const std::vector<uint32_t> want = snapshot();
    std::swap(letter, fresh);
    fresh->ops->destroy(fresh);

    ops->setQuality(letter, c.quality);
    ops->clear(letter);
    if (c.widthFirst) EXPECT_EQ(ops->textWidth(letter, 16, text), 16 + 8 + 16 + 8);
    else ASSERT_EQ(ops->drawText(letter, 1, 3, 16, 0x123456, text), 0);
    ops->clear(letter);
    ASSERT_EQ(ops->drawText(letter, 1, 3, 16, 0x123456, text), 0);
    EXPECT_EQ(snapshot(), want) << "quality " << c.quality << (c.widthFirst ? ", width first" : "");
    EXPECT_GT(inked(), 0);
  }
}

TEST_F(QelLetterTest, FontIsMadeOnFirstUseAndFollowsTheSize) {
  QelLetter* l = qelLetterOf(letter);
  EXPECT_EQ(l->font, nullptr);   // setFace and setQuality before any size build nothing
  EXPECT_EQ(l->size, -1);
  EXPECT_EQ(ops->charWidth(letter, 24, 0x82A0), 24);
  QelFont* font = l->font;
  ASSERT_TRUE(font);
  EXPECT_EQ(ops->charWidth(letter, 16, 0x82A0), 16);
  EXPECT_EQ(l->font, font);   // set up again, not replaced
  EXPECT_EQ(l->size, 16);
  // setFace rebuilds at the current size; a UTF-16 face copied without its terminator still ends.
  const char16_t face[] = u"QelBox";
  ops->setFace(letter, 2, 12, face);
  EXPECT_EQ(l->fontFlags & 0xFF, 2);
  EXPECT_STREQ(font->faceName, "QelBox");
  EXPECT_EQ(qelFontFaceIdOf(font), qelFontFaceLookup("QelBox"));
  // An odd length ends inside the last unit ('x', whose high byte is 0): read within the copy.
  ops->setFace(letter, 2, 11, face);
  EXPECT_STREQ(font->faceName, "QelBox");
  // A size no font can have: nothing is drawn or measured; a later good size recovers.
  EXPECT_EQ(ops->drawText(letter, 0, 0, 0, 0xFFFFFF, "\x82\xA0"), -1);
  EXPECT_EQ(ops->textWidth(letter, 0, "\x82\xA0"), 0);
  EXPECT_EQ(inked(), 0);
  EXPECT_EQ(ops->drawText(letter, 0, 0, 16, 0xFFFFFF, "\x82\xA0"), 0);
  EXPECT_EQ(inked(), 144);
}

TEST_F(QelLetterTest, ClearAndClearRectEmptyBothPlanes) {
  ASSERT_EQ(ops->drawText(letter, 0, 0, 16, 0xFFFFFF, "\x82\xA0\x82\xA0"), 0);
  ops->clearRect(letter, 0, 0, 16, kH);
  expectPixels({{18, 2, 30, 14}}, {}, 0xFFFFFF);
  ops->clear(letter);
  expectPixels({}, {}, 0);
}

// A text's new glyphs rendered side by side on the glyph pool's threads draw exactly the pixels
// of glyphs rendered one by one on the drawing thread, measure the same widths and leave the
// glyph cache in the same order, at either quality, at sizes with and without hinting's rounding.
TEST_F(QelLetterTest, GlyphsRenderedSideBySideDrawTheSamePixels) {
  struct PoolDefault {
    ~PoolDefault() { qelGlyphPoolSetWorkers(-1); }
  } restore;
  // Lines of kana and kanji as in prose, a character repeated within a line, ASCII and a space.
  std::vector<std::string> lines;
  int kanji = 0x889F;
  for (int l = 0; l < 6; ++l) {
    std::string line = "A ";
    for (int i = 0; i < 16; ++i) {
      const int code = i % 3 == 0 ? kanji++ : 0x829F + (l * 16 + i) * 7 % 83;
      line += {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    }
    lines.push_back(line + "\x82\xA0\x82\xA0");
  }
  struct Drawn {
    std::vector<uint8_t> colour, alpha;
    std::vector<int> widths, cacheCodes;
    long batched;
  };
  auto draw = [&](int workers, int quality, int size, bool widthFirst) {
    qelGlyphPoolSetWorkers(workers);
    const long batchedBefore = qelGlyphPoolBatchedGlyphs();
    QelObject* o = qelLetterCreate(qelPixmapCreate(420, 220, 0), qelPixmapCreate(420, 220, 6));
    QelLetterOps* lo = qelLetterOps(o);
    lo->setFace(o, 1, sizeof "ＭＳ Ｐゴシック", "ＭＳ Ｐゴシック");
    lo->setQuality(o, quality);
    Drawn d;
    int y = 0;
    for (const std::string& line : lines) {
      if (widthFirst) d.widths.push_back(lo->textWidth(o, size, line.c_str()));
      EXPECT_EQ(lo->drawText(o, 2, y, size, 0xC0FFEE, line.c_str()), 0);
      y += size + 4;
    }
    const QelPlain* p = qelPlainOf(o);
    d.colour.assign(p->colour->data, p->colour->data + static_cast<size_t>(p->colour->stride) * p->colour->height);
    d.alpha.assign(p->alpha->data, p->alpha->data + static_cast<size_t>(p->alpha->stride) * p->alpha->height);
    for (QelFontCacheEntry* e = qelLetterOf(o)->font->lruHead; e; e = e->lruNext) d.cacheCodes.push_back(e->code);
    d.batched = qelGlyphPoolBatchedGlyphs() - batchedBefore;
    o->ops->destroy(o);
    return d;
  };
  struct Case {
    int quality, size;
    bool widthFirst;
  };
  for (const Case c : {Case{0, 24, true}, Case{0, 16, false}, Case{2, 24, true}, Case{2, 25, false}}) {
    const Drawn one = draw(0, c.quality, c.size, c.widthFirst);
    const Drawn side = draw(3, c.quality, c.size, c.widthFirst);
    const std::string what = "quality " + std::to_string(c.quality) + ", size " + std::to_string(c.size);
    EXPECT_EQ(one.batched, 0) << what;
    EXPECT_GT(side.batched, 60) << what;   // the glyphs came from batches
    EXPECT_GT(std::count_if(one.alpha.begin(), one.alpha.end(), [](uint8_t v) { return v != 0; }), 1000) << what;
    EXPECT_TRUE(side.colour == one.colour) << what;
    EXPECT_TRUE(side.alpha == one.alpha) << what;
    EXPECT_EQ(side.widths, one.widths) << what;
    EXPECT_EQ(side.cacheCodes, one.cacheCodes) << what;
  }
}

TEST_F(QelLetterTest, TypeAndCheckedCast) {
  EXPECT_STREQ(letter->type->name, "Letter");
  EXPECT_EQ(letter->ops->isA(letter, &gQelObjectTypePlain), 1);
  EXPECT_EQ(qelLetterOf(letter), reinterpret_cast<QelLetter*>(letter));
  QelObject* plain = qelPlainCreate(4, 4, 0, 6);
  EXPECT_EQ(qelLetterOf(plain), nullptr);
  plain->ops->destroy(plain);
  EXPECT_EQ(qelLetterOf(nullptr), nullptr);
  EXPECT_EQ(qelLetterCreate(nullptr, qelPixmapCreate(4, 4, 6)), nullptr);
}

}  // namespace
