// presentation/transition: the transitions that reveal the new scene in shapes — dither tiles,
// circles and diamonds per cell, squares and their staggered wipes, interlaced and shuffled lines,
// crosses, centred circles and squares that grow or shrink, a turning grid and a vertical squeeze.
//
// Every family here is incremental: the window surface still holds what earlier steps drew, so a
// call draws only what changes from the last drawn step to n. When the frame cycle starts the
// transition's picture over (a plane changed under it) the last drawn step is 0 and the new parts
// are drawn again from the first step. The dither, circle and diamond shapes come from one small
// 65 x 65 mask tiled over the screen rather than from a screen-sized one.
#pragma once
#include <vector>

struct QelPixmap;

// The shape mask: 65 x 65 pixels, 8 bits, rows of 128 bytes; 0 = not covered, 128 = covered.
constexpr int kShapeMaskSize = 65;
constexpr int kShapeMaskStride = 128;

// The order in which the 16 squares of a 4 x 4 dither cell turn new, as (column, row) in the cell.
struct TileSquare {
  int column, row;
};
extern const TileSquare kTileOrder[16];

// The mask builders; each clears the whole mask first.
// In each of across x down cells of cell x cell pixels, the a x a square at (3a, 3a) of the cell.
void vnBuildTileMask(QelPixmap* mask, int a, int across, int down, int cell);
// Every pixel (half + dx, half + dy) with |dx|, |dy| <= half and dx² + dy² <= r².
void vnBuildCircleMask(QelPixmap* mask, int half, int r);
// Every pixel (half + dx, half + dy) with |dx|, |dy| <= half and |dx| + |dy| <= r.
void vnBuildDiamondMask(QelPixmap* mask, int half, int r);

// The cells of a g x g grid (index row × g + column) in the order they turn: a clockwise spiral
// from the top-left cell, inward.
std::vector<int> vnTurnSquareOrder(int g);

// True for the types drawn here.
bool vnIsShapeTransition(int type);

// What one call of a shape family works with. params may be replaced (the shuffled lines);
// firstStep is cleared by the families that keep set-up from their first call.
struct ShapeStep {
  int type;
  std::vector<int>* params;
  bool* firstStep;
  int stepCount;
  int from;  // the last drawn step: the surface holds the picture of this step
  int n;     // the step to draw, from + 1 to stepCount
  QelPixmap* surface;
  QelPixmap* newColour;
  QelPixmap* oldColour;
  QelPixmap* mask;
  int width, height;
};
void vnDrawShapeStep(const ShapeStep& step);
