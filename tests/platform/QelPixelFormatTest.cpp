/*
 * Exercises the pixel-format helpers: format index lookup, colour conversion, clipping of one axis
 * shared by several coordinates, and the per-channel average.
 */
#include "platform/pixmap/QelPixelFormat.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/pixmap/QelPixmap.h"

TEST(QelPixelFormatTest, IndexPerFormatAndRole) {
  // With 1 as the second argument formats 0 to 5 map to their own number and format 6 to -1; with
  // 0, format 5 also maps to -1.
  int expectSrc[7] = {0, 1, 2, 3, 4, 5, -1}, expectDst[7] = {0, 1, 2, 3, 4, -1, -1};
  for (int f = 0; f < 7; ++f) {
    QelPixmap* p = qelPixmapCreate(1, 1, f);
    EXPECT_EQ(qelPixelFormatOf(p, 1), expectSrc[f]) << f;
    EXPECT_EQ(qelPixelFormatOf(p, 0), expectDst[f]) << f;
    qelPixmapDestroy(p);
  }
  EXPECT_EQ(qelPixelFormatOf(nullptr, 1), -1);
  EXPECT_EQ(qelPixelFormatConvertColour(0xFFFFFF, 3), 0xFFFFu);
  EXPECT_EQ(qelPixelFormatConvertColour(0xFFFFFF, 4), 0x7FFFu);
  EXPECT_EQ(qelPixelFormatConvertColour(0x123456, 0), 0x123456u);
}

TEST(QelPixelFormatTest, ClipAxisShiftsInOrderThenClips) {
  int sx = -5, x = 10, size = 20;
  int* p[2] = {&sx, &x};
  int e[2] = {100, 100};
  // -5 lies 5 before the edge, so both coordinates advance by 5 and size falls from 20 to 15.
  ASSERT_TRUE(qelClipAxis(p, e, 2, &size));
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(x, 15);
  EXPECT_EQ(size, 15);
  int a = 0, b = 95, s2 = 10;
  int* q[2] = {&a, &b};
  ASSERT_TRUE(qelClipAxis(q, e, 2, &s2));
  EXPECT_EQ(s2, 5);
  int c = 0, d = 100, s3 = 1;
  int* r[2] = {&c, &d};
  EXPECT_FALSE(qelClipAxis(r, e, 2, &s3));
  // Near the int limits nothing overflows (UBSan would stop here) and nothing is drawn.
  struct Extreme {
    int source, target, size;
  };
  for (Extreme x : {Extreme{INT_MIN, 10, 5}, Extreme{-10, INT_MAX, 20}, Extreme{INT_MIN, INT_MAX, INT_MAX},
                    Extreme{0, INT_MAX - 1, INT_MAX}, Extreme{-1, 0, INT_MIN}}) {
    int* t[2] = {&x.source, &x.target};
    EXPECT_FALSE(qelClipAxis(t, e, 2, &x.size)) << x.source << " " << x.target;
  }
  // 0xFF and 0x01 average to 0x80 with nothing carried into the zero channel between them.
  EXPECT_EQ(qelPixelAverage(0xFF00FF, 0x010001, 0x7F7F7F), 0x800080u);
}
