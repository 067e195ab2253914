#include "presentation/transition/VNShapeTransitions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "platform/blit/QelBlit.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelRandom.h"
#include "presentation/transition/VNTransition.h"

const TileSquare kTileOrder[16] = {{3, 0}, {1, 2}, {3, 2}, {1, 0}, {2, 1}, {0, 3}, {2, 3}, {0, 1},
                                   {2, 0}, {0, 2}, {2, 2}, {0, 0}, {3, 1}, {1, 3}, {3, 3}, {1, 1}};

namespace {

constexpr uint8_t kCovered = 128;

void clearMask(QelPixmap* mask) {
  for (int y = 0; y < mask->height; ++y) std::memset(qelPixmapAt(mask, 0, y), 0, static_cast<size_t>(mask->width));
}

void cover(QelPixmap* mask, long long x, long long y) {
  if (x >= 0 && y >= 0 && x < mask->width && y < mask->height) *qelPixmapAt(mask, int(x), int(y)) = kCovered;
}

// In each of across x down cells of cell x cell pixels, the a x a dither square at `square`.
void coverSquares(QelPixmap* mask, int a, int across, int down, int cell, TileSquare square) {
  for (int cy = 0; cy < down; ++cy) {
    for (int cx = 0; cx < across; ++cx) {
      for (int j = 0; j < a; ++j) {
        for (int i = 0; i < a; ++i) cover(mask, cx * cell + a * square.column + i, cy * cell + a * square.row + j);
      }
    }
  }
}

// The shape of one cell, built at (0, 0) of the mask, repeated into every cell of the block; the
// shapes of neighbouring cells may share their edge line (an even cell size), where they join.
void repeatCells(QelPixmap* mask, int cell, int span) {
  uint8_t shape[kShapeMaskSize][kShapeMaskSize];
  for (int y = 0; y < span; ++y) std::memcpy(shape[y], qelPixmapAt(mask, 0, y), static_cast<size_t>(span));
  const int per = kShapeMaskSize / cell;
  for (int j = 0; j < per; ++j) {
    for (int i = 0; i < per; ++i) {
      for (int y = 0; y < span; ++y) {
        for (int x = 0; x < span; ++x) {
          if (shape[y][x]) cover(mask, i * cell + x, j * cell + y);
        }
      }
    }
  }
}

// Draws on the window surface: parts of the new image in place, clipped to the screen.
struct Canvas {
  const ShapeStep& st;

