// The face list, the system face names and FreeType glyphs of the installed IPA faces.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/app/QelModule.h"
#include "platform/font/QelFont.h"
#include "tests/platform/font/FontTestSupport.h"

namespace {

using QelFontFacesTest = FontTest;

TEST_F(QelFontFacesTest, FaceListGivesStableIdsAndListsTheSystemNames) {
  int gothic = qelFontFaceLookup("ＭＳ ゴシック"), mincho = qelFontFaceLookup("ＭＳ 明朝");
  int pgothic = qelFontFaceLookup("ＭＳ Ｐゴシック"), pmincho = qelFontFaceLookup("ＭＳ Ｐ明朝");
  int box = qelFontFaceLookup("QelBox"), ipa = qelFontFaceLookup("IPAGothic");
  std::set<int> ids = {gothic, mincho, pgothic, pmincho, box, ipa};
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_EQ(*ids.begin() >= 0, true);
  // Looking a name up moves it to the front but keeps its id.
  EXPECT_EQ(qelFontFaceLookup("ＭＳ ゴシック"), gothic);
  EXPECT_EQ(qelFontFaceLookup("QelBox"), box);
  EXPECT_EQ(qelFontFaceLookup("NoSuchFace"), -1);
  EXPECT_EQ(qelFontFaceLookup(nullptr), -1);
  // Added by file last, after every installed family and system name.
  EXPECT_GT(box, gothic);
  EXPECT_GT(box, ipa);
  // A restart builds the same list.
  qelFontModuleStop();
  qelFontModuleStart();
  EXPECT_EQ(qelFontFaceLookup("ＭＳ 明朝"), mincho);
  EXPECT_EQ(qelFontFaceLookup("QelBox"), box);
}

TEST_F(QelFontFacesTest, TheFontModuleHookBuildsAndFreesTheFaceList) {
  qelFontModuleStop();
  EXPECT_EQ(qelFontFaceLookup("QelBox"), -1);
  EXPECT_EQ(qelFontModule.start(), 0);
  EXPECT_GE(qelFontFaceLookup("QelBox"), 0);
  EXPECT_EQ(gQelFontGrey[32], 65);
  // A font made before the stop keeps working after it.
  FontPtr f = makeFont("QelBox", 16);
  qelFontModule.stop();
  EXPECT_EQ(qelFontFaceLookup("QelBox"), -1);
  EXPECT_EQ(qelFontCharWidth(f.get(), 0x82A0), 16);
  ASSERT_TRUE(f->driver->getGlyph(f.get(), 0x8341));
  f.reset();
  qelFontModuleStart();
}

TEST_F(QelFontFacesTest, SystemFaceNamesOpenTheIpaFaces) {
  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"ＭＳ ゴシック", "IPAGothic"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},
      {"ＭＳ 明朝", "IPAMincho"},
      {"IPAMincho", "IPAMincho"},
  };
  for (const Case& c : cases) {
    FontPtr f = makeFont(c.face, 24);
    ASSERT_TRUE(f) << c.family;
    EXPECT_STREQ(f->face->ft->family_name, c.family);
    EXPECT_GE(f->faceId, 0);
  }
  // The default face of a font that names none.
  FontPtr d(qelFontCreate(24, 0xFF, nullptr));
  ASSERT_TRUE(d);
  EXPECT_STREQ(d->face->ft->family_name, "IPAPGothic");
  // Fonts on one face share the FreeType face.
  FontPtr a = makeFont("ＭＳ ゴシック", 16), b = makeFont("ＭＳ ゴシック", 32);
  EXPECT_EQ(a->face, b->face);
}

TEST_F(QelFontFacesTest, AnUnknownFaceIsSubstitutedAndUnlisted) {
  FontPtr f = makeFont("NoSuchFace", 24);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->faceId, -1);
  EXPECT_STREQ(f->faceName, "NoSuchFace");
  EXPECT_TRUE(f->driver->getGlyph(f.get(), 0x41));
}

TEST_F(QelFontFacesTest, IpaGothicGlyphProperties) {
  FontPtr f = makeFont("ＭＳ ゴシック", 24);
  ASSERT_TRUE(f);
  for (int code : {0x82A0, 0x8ABF, 0x88A4, 0x41, 0x67}) {
    const QelGlyph* g = f->driver->getGlyph(f.get(), code);
    ASSERT_TRUE(g) << code;
    EXPECT_EQ(g->advance, code > 0xFF ? 24 : 12) << code;   // a fixed-pitch face: full and half width
    EXPECT_EQ(g->stride % 4, 0);
    EXPECT_GE(g->stride, g->width);
    EXPECT_GT(g->width, 0);
    EXPECT_LE(g->width, g->advance + 2);
    EXPECT_GE(g->originX, -2);
    // The glyph lies in the cell: below its top, and ending above ascent + descent.
    EXPECT_GE(g->originY, 0);
    EXPECT_LE(g->originY + g->height, f->ascent + f->descent + 1);
    int top = 0, partial = 0;
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x) {
        int v = g->bits[y * g->stride + x];
        ASSERT_LE(v, 128);
        top += v == 128;
        partial += v > 0 && v < 128;
      }
    EXPECT_GT(top, 0) << code;
    EXPECT_GT(partial, 0) << code;   // anti-aliased edges
  }
  // 'g' reaches below the baseline, 'A' does not.
  const QelGlyph* g = f->driver->getGlyph(f.get(), 0x67);
  EXPECT_GT(g->originY + g->height, f->ascent);
  const QelGlyph* a = f->driver->getGlyph(f.get(), 0x41);
  EXPECT_LE(a->originY + a->height, f->ascent);
  EXPECT_EQ(qelFontCharWidth(f.get(), 0x20), 12);   // a space: no glyph, half width
  EXPECT_EQ(f->driver->getGlyph(f.get(), 0x20), nullptr);
}

TEST_F(QelFontFacesTest, ProportionalAndTwoLevelIpaGlyphs) {
  FontPtr p = makeFont("ＭＳ Ｐゴシック", 24);
  ASSERT_TRUE(p);
  EXPECT_LT(qelFontCharWidth(p.get(), 'i'), qelFontCharWidth(p.get(), 'W'));
  FontPtr m = makeFont("ＭＳ 明朝", 24, QEL_FONT_FACE_TEXT | QEL_FONT_BINARY);
  ASSERT_TRUE(m);
  const QelGlyph* g = m->driver->getGlyph(m.get(), 0x88A4);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 24);
  EXPECT_EQ(g->height, m->ascent + m->descent);
  int ink = 0;
  for (int y = 0; y < g->height; ++y)
    for (int x = 0; x < g->width; ++x) {
      int v = g->bits[y * g->stride + x];
      ASSERT_TRUE(v == 0 || v == 128);
      ink += v == 128;
    }
  EXPECT_GT(ink, 20);
}

TEST_F(QelFontFacesTest, CodeToUnicode) {
  const unsigned cases[][2] = {{0x5C, 0x5C},     {0x7E, 0x7E},     {0x82A0, 0x3042}, {0x8140, 0x3000},
                               {0xA1, 0xFF61},   {0xFBFC, 0x9AD9}, {0x8100, 0},      {0xFD, 0},
                               {0xB141, 0},      {0x10000, 0},     {0x41, 0x41}};
  for (auto& c : cases) EXPECT_EQ(qelFontUnicodeOf(static_cast<int>(c[0])), c[1]) << std::hex << c[0];
}

}  // namespace
