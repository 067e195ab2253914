#include "presentation/transition/VNShapeTransitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "platform/headless/QelHeadlessScreen.h"
#include "platform/util/QelRandom.h"
#include "tests/presentation/GoldenImage.h"
#include "tests/presentation/transition/TransitionFixture.h"

namespace {

// The order of the squares in a dither cell, as (column, row).
const int kOrder[16][2] = {{3, 0}, {1, 2}, {3, 2}, {1, 0}, {2, 1}, {0, 3}, {2, 3}, {0, 1},
                           {2, 0}, {0, 2}, {2, 2}, {0, 0}, {3, 1}, {1, 3}, {3, 3}, {1, 1}};
int rankOfSquare(int column, int row) {
  for (int o = 0; o < 16; ++o) {
    if (kOrder[o][0] == column && kOrder[o][1] == row) return o;
  }
  return -1;
}

class ShapeTransitionTest : public TransitionFixture {
 protected:
  // A screen whose size is a multiple of none of the cell sizes, so every family clips.
  void openSmall(int width, int height, bool swap = true) {
    writeSystemDb("insert into VariableTable values ('width', " + std::to_string(width) +
                  "); insert into VariableTable values ('height', " + std::to_string(height) + ");");
    openOldThenNew(swap);
    ASSERT_EQ(W, width);
    ASSERT_EQ(H, height);
  }
  // Frames that bring the clock to step k of a transition of 100 ms a step.
  void toStep(int k) {
    step(k * 100 - clock_);
    clock_ = k * 100;
    if (k < display_->transition().stepCount()) ASSERT_EQ(display_->transition().lastDrawnStep(), k);
  }
  void beginAt100(int type, std::vector<int> params) {
    std::vector<int> copy = params;
    const int steps = vnTransitionSetup(type, copy, W, H).stepCount;
    begin(type, steps * 100, std::move(params));
    clock_ = 0;
  }
  // The first pixel whose presented colour is not the expected one, as "x,y".
  std::string firstMismatch(const std::function<uint32_t(int, int)>& expected) const {
    QelPixmap* front = qelHeadlessFront(screen());
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const uint32_t want = expected(x, y), got = front->ops->getPixel(front, x, y) & 0xFFFFFF;
        if (want != got) {
          char text[96];
          std::snprintf(text, sizeof text, "%d,%d is %06x, expected %06x", x, y, got, want);
          return text;
        }
      }
    }
    return "";
  }
  int clock_ = 0;
};