  void fresh(long long x, long long y, long long w, long long h) const {
    const long long x0 = std::max(x, 0LL), y0 = std::max(y, 0LL);
    const long long x1 = std::min(x + w, static_cast<long long>(st.width));
    const long long y1 = std::min(y + h, static_cast<long long>(st.height));
    if (x1 <= x0 || y1 <= y0) return;
    qelPixmapBlit(st.surface, int(x0), int(y0), st.newColour, int(x0), int(y0), int(x1 - x0), int(y1 - y0));
  }
  void rows(long long y0, long long y1) const { fresh(0, y0, st.width, y1 - y0); }    // [y0, y1)
  void columns(long long x0, long long x1) const { fresh(x0, 0, x1 - x0, st.height); }  // [x0, x1)
  // The new image through the mask read from (mx, my), at (x, y) over w x h.
  void masked(int x, int y, int w, int h, int mx, int my) const {
    const QelRect r{x, y, w, h};
    qelPixmapBlitMaskAt(st.surface, x, y, st.newColour, &r, st.mask, mx, my);
  }
};

int param0(const ShapeStep& st, int fallback) { return st.params->empty() ? fallback : (*st.params)[0]; }

long long cellCount(int extent, long long cell) { return (extent + cell - 1) / cell; }

// ---- dither tiles ----------------------------------------------------------------------------

// Cells of 4a x 4a, each of 4 x 4 squares of a x a. The fade gives every cell the same square per
// step; the wipes give cell line r (from the starting edge) square s − r at step s, so sixteen
// lines are in transition at a time.
void tiles(const ShapeStep& st, const Canvas& cv) {
  const int a = param0(st, 1);  // 1..16 after the set-up's correction
  const int cell = 4 * a;
  const int per = kShapeMaskSize / cell;
  const int block = per * cell;
  const bool fade = st.type == EFFECT_FADE_TILE;
  const int kind = st.type - EFFECT_WIPE_TILE_TTOB;  // TTOB, BTOT, LTOR, RTOL
  const bool vertical = kind < 2, fromEnd = kind == 1 || kind == 3;
  if (*st.firstStep) {
    if (fade) {
      vnBuildTileMask(st.mask, a, per, per, cell);
    } else if (vertical) {
      vnBuildTileMask(st.mask, a, per, 1, cell);
    } else {
      vnBuildTileMask(st.mask, a, 1, per, cell);
    }
    *st.firstStep = false;
  }
  // Square `order` at (x, y) over w x h: the mask's squares sit at (3a, 3a) of its cells, so it is
  // read from where that square lands on the wanted one.
  auto square = [&](int x, int y, int w, int h, int order) {
    const TileSquare& q = kTileOrder[order];
    cv.masked(x, y, w, h, a * (3 - q.column), a * (3 - q.row));
  };
  if (fade) {
    const int lo = st.from, hi = std::min(st.n, 16) - 1;
    if (lo == 0 && hi == 15) {
      cv.fresh(0, 0, st.width, st.height);
      return;
    }
    if (lo == hi) {
      for (int y = 0; y < st.height; y += block) {
        for (int x = 0; x < st.width; x += block) square(x, y, block, block, lo);
      }
      return;
    }
    // Several squares at once (a redraw from the first step, or a late frame): one pass through
    // a mask that holds them all, not one pass per square.
    std::vector<uint8_t> bytes(static_cast<size_t>(kShapeMaskStride) * kShapeMaskSize, 0);
    QelPixmap* all = qelPixmapWrap(kShapeMaskSize, kShapeMaskSize, QEL_FORMAT_8, bytes.data(), kShapeMaskStride, 1);
    if (!all) return;
    for (int s = lo; s <= hi; ++s) coverSquares(all, a, per, per, cell, kTileOrder[s]);
    ShapeStep withAll = st;
    withAll.mask = all;
    const Canvas through{withAll};
    for (int y = 0; y < st.height; y += block) {
      for (int x = 0; x < st.width; x += block) through.masked(x, y, block, block, 0, 0);
    }
    qelPixmapDestroy(all);
    return;
  }
  const int extent = vertical ? st.height : st.width;
  const int across = vertical ? st.width : st.height;
  const int lines = static_cast<int>(cellCount(extent, cell));
  for (int r = 0; r < lines; ++r) {
    // The squares this call adds to line r.
    const int lo = std::max(0, st.from - r), hi = std::min(15, st.n - 1 - r);
    if (lo > hi) continue;
    const int pos = (fromEnd ? lines - 1 - r : r) * cell;
    if (lo == 0 && hi == 15) {
      // Every square at once: the whole line of cells.
      vertical ? cv.rows(pos, pos + cell) : cv.columns(pos, pos + cell);
      continue;
    }
    for (int o = lo; o <= hi; ++o) {
      for (int t = 0; t < across; t += block) {
        vertical ? square(t, pos, block, cell, o) : square(pos, t, cell, block, o);
      }
    }
  }
}

// ---- circles and diamonds per cell -----------------------------------------------------------

// Cells of c x c; each shape is centred at (c >> 1, c >> 1) of its cell and clipped to
// |dx|, |dy| <= c >> 1, so for an even c it reaches the first line of the next cell.
void cellShapes(const ShapeStep& st, const Canvas& cv) {
  const bool diamond = st.type >= EFFECT_FADE_DIA;
  const int fadeType = diamond ? EFFECT_FADE_DIA : EFFECT_FADE_CIRCLE;
  const int c = param0(st, 31);  // 2..65 after the set-up's correction
  const int half = c >> 1, span = 2 * half + 1;
  auto build = [&](int r) { diamond ? vnBuildDiamondMask(st.mask, half, r) : vnBuildCircleMask(st.mask, half, r); };
  if (st.type == fadeType) {
    // Every cell shows the shape of radius n − 1; it only grows, so the last one drawn is enough.
    build(st.n - 1);
    repeatCells(st.mask, c, span);
    const int block = (kShapeMaskSize / c) * c;
    for (int y = 0; y < st.height; y += block) {
      for (int x = 0; x < st.width; x += block) cv.masked(x, y, block, block, 0, 0);
    }
    return;
  }
  const int kind = st.type - fadeType - 1;  // TTOB, BTOT, LTOR, RTOL
  const bool vertical = kind < 2, fromEnd = kind == 1 || kind == 3;
  const int extent = vertical ? st.height : st.width;
  const int across = vertical ? st.width : st.height;
  const int lines = static_cast<int>(cellCount(extent, c));
  // Line r's radius at step k, and whether that radius leaves the line wholly new.
  const int f = (c + 1) / 2;
  const int widest = static_cast<int>(std::sqrt(2.0 * f * f) + 1.0);
  auto radius = [&](int k, int r) { return diamond ? k - 1 - r : k - r; };
  auto whole = [&](int rad) { return diamond ? rad >= c : rad > widest; };
  for (int r = 0; r < lines; ++r) {
    const int rad = radius(st.n, r);
    if (rad < 0) break;  // this line and the later ones have not started
    if (st.from > 0 && whole(radius(st.from, r))) continue;  // already drawn whole
    const int pos = (fromEnd ? lines - 1 - r : r) * c;
    if (whole(rad)) {
      vertical ? cv.rows(pos, pos + span) : cv.columns(pos, pos + span);
      continue;
    }
    build(rad);
    for (int t = 0; t < across; t += c) vertical ? cv.masked(t, pos, span, span, 0, 0) : cv.masked(pos, t, span, span, 0, 0);
  }
}

// ---- squares ---------------------------------------------------------------------------------

// The pixels around a centre whose Chebyshev distance is in [lo, hi]: bands of lines above and
// below the centre and, between them, bands of columns left and right of it. `line` gives the
// across-extent of the line bands (a whole screen line, or the cell's own width).
struct Ring {
  long long lo, hi;
  bool empty() const { return lo > hi; }
};

// The ring a cell at stagger k (0 = first to start) adds over steps [from, n): at step s its
// outline of half-size k − s + half, for 0 <= k − s + half <= half.
Ring staggered(long long k, long long half, long long from, long long n) {
  return {std::max(0LL, half + k - n + 1), std::min(half, half + k - from)};
}

void squares(const ShapeStep& st, const Canvas& cv) {
  const long long c = param0(st, 31);  // 2 or more after the set-up's correction
  const long long half = c >> 1;
  const long long W = st.width, H = st.height;
  const long long from = st.from, n = st.n;
  const long long across = cellCount(st.width, c), down = cellCount(st.height, c);
  if (st.type == EFFECT_FADE_SQUARE) {
    // Whole screen lines at distance from..n − 1 of every cell's centre line, both ways.
    for (long long j = 0; j < down; ++j) {
      const long long y = j * c + half;
      cv.rows(y - n + 1, y - from + 1);
      cv.rows(y + from, y + n);
    }
    for (long long i = 0; i < across; ++i) {
      const long long x = i * c + half;
      cv.columns(x - n + 1, x - from + 1);
      cv.columns(x + from, x + n);
    }
    return;
  }
  if (st.type >= EFFECT_WIPE_SQUARE_TTOB && st.type <= EFFECT_WIPE_SQUARE_RTOL) {
    const int kind = st.type - EFFECT_WIPE_SQUARE_TTOB;
    const bool vertical = kind < 2, fromEnd = kind == 1 || kind == 3;
    const long long lines = vertical ? down : across, cellsPerLine = vertical ? across : down;
    // (along the wipe, across it) to the screen.
    auto area = [&](long long a0, long long alen, long long c0, long long clen) {
      vertical ? cv.fresh(c0, a0, clen, alen) : cv.fresh(a0, c0, alen, clen);
    };
    const long long acrossExtent = vertical ? W : H;
    for (long long r = 0; r < lines; ++r) {
      const Ring ring = staggered(r, half, from, n);
      if (ring.empty()) continue;
      const long long centre = (fromEnd ? lines - 1 - r : r) * c + half;
      const long long width = ring.hi - ring.lo + 1;
      // The edges along the line are whole screen lines; the ones across it belong to each cell.
      area(centre - ring.hi, width, 0, acrossExtent);
      area(centre + ring.lo, width, 0, acrossExtent);
      if (ring.lo == 0) continue;
      for (long long k = 0; k < cellsPerLine; ++k) {
        const long long mid = k * c + half;
        area(centre - ring.lo + 1, 2 * ring.lo - 1, mid - ring.hi, width);
        area(centre - ring.lo + 1, 2 * ring.lo - 1, mid + ring.lo, width);
      }
    }
    return;
  }
  // Slants: the stagger is column + row of the cell, counted from the named corner.
  const bool fromRight = st.type == EFFECT_SLANT_SQUARE_RT || st.type == EFFECT_SLANT_SQUARE_RB;
  const bool fromBottom = st.type == EFFECT_SLANT_SQUARE_RB || st.type == EFFECT_SLANT_SQUARE_LB;
  for (long long j = 0; j < down; ++j) {
    for (long long i = 0; i < across; ++i) {
      const long long k = (fromRight ? across - 1 - i : i) + (fromBottom ? down - 1 - j : j);
      const Ring ring = staggered(k, half, from, n);
      if (ring.empty()) continue;
      const long long x = i * c + half, y = j * c + half;
      const long long width = ring.hi - ring.lo + 1, side = 2 * ring.hi + 1;
      cv.fresh(x - ring.hi, y - ring.hi, side, width);
      cv.fresh(x - ring.hi, y + ring.lo, side, width);
      if (ring.lo == 0) continue;
      cv.fresh(x - ring.hi, y - ring.lo + 1, width, 2 * ring.lo - 1);
      cv.fresh(x + ring.lo, y - ring.lo + 1, width, 2 * ring.lo - 1);
    }
  }
}

// ---- lines -----------------------------------------------------------------------------------

// Interlaced from both edges: step s reveals lines 2s and extent − 1 − 2s.
void interlaced(const ShapeStep& st, const Canvas& cv) {
  const bool rowsOf = st.type == EFFECT_WIPE_LINE_TB;
  const long long extent = rowsOf ? st.height : st.width;
  for (long long s = st.from; s < st.n; ++s) {
    for (long long line : {2 * s, extent - 1 - 2 * s}) rowsOf ? cv.rows(line, line + 1) : cv.columns(line, line + 1);
  }
}

// One column (row) per step in an order shuffled on the first call with the engine rand: each
// index in turn swapped with index rand() mod count. The order replaces the parameters.
void shuffled(const ShapeStep& st, const Canvas& cv) {
  const bool columnsOf = st.type == EFFECT_RANDOM_LINEV;
  const int count = columnsOf ? st.width : st.height;
  if (count <= 0) return;
  if (*st.firstStep) {
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i < count; ++i) std::swap(order[i], order[qelRand() % count]);
    *st.params = std::move(order);
    *st.firstStep = false;
  }
  const int last = std::min<int>(st.n, static_cast<int>(st.params->size()));
  for (int s = st.from; s < last; ++s) {
    const int line = (*st.params)[s];
    columnsOf ? cv.columns(line, line + 1) : cv.rows(line, line + 1);
  }
}

