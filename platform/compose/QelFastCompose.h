// The fast compositor: paints layers back to front straight into a 32-bit target, unrotated
// layers through the row functions and transformed ones by bilinear resampling of an inverse
// mapping stepped in 16.16 fixed point.
#pragma once
#include <cstdint>

#include "platform/pixmap/QelPixmap.h"

struct QelCompositor;
struct QelCompositorLayers;
struct QelPlain;

struct QelAffineStep {
  int32_t columnX, columnY;   // source step per target column
  int32_t rowX, rowY;         // source step per target row
};

int qelComposeCanFastDraw(const QelPixmap* pixmap, const QelPixmap* alpha);
int qelComposeFastDraw(QelCompositor* comp, int x, int y, int width, int height);
void qelComposeFastBand(QelPixmap* target, QelCompositorLayers* layers, int x, int y, int width, int height);
void qelComposeTransformed(QelPixmap* target, QelPlain* layer, int x, int y, int width, int height,
                           const QelAffineStep* step);
// The inverse step of a layer's angle and zoom.
QelAffineStep qelComposeStepOf(int angle, int zoomX, int zoomY);