TEST(ShapeMaskTest, TheBuildersClearTheMaskAndSetTheirShapeTo128) {
  std::vector<uint8_t> bytes(kShapeMaskStride * kShapeMaskSize, 0x55);
  QelPixmap* mask = qelPixmapWrap(kShapeMaskSize, kShapeMaskSize, QEL_FORMAT_8, bytes.data(), kShapeMaskStride, 1);
  auto covered = [&]() {
    std::set<std::pair<int, int>> on;
    for (int y = 0; y < kShapeMaskSize; ++y) {
      for (int x = 0; x < kShapeMaskSize; ++x) {
        const uint8_t v = bytes[y * kShapeMaskStride + x];
        EXPECT_TRUE(v == 0 || v == 128) << x << "," << y;
        if (v) on.insert({x, y});
      }
    }
    return on;
  };
  // Two cells of 8 across, one down: the 2 x 2 square at (6, 6) of each.
  vnBuildTileMask(mask, 2, 2, 1, 8);
  EXPECT_EQ(covered(), (std::set<std::pair<int, int>>{{6, 6}, {7, 6}, {6, 7}, {7, 7}, {14, 6}, {15, 6}, {14, 7}, {15, 7}}));
  // Radius 2 around (3, 3), clipped to |dx|, |dy| <= 3: 13 pixels, (1, 3) in, (1, 2) out.
  vnBuildCircleMask(mask, 3, 2);
  auto disc = covered();
  EXPECT_EQ(disc.size(), 13u);
  EXPECT_TRUE(disc.count({1, 3}));
  EXPECT_FALSE(disc.count({1, 2}));
  // A radius past the corner fills the clipped square only.
  vnBuildCircleMask(mask, 2, 10);
  EXPECT_EQ(covered().size(), 25u);
  vnBuildDiamondMask(mask, 2, 1);
  EXPECT_EQ(covered(), (std::set<std::pair<int, int>>{{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}));
  vnBuildDiamondMask(mask, 3, 4);
  auto diamond = covered();
  EXPECT_EQ(diamond.size(), 37u);  // 49 minus the 12 corner pixels with |dx| + |dy| > 4
  EXPECT_FALSE(diamond.count({1, 0}));
  EXPECT_TRUE(diamond.count({2, 0}));
  qelPixmapDestroy(mask);
}

TEST(ShapeMaskTest, TheDitherOrderAndTheTurningSpiralAreAsListed) {
  for (int o = 0; o < 16; ++o) {
    EXPECT_EQ(kTileOrder[o].column, kOrder[o][0]) << o;
    EXPECT_EQ(kTileOrder[o].row, kOrder[o][1]) << o;
  }
  // The step at which each cell turns, grid rows from the top.
  auto steps = [](int g) {
    std::vector<int> at(static_cast<size_t>(g) * g, -1);
    const std::vector<int> order = vnTurnSquareOrder(g);
    for (size_t s = 0; s < order.size(); ++s) at[order[s]] = static_cast<int>(s);
    return at;
  };
  EXPECT_EQ(steps(4), (std::vector<int>{0, 1, 2, 3, 11, 12, 13, 4, 10, 15, 14, 5, 9, 8, 7, 6}));
  EXPECT_EQ(steps(2), (std::vector<int>{0, 1, 3, 2}));
  EXPECT_EQ(steps(3), (std::vector<int>{0, 1, 2, 7, 8, 3, 6, 5, 4}));
  EXPECT_EQ(steps(5), (std::vector<int>{0, 1, 2, 3, 4, 15, 16, 17, 18, 5, 14, 23, 24, 19, 6, 13, 22, 21, 20, 7, 12, 11,
                                        10, 9, 8}));
}

// The picture of every family at chosen steps, pixel by pixel over a 250 x 190 screen, against
// the picture each family is defined to show after step n. The steps are reached one at a time
// and in jumps, so both a single step and several at once are drawn.
TEST_F(ShapeTransitionTest, EveryShapeFamilyPresentsItsPictureAfterEachChosenStep) {
  const int kW = 250, kH = 190;
  using Rule = std::function<bool(int x, int y, int n)>;
  struct Case {
    const char* name;
    int type;
    std::vector<int> params;
    int steps;
    Rule isNew;
  };
  // Shapes per cell, clipped to |dx|, |dy| <= c >> 1 around the cell's centre; a pixel on the
  // shared edge line of two cells (even c) is new when either cell's shape holds it.
  auto perCell = [](int c, auto shape) {  // shape(dx, dy, column, row)
    return [c, shape](int x, int y) {
      const int h = c >> 1;
      for (int column : {x / c, x / c - 1}) {
        for (int row : {y / c, y / c - 1}) {
          if (column < 0 || row < 0) continue;
          const int dx = x - (column * c + h), dy = y - (row * c + h);
          if (std::abs(dx) <= h && std::abs(dy) <= h && shape(dx, dy, column, row)) return true;
        }
      }
      return false;
    };
  };
  auto lineFromStart = [](int index, int count, bool fromEnd) { return fromEnd ? count - 1 - index : index; };
  auto tileFade = [](int a) {
    return [a](int x, int y, int n) { return rankOfSquare((x % (4 * a)) / a, (y % (4 * a)) / a) < n; };
  };
  auto tileWipe = [&](int a, bool vertical, bool fromEnd) {
    return [=](int x, int y, int n) {
      const int cell = 4 * a, lines = ((vertical ? kH : kW) + cell - 1) / cell;
      const int r = lineFromStart((vertical ? y : x) / cell, lines, fromEnd);
      return rankOfSquare((x % cell) / a, (y % cell) / a) <= n - 1 - r;
    };
  };
  auto circleFade = [&](int c) {
    return [=](int x, int y, int n) {
      return perCell(c, [n](int dx, int dy, int, int) { return dx * dx + dy * dy <= (n - 1) * (n - 1); })(x, y);
    };
  };
  auto circleWipe = [&](int c, bool vertical, bool fromEnd) {
    return [=](int x, int y, int n) {
      const int f = (c + 1) / 2, widest = static_cast<int>(std::sqrt(2.0 * f * f) + 1.0);
      const int lines = ((vertical ? kH : kW) + c - 1) / c;
      return perCell(c, [=](int dx, int dy, int column, int row) {
        const int rad = n - lineFromStart(vertical ? row : column, lines, fromEnd);
        return rad >= 0 && (rad > widest || dx * dx + dy * dy <= rad * rad);
      })(x, y);
    };
  };
  auto diaFade = [&](int c) {
    return [=](int x, int y, int n) {
      return perCell(c, [n](int dx, int dy, int, int) { return std::abs(dx) + std::abs(dy) <= n - 1; })(x, y);
    };
  };
  auto diaWipe = [&](int c, bool vertical, bool fromEnd) {
    return [=](int x, int y, int n) {
      const int lines = ((vertical ? kH : kW) + c - 1) / c;
      return perCell(c, [=](int dx, int dy, int column, int row) {
        const int rad = n - 1 - lineFromStart(vertical ? row : column, lines, fromEnd);
        return rad >= 0 && (rad >= c || std::abs(dx) + std::abs(dy) <= rad);
      })(x, y);
    };
  };
  auto squareFade = [](int c) {
    return [c](int x, int y, int n) {
      const int h = c >> 1;
      for (int j = 0; j * c < kH; ++j) {
        if (std::abs(y - (j * c + h)) < n) return true;
      }
      for (int i = 0; i * c < kW; ++i) {
        if (std::abs(x - (i * c + h)) < n) return true;
      }
      return false;
    };
  };
  // After step n a cell at stagger k shows the new image where its Chebyshev distance from the
  // centre is at least half − (n − 1 − k).
  auto staggeredSquares = [&](int c, auto stagger) {  // stagger(column, row)
    return [=](int x, int y, int n) {
      return perCell(c, [=](int dx, int dy, int column, int row) {
        const int k = stagger(column, row);
        return k <= n - 1 && std::max(std::abs(dx), std::abs(dy)) >= (c >> 1) - (n - 1 - k);
      })(x, y);
    };
  };
  auto squareWipe = [&](int c, bool vertical, bool fromEnd) {
    const int lines = ((vertical ? kH : kW) + c - 1) / c;
    return staggeredSquares(c, [=](int column, int row) { return lineFromStart(vertical ? row : column, lines, fromEnd); });
  };
  auto slant = [&](int c, bool fromRight, bool fromBottom) {
    const int across = (kW + c - 1) / c, down = (kH + c - 1) / c;
    return staggeredSquares(c, [=](int column, int row) {
      return lineFromStart(column, across, fromRight) + lineFromStart(row, down, fromBottom);
    });
  };
  auto insideCircle = [](int x, int y, long long R) {
    const int cx = kW / 2, cy = kH / 2;
    const long long i = x >= cx ? x - cx : cx - 1 - x;
    if (i >= kW / 2 || i >= R) return false;
    const long long h = std::min<long long>(cy, static_cast<long long>(std::sqrt(double(R * R - i * i))));
    return y >= cy - h && y < cy + h;
  };
  auto insideBox = [](int x, int y, long long m, bool proportional) {
    long long hx = m, hy = m;
    if (proportional) hx = m * kW / kH;  // the screen is wider than high
    hx = std::min<long long>(hx, kW / 2);
    hy = std::min<long long>(hy, kH / 2);
    return x >= kW / 2 - hx && x < kW / 2 + hx && y >= kH / 2 - hy && y < kH / 2 + hy;
  };
  auto turning = [](int g) {
    return [g, order = vnTurnSquareOrder(g)](int x, int y, int n) {
      int i = 0, j = 0;
      while ((i + 1) * kW / g <= x) ++i;
      while ((j + 1) * kH / g <= y) ++j;
      return std::find(order.begin(), order.end(), j * g + i) - order.begin() < n;
    };
  };
  const int cx = kW / 2, cy = kH / 2;
  const Case cases[] = {
      {"fade tile", EFFECT_FADE_TILE, {}, 16, tileFade(1)},
      {"fade tile 2", EFFECT_FADE_TILE, {2}, 16, tileFade(2)},
      {"tile top to bottom", EFFECT_WIPE_TILE_TTOB, {2}, 24 + 15, tileWipe(2, true, false)},
      {"tile bottom to top", EFFECT_WIPE_TILE_BTOT, {}, 48 + 15, tileWipe(1, true, true)},
      {"tile left to right", EFFECT_WIPE_TILE_LTOR, {3}, 21 + 15, tileWipe(3, false, false)},
      {"tile right to left", EFFECT_WIPE_TILE_RTOL, {1}, 63 + 15, tileWipe(1, false, true)},
      {"fade circle", EFFECT_FADE_CIRCLE, {}, 23, circleFade(31)},
      {"fade circle even", EFFECT_FADE_CIRCLE, {20}, 15, circleFade(20)},
      {"circle top to bottom even", EFFECT_WIPE_CIRCLE_TTOB, {20}, 14 + 10, circleWipe(20, true, false)},
      {"circle bottom to top", EFFECT_WIPE_CIRCLE_BTOT, {}, 22 + 7, circleWipe(31, true, true)},
      {"circle left to right", EFFECT_WIPE_CIRCLE_LTOR, {31}, 22 + 9, circleWipe(31, false, false)},
      {"circle right to left", EFFECT_WIPE_CIRCLE_RTOL, {9}, 7 + 28, circleWipe(9, false, true)},
      {"fade diamond", EFFECT_FADE_DIA, {}, 31, diaFade(31)},
      {"fade diamond even", EFFECT_FADE_DIA, {20}, 21, diaFade(20)},
      {"diamond top to bottom even", EFFECT_WIPE_DIA_TTOB, {20}, 10 + 20, diaWipe(20, true, false)},
      {"diamond bottom to top", EFFECT_WIPE_DIA_BTOT, {}, 7 + 30, diaWipe(31, true, true)},
      {"diamond left to right", EFFECT_WIPE_DIA_LTOR, {11}, 23 + 10, diaWipe(11, false, false)},
      {"diamond right to left", EFFECT_WIPE_DIA_RTOL, {}, 9 + 30, diaWipe(31, false, true)},
      {"fade square", EFFECT_FADE_SQUARE, {}, 16, squareFade(31)},
      {"fade square even", EFFECT_FADE_SQUARE, {20}, 11, squareFade(20)},
      {"square top to bottom", EFFECT_WIPE_SQUARE_TTOB, {}, 7 + 16, squareWipe(31, true, false)},
      {"square bottom to top even", EFFECT_WIPE_SQUARE_BTOT, {20}, 10 + 11, squareWipe(20, true, true)},
      {"square left to right", EFFECT_WIPE_SQUARE_LTOR, {}, 9 + 16, squareWipe(31, false, false)},
      {"square right to left", EFFECT_WIPE_SQUARE_RTOL, {15}, 17 + 8, squareWipe(15, false, true)},
      {"slant from left top", EFFECT_SLANT_SQUARE_LT, {}, 7 + 9 + 16, slant(31, false, false)},
      {"slant from right top even", EFFECT_SLANT_SQUARE_RT, {20}, 10 + 12 + 11, slant(20, true, false)},
      {"slant from right bottom", EFFECT_SLANT_SQUARE_RB, {}, 32, slant(31, true, true)},
      {"slant from left bottom", EFFECT_SLANT_SQUARE_LB, {}, 32, slant(31, false, true)},
      {"lines top and bottom", EFFECT_WIPE_LINE_TB, {}, 95,
       [](int, int y, int n) { return (y % 2 == 0 && y / 2 < n) || ((kH - 1 - y) % 2 == 0 && (kH - 1 - y) / 2 < n); }},
      {"lines left and right", EFFECT_WIPE_LINE_LR, {}, 125,
       [](int x, int, int n) { return (x % 2 == 0 && x / 2 < n) || ((kW - 1 - x) % 2 == 0 && (kW - 1 - x) / 2 < n); }},
      {"circle enlarge", EFFECT_CIRCLE_ENLARGE, {}, 157, [&](int x, int y, int n) { return insideCircle(x, y, n); }},
      {"circle shrink", EFFECT_CIRCLE_SHRINK, {}, 157, [&](int x, int y, int n) { return !insideCircle(x, y, 157 - n); }},
      {"square enlarge", EFFECT_SQUARE_ENLARGE, {}, 125, [&](int x, int y, int n) { return insideBox(x, y, n, false); }},
      {"square shrink", EFFECT_SQUARE_SHRINK, {}, 125,
       [&](int x, int y, int n) { return !insideBox(x, y, 125 - n, false); }},
      {"proportional enlarge", EFFECT_SQUARE_ENLARGEA, {}, 95,
       [&](int x, int y, int n) { return insideBox(x, y, n, true); }},
      {"proportional shrink", EFFECT_SQUARE_SHRINKA, {}, 95,
       [&](int x, int y, int n) { return !insideBox(x, y, 95 - n, true); }},
      {"turning grid", EFFECT_TURN_SQUARE, {}, 100, turning(10)},
      {"turning grid of 7", EFFECT_TURN_SQUARE, {7}, 49, turning(7)},
      {"cross", EFFECT_CROSSDIV, {}, 125,
       [=](int x, int y, int n) { return (x >= cx - n && x < cx + n) || (y >= cy - n && y < cy + n); }},
      {"pinwheel", EFFECT_CROSSDIV_TURN, {}, 125,
       [=](int x, int y, int n) {
         return (x >= cx - n && x < cx && y >= cy) || (x >= cx && x < cx + n && y < cy) ||
                (y >= cy - n && y < cy && x < cx) || (y >= cy && y < cy + n && x >= cx);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openSmall(kW, kH);
    beginAt100(c.type, c.params);
    ASSERT_EQ(display_->transition().stepCount(), c.steps);
    std::set<int> chosen = {1, 2, 3, c.steps / 2, c.steps - 1};
    for (int n : chosen) {
      toStep(n);
      EXPECT_EQ(firstMismatch([&](int x, int y) { return c.isNew(x, y, n) ? newAt(x, y) : oldAt(x, y); }), "")
          << "step " << n;
      EXPECT_EQ(present(presents() - 1), (QelRect{0, 0, W, H}));
    }
    toStep(c.steps);
    EXPECT_FALSE(display_->transition().running());
    frame();
    EXPECT_TRUE(allNew());
    TearDown();
    SetUp();
  }
}

// The shuffled lines: the parameters become the order, a permutation drawn with the engine rand,
// and step k shows exactly its first k lines.
TEST_F(ShapeTransitionTest, RandomLinesRevealEachLineOnceInTheirShuffledOrder) {
  for (int type : {EFFECT_RANDOM_LINEV, EFFECT_RANDOM_LINEH}) {
    SCOPED_TRACE(type);
    const bool columns = type == EFFECT_RANDOM_LINEV;
    std::vector<int> first;
    for (int run = 0; run < 2; ++run) {
      openOldThenNew(true);
      const int count = columns ? W : H;
      qelSRand(7);
      beginAt100(type, {});
      ASSERT_EQ(display_->transition().stepCount(), count);
      toStep(1);
      const std::vector<int> order = display_->transition().params();
      if (run == 0) {
        first = order;
        std::vector<int> sorted = order, identity(count);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count; ++i) identity[i] = i;
        EXPECT_EQ(sorted, identity);
        EXPECT_NE(order, identity);
      } else {
        EXPECT_EQ(order, first);  // the same seed, the same order
        for (int n : {2, 5, count / 2, count - 1}) {
          toStep(n);
          std::vector<bool> revealed(count, false);
          for (int s = 0; s < n; ++s) revealed[order[s]] = true;
          for (int i = 0; i < count; ++i) {
            const int x = columns ? i : 11, y = columns ? 13 : i;
            ASSERT_EQ(shown(x, y), revealed[i] ? newAt(x, y) : oldAt(x, y)) << "line " << i << " at step " << n;
          }
        }
      }
      TearDown();
      SetUp();
    }
  }
}

// The squeeze: new rows open from both edges, one a step without easing, fast and then slowly
// with it; the band between shows the old picture drawn toward the middle.
TEST_F(ShapeTransitionTest, TheVerticalSqueezeOpensFromBothEdgesAndSqueezesTheOldPicture) {
  struct Case {
    int p0;
    std::vector<std::pair<int, int>> boundaries;  // (step, j) on 600 rows: b = 300
  };
  const Case cases[] = {
      {0, {{1, 1}, {2, 2}, {150, 150}, {299, 299}}},
      // j = 300 − (300 − n)² / 300
      {1, {{1, 2}, {2, 4}, {150, 225}, {280, 299}, {299, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p0);
    openOldThenNew();  // the squeeze exchanges the plane pictures itself
    beginAt100(EFFECT_COMPOSITION_V, {c.p0});
    ASSERT_EQ(display_->transition().stepCount(), 300);
    const int b = 300;
    for (auto [n, j] : c.boundaries) {
      toStep(n);
      const int d = b - j;
      EXPECT_EQ(firstMismatch([&](int x, int y) {
                  if (y < j || y >= H - j) return newAt(x, y);
                  if (y < b) return oldAt(x, b - 1 - ((d - 1 - (y - j)) * (b - 1)) / d);
                  return oldAt(x, b + ((d - 1 - (b + d - 1 - y)) * (b - 1)) / d);
                }),
                "")
          << "step " << n;
    }
    TearDown();
    SetUp();
  }
}

// The cases the families are known by, on the 800 x 600 screen.
TEST_F(ShapeTransitionTest, KnownStepsOfTheTileLineAndTurningFamilies) {
  // One-pixel dither squares: (3, 0) of every cell first, then (1, 2), (3, 2), (1, 0).
  openOldThenNew(true);
  beginAt100(EFFECT_FADE_TILE, {1});
  toStep(1);
  EXPECT_EQ(shown(3, 0), newAt(3, 0));
  EXPECT_EQ(shown(403, 300), newAt(403, 300));
  EXPECT_EQ(shown(1, 2), oldAt(1, 2));
  EXPECT_EQ(shown(2, 0), oldAt(2, 0));
  toStep(2);
  EXPECT_EQ(shown(1, 2), newAt(1, 2));
  EXPECT_EQ(shown(3, 2), oldAt(3, 2));
  toStep(16);
  EXPECT_FALSE(display_->transition().running());
  frame();
  EXPECT_TRUE(allNew());
  TearDown();
  SetUp();

  // Interlaced rows from both edges: rows 0 and 599, then 2 and 597; all of them after 300.
  openOldThenNew(true);
  beginAt100(EFFECT_WIPE_LINE_TB, {});
  toStep(1);
  EXPECT_EQ(shown(5, 0), newAt(5, 0));
  EXPECT_EQ(shown(5, 599), newAt(5, 599));
  EXPECT_EQ(shown(5, 1), oldAt(5, 1));
  EXPECT_EQ(shown(5, 2), oldAt(5, 2));
  toStep(2);
  EXPECT_EQ(shown(5, 2), newAt(5, 2));
  EXPECT_EQ(shown(5, 597), newAt(5, 597));
  EXPECT_EQ(shown(5, 598), oldAt(5, 598));
  toStep(299);
  for (int y = 0; y < 600; ++y) {
    ASSERT_EQ(shown(9, y), y == 1 || y == 598 ? oldAt(9, y) : newAt(9, y)) << y;
  }
  toStep(300);
  EXPECT_FALSE(display_->transition().running());
  TearDown();
  SetUp();

  // A 4 x 4 grid of 200 x 150 cells turns in a clockwise spiral.
  openOldThenNew(true);
  beginAt100(EFFECT_TURN_SQUARE, {4});
  toStep(5);  // the top row, then the last cell of the second
  EXPECT_EQ(shown(799, 150), newAt(799, 150));
  EXPECT_EQ(shown(799, 300), oldAt(799, 300));
  EXPECT_EQ(shown(599, 299), oldAt(599, 299));
  toStep(14);
  EXPECT_EQ(shown(500, 200), newAt(500, 200));  // (2, 1) turned 14th
  EXPECT_EQ(shown(500, 350), oldAt(500, 350));  // (2, 2) and (1, 2) are the last two
  EXPECT_EQ(shown(300, 350), oldAt(300, 350));

  // The turning sectors take 90 steps whatever the screen.
  for (auto [w, h] : {std::pair{800, 600}, std::pair{320, 240}, std::pair{1, 1}, std::pair{2000, 50}}) {
    std::vector<int> none;
    EXPECT_EQ(vnTransitionSetup(EFFECT_CROSSDIV_CIRCLE, none, w, h).stepCount, 90);
  }
}

// A layer animating on the old scene: each frame paints the old picture again whole and draws
// the discs from the first step over it. A change seen on a frame that draws no step is painted
// at the next one.
TEST_F(ShapeTransitionTest, AnOldSceneThatChangesIsRepaintedUnderTheShapes) {
  open();
  W = display_->width();
  H = display_->height();
  // The old scene has a marker, kept on the other plane by the swap.
  keep(new PatternLayer(engine_.get(), W, H, kOld))->show();
  ColourLayer* marker = layer(40, 40, 0xFF0000);
  marker->show();
  frame();
  display_->swapPlanes();
  keep(new PatternLayer(engine_.get(), W, H, kNew))->show();
  beginAt100(EFFECT_FADE_CIRCLE, {});  // 23 steps, discs in cells of 31 around (15, 15)
  marker->paint(40, 40, 0x00FF00);     // seen by a frame at step 0
  step(50);
  ASSERT_EQ(display_->transition().lastDrawnStep(), 0);
  clock_ = 50;
  toStep(5);  // radius 4
  EXPECT_EQ(shown(0, 0), 0x00FF00u);
  EXPECT_EQ(shown(15, 15), newAt(15, 15));
  EXPECT_EQ(shown(15, 19), newAt(15, 19));
  EXPECT_EQ(shown(15, 20), 0x00FF00u);
  EXPECT_EQ(shown(50, 50), oldAt(50, 50));
  marker->paint(40, 40, 0x0000FF);
  toStep(7);  // radius 6
  EXPECT_EQ(shown(0, 0), 0x0000FFu);
  EXPECT_EQ(shown(15, 21), newAt(15, 21));
  EXPECT_EQ(shown(15, 22), 0x0000FFu);
  EXPECT_EQ(shown(46, 15), newAt(46, 15));  // the next cell's disc, over the old picture
}

// A layer appearing on the new scene during a tile wipe: the squares revealed so far are drawn
// again from the first step and show it.
TEST_F(ShapeTransitionTest, ANewSceneThatChangesIsRedrawnFromTheFirstStep) {
  openOldThenNew(true);
  beginAt100(EFFECT_WIPE_TILE_TTOB, {1});
  toStep(5);  // row 0 of cells shows squares (3,0) (1,2) (3,2) (1,0) (2,1)
  EXPECT_EQ(shown(3, 0), newAt(3, 0));
  layer(8, 4, 0xFFFF00)->show();  // over the first line of cells
  step(34);
  clock_ += 34;
  ASSERT_EQ(display_->transition().lastDrawnStep(), 5);
  for (auto [x, y] : {std::pair{3, 0}, {1, 2}, {3, 2}, {1, 0}, {2, 1}, {7, 0}, {6, 1}}) {
    EXPECT_EQ(shown(x, y), 0xFFFF00u) << x << "," << y;
  }
  EXPECT_EQ(shown(0, 0), oldAt(0, 0));
  // The second line of cells has its first four squares.
  EXPECT_EQ(shown(3, 4), newAt(3, 4));
  EXPECT_EQ(shown(1, 6), newAt(1, 6));
  EXPECT_EQ(shown(2, 5), oldAt(2, 5));
}

TEST_F(ShapeTransitionTest, TheSlantConstantsNameTheirCorners) {
  open();
  lua("r = table.concat({EFFECT_SLANT_SQUARE_LT, EFFECT_SLANT_SQUARE_RT, EFFECT_SLANT_SQUARE_RB, "
      "EFFECT_SLANT_SQUARE_LB}, ',')");
  EXPECT_EQ(scriptGlobal(*engine_, "r"), "55,56,57,58");
}

// Pictures that depend on roots and angles, compared with reviewed goldens: two solid colours on
// a 320 x 240 screen.
TEST_F(ShapeTransitionTest, CircleDiamondAndTurningPicturesMatchTheirGoldens) {
  struct Case {
    const char* golden;
    int type;
    std::vector<int> params;
    int n;
  };
  const Case cases[] = {
      {"transition_circle_wipe", EFFECT_WIPE_CIRCLE_TTOB, {20}, 12},
      {"transition_diamond_wipe", EFFECT_WIPE_DIA_LTOR, {31}, 20},
      {"transition_turning_sectors", EFFECT_CROSSDIV_CIRCLE, {}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    writeSystemDb("insert into VariableTable values ('width', 320); insert into VariableTable values ('height', 240);");
    open();
    W = display_->width();
    H = display_->height();
    layer(W, H, 0x1E3A5F)->show();
    frame();
    display_->swapPlanes();
    layer(W, H, 0xF2D98C)->show();
    beginAt100(c.type, c.params);
    toStep(c.n);
    golden::expectMatches(c.golden, golden::fromPixmap(qelHeadlessFront(screen()), 0, 0, W, H));
    TearDown();
    SetUp();
  }
}

}  // namespace