// ---- crosses ---------------------------------------------------------------------------------

void crosses(const ShapeStep& st, const Canvas& cv) {
  const long long cx = st.width / 2, cy = st.height / 2;
  const long long from = st.from, n = st.n, count = n - from;
  if (st.type == EFFECT_CROSSDIV) {
    // Lines at distance from..n − 1 either side of the centre lines, across the whole screen.
    cv.columns(cx - n, cx - from);
    cv.columns(cx + from, cx + n);
    cv.rows(cy - n, cy - from);
    cv.rows(cy + from, cy + n);
    return;
  }
  // Four arms, each on one side of a centre line, turning like a pinwheel.
  cv.fresh(cx - n, cy, count, cy);
  cv.fresh(cx + from, 0, count, cy);
  cv.fresh(0, cy - n, cx, count);
  cv.fresh(cx, cy + from, cx, count);
}

// Four rays from the centre, one per quarter, turning clockwise by one degree a step; the quarter
// behind each is filled with line segments between the rays of steps s and s + 1.
void crossCircle(const ShapeStep& st, const Canvas& cv) {
  const long long W = st.width, H = st.height, cx = W / 2, cy = H / 2;
  const double R = std::trunc(0.5 * std::sqrt(double(W) * double(W) + double(H) * double(H)));
  long long across[91], along[91];  // trunc(R sin s°), trunc(R cos s°)
  for (int s = 0; s <= 90; ++s) {
    const double angle = s * 3.1416 / 180;
    across[s] = static_cast<long long>(R * std::sin(angle));
    along[s] = static_cast<long long>(R * std::cos(angle));
  }
  const int first = st.from, last = std::min(st.n, 90) - 1;  // the sectors to draw
  if (last < first) return;
  // The offset across the quarter where ray s meets line k; a ray that runs along the lines
  // (no length along the axis) ends at the screen's edge.
  auto offset = [&](int s, long long k, long long edge) {
    return along[s] <= 0 ? edge : std::clamp(k * across[s] / along[s], 0LL, edge);
  };
  // Quarter by quarter: lines are rows (the upper-right and lower-left) or columns; k counts them
  // from the centre line, the offset runs away from the centre across them.
  for (int quarter = 0; quarter < 4; ++quarter) {
    const bool rowsOf = quarter % 2 == 0;
    const long long lines = rowsOf ? cy : cx, edge = rowsOf ? cx : cy;
    const long long kMax = std::min(lines - 1, along[first]);
    int sEnd = last;
    for (long long k = 0; k <= kMax; ++k) {
      // Line k belongs to the sectors whose trunc(R cos s°) reaches it, which fall as s grows.
      while (sEnd >= first && along[sEnd] < k) --sEnd;
      if (sEnd < first) break;
      const long long a = offset(first, k, edge), b = offset(sEnd + 1, k, edge);
      if (b <= a) continue;
      switch (quarter) {
        case 0: cv.fresh(cx + a, cy - 1 - k, b - a, 1); break;  // upper right, from the upward axis
        case 1: cv.fresh(cx + k, cy + a, 1, b - a); break;      // lower right, from the rightward axis
        case 2: cv.fresh(cx - b, cy + k, b - a, 1); break;      // lower left, from the downward axis
        default: cv.fresh(cx - 1 - k, cy - b, 1, b - a); break;  // upper left, from the leftward axis
      }
    }
  }
}

// ---- centred shapes that grow or shrink ------------------------------------------------------

// A vertical span [top, bottom) of one screen column.
struct Span {
  long long top, bottom;
};

// Draws what the outer span holds and the inner one does not; the inner lies inside the outer
// (an empty one at the centre row).
void spanDifference(const Canvas& cv, long long x, Span outer, Span inner) {
  cv.fresh(x, outer.top, 1, inner.top - outer.top);
  cv.fresh(x, inner.bottom, 1, outer.bottom - inner.bottom);
}

// A circle around the screen centre: the column at distance i from the centre line covers the
// rows H/2 − h to H/2 + h − 1 with h = min(H/2, trunc(√(R² − i²))). Beyond the radius h is 0
// (the root of a negative number has no rows).
void circleGrowth(const ShapeStep& st, const Canvas& cv) {
  const long long W = st.width, H = st.height, cx = W / 2, cy = H / 2;
  const bool enlarge = st.type == EFFECT_CIRCLE_ENLARGE;
  const long long steps = st.stepCount;
  // ENLARGE adds circle(n) minus circle(from); SHRINK adds the outside of circle(steps − n) minus
  // the outside of circle(steps − from), which before any step is the whole screen.
  const long long outerR = enlarge ? st.n : steps - st.from, innerR = enlarge ? st.from : steps - st.n;
  const bool outerWhole = !enlarge && st.from == 0;
  auto column = [&](long long R, long long x) -> Span {
    const long long i = x >= cx ? x - cx : cx - 1 - x;
    if (i >= W / 2 || i >= R) return {cy, cy};
    const long long h = std::min(cy, static_cast<long long>(std::sqrt(double(R * R - i * i))));
    return {cy - h, cy + h};
  };
  for (long long x = 0; x < W; ++x) {
    spanDifference(cv, x, outerWhole ? Span{0, H} : column(outerR, x), column(innerR, x));
  }
}

// A rectangle around the screen centre: half-sizes clamped to W/2 and H/2.
struct Box {
  long long x0, y0, x1, y1;
};

void boxGrowth(const ShapeStep& st, const Canvas& cv) {
  const long long W = st.width, H = st.height, cx = W / 2, cy = H / 2;
  const bool enlarge = st.type == EFFECT_SQUARE_ENLARGE || st.type == EFFECT_SQUARE_ENLARGEA;
  const bool proportional = st.type == EFFECT_SQUARE_ENLARGEA || st.type == EFFECT_SQUARE_SHRINKA;
  auto box = [&](long long m) -> Box {
    long long hx = m, hy = m;
    if (proportional) {
      if (H < W) {
        hx = m * W / H;
      } else {
        hy = m * H / W;
      }
    }
    hx = std::clamp(hx, 0LL, cx);
    hy = std::clamp(hy, 0LL, cy);
    return {cx - hx, cy - hy, cx + hx, cy + hy};
  };
  const long long steps = st.stepCount;
  const Box outer = enlarge ? box(st.n) : st.from == 0 ? Box{0, 0, W, H} : box(steps - st.from);
  const Box inner = enlarge ? box(st.from) : box(steps - st.n);
  cv.fresh(outer.x0, outer.y0, outer.x1 - outer.x0, inner.y0 - outer.y0);
  cv.fresh(outer.x0, inner.y1, outer.x1 - outer.x0, outer.y1 - inner.y1);
  cv.fresh(outer.x0, inner.y0, inner.x0 - outer.x0, inner.y1 - inner.y0);
  cv.fresh(inner.x1, inner.y0, outer.x1 - inner.x1, inner.y1 - inner.y0);
}

// ---- turning grid and vertical squeeze -------------------------------------------------------

void turnSquare(const ShapeStep& st, const Canvas& cv) {
  const int g = param0(st, 10);  // 2..32 after the set-up's correction
  const std::vector<int> order = vnTurnSquareOrder(g);
  const long long W = st.width, H = st.height;
  const int last = std::min<int>(st.n, static_cast<int>(order.size()));
  for (int s = st.from; s < last; ++s) {
    const long long i = order[s] % g, j = order[s] / g;
    const long long x0 = i * W / g, x1 = (i + 1) * W / g, y0 = j * H / g, y1 = (j + 1) * H / g;
    cv.fresh(x0, y0, x1 - x0, y1 - y0);
  }
}

// The new image opens from the top and the bottom edge in place while the old one is squeezed
// into the band between; the band is drawn whole whenever the boundary moves.
void squeeze(const ShapeStep& st, const Canvas& cv) {
  const long long b = st.height >> 1;
  if (b <= 0) return;
  const bool eased = param0(st, 0) != 0;
  auto boundary = [&](long long k) { return eased ? b - (b - k) * (b - k) / b : k; };
  const long long j = boundary(st.n), before = boundary(st.from);
  if (j == before) return;
  cv.rows(before, j);
  cv.rows(st.height - j, st.height - before);
  const long long d = b - j;
  for (long long k = 0; k < d; ++k) {
    const long long pull = ((d - 1 - k) * (b - 1)) / d;
    qelPixmapBlit(st.surface, 0, int(j + k), st.oldColour, 0, int(b - 1 - pull), st.width, 1);
    qelPixmapBlit(st.surface, 0, int(b + d - 1 - k), st.oldColour, 0, int(b + pull), st.width, 1);
  }
}

}  // namespace

void vnBuildTileMask(QelPixmap* mask, int a, int across, int down, int cell) {
  clearMask(mask);
  coverSquares(mask, a, across, down, cell, TileSquare{3, 3});
}

void vnBuildCircleMask(QelPixmap* mask, int half, int r) {
  clearMask(mask);
  if (r < 0) return;
  const long long r2 = static_cast<long long>(r) * r;
  for (int dy = -half; dy <= half; ++dy) {
    for (int dx = -half; dx <= half; ++dx) {
      if (static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy <= r2) cover(mask, half + dx, half + dy);
    }
  }
}

void vnBuildDiamondMask(QelPixmap* mask, int half, int r) {
  clearMask(mask);
  for (int dy = -half; dy <= half; ++dy) {
    for (int dx = -half; dx <= half; ++dx) {
      if (std::abs(dx) + std::abs(dy) <= r) cover(mask, half + dx, half + dy);
    }
  }
}

std::vector<int> vnTurnSquareOrder(int g) {
  std::vector<int> order;
  if (g <= 0) return order;
  order.reserve(static_cast<size_t>(g) * g);
  int top = 0, left = 0, right = g - 1, bottom = g - 1;
  while (top <= bottom && left <= right) {
    for (int i = left; i <= right; ++i) order.push_back(top * g + i);
    ++top;
    for (int j = top; j <= bottom; ++j) order.push_back(j * g + right);
    --right;
    if (top <= bottom) {
      for (int i = right; i >= left; --i) order.push_back(bottom * g + i);
      --bottom;
    }
    if (left <= right) {
      for (int j = bottom; j >= top; --j) order.push_back(j * g + left);
      ++left;
    }
  }
  return order;
}

namespace {

using Family = void (*)(const ShapeStep&, const Canvas&);

Family familyOf(int type) {
  switch (type) {
    case EFFECT_FADE_TILE:
    case EFFECT_WIPE_TILE_TTOB:
    case EFFECT_WIPE_TILE_BTOT:
    case EFFECT_WIPE_TILE_LTOR:
    case EFFECT_WIPE_TILE_RTOL: return tiles;
    case EFFECT_FADE_CIRCLE:
    case EFFECT_WIPE_CIRCLE_TTOB:
    case EFFECT_WIPE_CIRCLE_BTOT:
    case EFFECT_WIPE_CIRCLE_LTOR:
    case EFFECT_WIPE_CIRCLE_RTOL:
    case EFFECT_FADE_DIA:
    case EFFECT_WIPE_DIA_TTOB:
    case EFFECT_WIPE_DIA_BTOT:
    case EFFECT_WIPE_DIA_LTOR:
    case EFFECT_WIPE_DIA_RTOL: return cellShapes;
    case EFFECT_FADE_SQUARE:
    case EFFECT_WIPE_SQUARE_TTOB:
    case EFFECT_WIPE_SQUARE_BTOT:
    case EFFECT_WIPE_SQUARE_LTOR:
    case EFFECT_WIPE_SQUARE_RTOL:
    case EFFECT_SLANT_SQUARE_LT:
    case EFFECT_SLANT_SQUARE_RT:
    case EFFECT_SLANT_SQUARE_RB:
    case EFFECT_SLANT_SQUARE_LB: return squares;
    case EFFECT_WIPE_LINE_TB:
    case EFFECT_WIPE_LINE_LR: return interlaced;
    case EFFECT_CIRCLE_SHRINK:
    case EFFECT_CIRCLE_ENLARGE: return circleGrowth;
    case EFFECT_SQUARE_SHRINK:
    case EFFECT_SQUARE_ENLARGE:
    case EFFECT_SQUARE_ENLARGEA:
    case EFFECT_SQUARE_SHRINKA: return boxGrowth;
    case EFFECT_TURN_SQUARE: return turnSquare;
    case EFFECT_COMPOSITION_V: return squeeze;
    case EFFECT_RANDOM_LINEV:
    case EFFECT_RANDOM_LINEH: return shuffled;
    case EFFECT_CROSSDIV:
    case EFFECT_CROSSDIV_TURN: return crosses;
    case EFFECT_CROSSDIV_CIRCLE: return crossCircle;
    default: return nullptr;
  }
}

}  // namespace

bool vnIsShapeTransition(int type) { return familyOf(type) != nullptr; }

void vnDrawShapeStep(const ShapeStep& st) {
  const Family family = familyOf(st.type);
  if (!family || !st.surface || !st.newColour || !st.oldColour || !st.mask || st.n <= st.from) return;
  family(st, Canvas{st});
}
