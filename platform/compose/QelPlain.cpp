// Plain objects: construction, the 21 operations, bounds of the transformed image and the blur.
//
// The bounds are computed in double precision in the literal order of the mapping
// trunc((ox + (sx cos t) X) + (sx sin t) Y), so results truncate exactly the same everywhere.
#include "platform/compose/QelPlain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/blit/QelBlit.h"
#include "platform/compose/QelFastCompose.h"
#include "platform/util/QelMem.h"

const QelObjectType gQelObjectTypePlain = {&gQelObjectTypeNone, "Plain"};

namespace {

// The cast holds because QelPlain begins with its QelObject base, so an object pointer and its
// QelPlain share one address.
QelPlain* P(QelObject* o) { return reinterpret_cast<QelPlain*>(o); }

// Maps the whole colour image rectangle through the getBounds slot of the ops table, so a subtype
// that replaces getBounds also changes the cached box. The corners are turned into x, y, width and
// height. With no colour pixmap the cached box is left as it was.
void recomputeBounds(QelPlain* p) {
  if (!p->colour) return;
  int x0 = 0, y0 = 0, x1 = p->colour->width, y1 = p->colour->height;
  qelPlainOps(&p->base)->getBounds(&p->base, &x0, &y0, &x1, &y1);
  p->boundsX = x0, p->boundsY = y0, p->boundsWidth = x1 - x0, p->boundsHeight = y1 - y0;
}

// Clearing both pointers after destroying them lets the create, attach and destroy paths call this
// again without freeing twice.
void dropPixmaps(QelPlain* p) {
  qelPixmapDestroy(p->colour);
  qelPixmapDestroy(p->alpha);
  p->colour = p->alpha = nullptr;
}

// Frees the pixmaps and the blur kernel before handing the rest of the teardown to the base
// object's destroy.
int opDestroy(QelObject* o) {
  if (!o) return 0;
  QelPlain* p = P(o);
  dropPixmaps(p);
  qelMemFree(p->kernel);
  p->kernel = nullptr;
  return gQelObjectNoneOps.destroy(o);
}

// Acts as a size query as well: when the job buffer is missing or too small, it returns the size a
// QelBlitJob needs instead of preparing one.
int opPrepareJob(QelObject* o, void* target, const void* rectArg, void* coverage, void* bandBuffer, void* job,
                 size_t jobSize) {
  if (!o) return -1;
  if (!job || jobSize < sizeof(QelBlitJob)) return static_cast<int>(sizeof(QelBlitJob));
  QelPlain* p = P(o);
  const QelRect* rect = static_cast<const QelRect*>(rectArg);
  QelBlitRequest r{};
  r.destination = static_cast<QelPixmap*>(target);
  r.source = p->colour;
  r.plane = (p->flags & QEL_PLAIN_IGNORE_ALPHA) ? nullptr : p->alpha;
  r.dstX = rect->x, r.dstY = rect->y;
  // Source and plane offsets are the target rectangle shifted into the pixmap's own coordinates by
  // subtracting the object position.
  r.srcX = r.planeX = rect->x - o->x;
  r.srcY = r.planeY = rect->y - o->y;
  r.width = rect->width, r.height = rect->height;
  // Blit options come from flag bits 2 and 3.
  r.opacity = p->opacity, r.blendMode = p->blendMode, r.options = (p->flags >> 2) & 3;
  r.bandBuffer = static_cast<uint32_t*>(bandBuffer);
  r.coverage = static_cast<uint32_t*>(coverage);
  return qelBlitPrepareJob(&r, static_cast<QelBlitJob*>(job)) == 0 ? 0 : -1;
}

void opCoverPass(QelObject*, QelPixmap*, const QelRect* rect, void* job) {
  qelBlitCoverPass(static_cast<QelBlitJob*>(job), rect->height);
}
void opDrawPass(QelObject*, QelPixmap*, const QelRect*, void* job) { qelBlitDrawPass(static_cast<QelBlitJob*>(job)); }

int opCreatePixmaps(QelObject* o, int width, int height, int colourFormat, int alphaFormat) {
  QelPlain* p = P(o);
  // The old pixmaps are dropped first, so on failure the object is left with none rather than with
  // the old pair.
  dropPixmaps(p);
  QelPixmap* c = qelPixmapCreate(width, height, colourFormat);
  QelPixmap* a = qelPixmapCreate(width, height, alphaFormat);
  if (!c || !a) {
    qelPixmapDestroy(c);
    qelPixmapDestroy(a);
    return -1;
  }
  p->colour = c, p->alpha = a;
  recomputeBounds(p);
  return 0;
}

// Takes ownership of both pixmaps even on failure: a null colour destroys the alpha passed in.
int opAttachPixmaps(QelObject* o, QelPixmap* colour, QelPixmap* alpha) {
  QelPlain* p = P(o);
  dropPixmaps(p);
  if (!colour) {
    qelPixmapDestroy(alpha);
    return -1;
  }
  p->colour = colour, p->alpha = alpha;
  recomputeBounds(p);
  return 0;
}

QelPixmap* opGetColour(QelObject* o) { return o ? P(o)->colour : nullptr; }
QelPixmap* opGetAlpha(QelObject* o) { return o ? P(o)->alpha : nullptr; }

QelObject* opSetPixmaps(QelObject* o, QelPixmap* colour, QelPixmap* alpha) {
  P(o)->colour = colour, P(o)->alpha = alpha;
  recomputeBounds(P(o));   // a new image size must not keep the old box
  return o;
}
QelObject* opSetFlags(QelObject* o, int flags) {
  P(o)->flags = flags;
  return o;
}
// Scales 0..255 to the 0..128 opacity range, for example 255 gives 128 and 128 gives 64. Bits
// above the low eight are discarded first.
void opSetOpacity(QelObject* o, int value) { P(o)->opacity = (value & 255) * 128 / 255; }

void opSetKernel(QelObject* o, const uint32_t* weights, int w, int h) {
  QelPlain* p = P(o);
  // Width and height must be odd, which also rejects zero. A negative odd size fails the sign
  // test.
  if (!(w & 1) || !(h & 1) || w < 0 || h < 0 || !weights) return;
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* k = static_cast<uint32_t*>(qelMemAlloc(n * sizeof(uint32_t)));
  if (!k) return;
  std::memcpy(k, weights, n * sizeof(uint32_t));
  qelMemFree(p->kernel);
  p->kernel = k, p->kernelWidth = w, p->kernelHeight = h;
  // The kernel is kept even when there is no image yet or when cloning fails. In those cases the
  // pixels stay unblurred.
  if (!p->colour) return;
  QelPixmap* c = qelPixmapClone(p->colour);
  QelPixmap* a = p->alpha ? qelPixmapClone(p->alpha) : nullptr;
  if (!c || (p->alpha && !a)) {
    qelPixmapDestroy(c);
    qelPixmapDestroy(a);
    return;
  }
  // Each convolution reads the untouched original and writes into its clone, so no source pixel is
  // read after being overwritten. The originals are then replaced by the blurred clones.
  qelPixmapConvolve(c, 0, 0, p->colour, 0, 0, p->colour->width, p->colour->height, k, w, h);
  if (a) qelPixmapConvolve(a, 0, 0, p->alpha, 0, 0, p->alpha->width, p->alpha->height, k, w, h);
  dropPixmaps(p);
  p->colour = c, p->alpha = a;
}

// With a negative mode it only reports the current mode. A valid mode below 15 is stored and the
// previous one returned. A mode of 15 or more, or a missing colour pixmap, gives -1.
int opBlendMode(QelObject* o, int mode) {
  QelPlain* p = P(o);
  if (!p->colour) return -1;
  if (mode < 0) return p->blendMode;
  if (mode >= 15) return -1;
  int previous = p->blendMode;
  p->blendMode = mode;
  return previous;
}

void opSetAngle(QelObject* o, int degrees) {
  if (!P(o)->colour) return;
  P(o)->angle = degrees;
  recomputeBounds(P(o));
}
void opSetZoomXY(QelObject* o, int zx, int zy) {
  if (!P(o)->colour) return;
  P(o)->zoomX = zx, P(o)->zoomY = zy;
  recomputeBounds(P(o));
}
void opSetZoom(QelObject* o, int percent) { opSetZoomXY(o, percent, percent); }
void opSetOrigin(QelObject* o, int x, int y) {
  if (!P(o)->colour) return;
  P(o)->originX = x, P(o)->originY = y;
  recomputeBounds(P(o));
}

void opGetBounds(QelObject* o, int* x0, int* y0, int* x1, int* y1) {
  QelPlain* p = P(o);
  int w = p->colour ? p->colour->width : 0, h = p->colour ? p->colour->height : 0;
  double ox = qelPlainResolveOrigin(p->originX, w, true), oy = qelPlainResolveOrigin(p->originY, h, false);
  // With zoom 200, angle 0 and a 100 by 50 image pivoted at its centre (50, 25), the corner (0, 0)
  // maps to (-50, -25) and (100, 50) maps to (150, 75). The cached box is then 200 by 100 at (-50,
  // -25).
  double sx = p->zoomX * 0.01, sy = p->zoomY * 0.01;
  double t = (p->angle * M_PI) * (1.0 / 180);
  double c = std::cos(t), s = std::sin(t);
  double sxc = sx * c, sxs = sx * s, sys = sy * s, syc = sy * c;
  int xs[4] = {*x0, *x1, *x0, *x1}, ys[4] = {*y0, *y0, *y1, *y1};
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    double X = xs[i] - ox, Y = ys[i] - oy;
    // The cast truncates toward zero, so -0.5 becomes 0. The grouping of the sums is kept so
    // rounding matches the mapping exactly.
    int xp = static_cast<int>((ox + sxc * X) + sxs * Y);
    int yp = static_cast<int>((oy - sys * X) + syc * Y);
    // The first corner seeds all four extremes, so no sentinel values are needed.
    if (i == 0 || xp < minX) minX = xp;
    if (i == 0 || xp > maxX) maxX = xp;
    if (i == 0 || yp < minY) minY = yp;
    if (i == 0 || yp > maxY) maxY = yp;
  }
  *x0 = minX, *y0 = minY, *x1 = maxX, *y1 = maxY;
}

// Code 1 asks whether the fast compositor can draw these pixmaps. Every other code answers 0.
int plainQuery(QelObject* o, int code) {
  return code == 1 ? qelComposeCanFastDraw(P(o)->colour, P(o)->alpha) : 0;
}

}  // namespace

// The codes are resolved against the extent: centre gives extent / 2, -100001 gives the extent on
// x and 0 on y, -100002 the reverse. Any other value is taken as a literal pixel position.
int qelPlainResolveOrigin(int value, int extent, bool isX) {
  switch (value) {
    case AFFINEOFFSET_CENTER: return extent / 2;
    case -100001: return isX ? extent : 0;
    case -100002: return isX ? 0 : extent;
    default: return value;
  }
}

QelObject* qelPlainCreateOfType(const QelObjectType* type, size_t instanceSize, size_t opsSize) {
  // Subtypes may pass larger instance and ops sizes but never smaller ones, because the Plain
  // fields and slots must fit.
  if (instanceSize < sizeof(QelPlain) || opsSize < sizeof(QelPlainOps)) return nullptr;
  QelObject* o = qelObjectCreate(type, instanceSize, opsSize);
  if (!o) return nullptr;
  QelPlainOps* ops = qelPlainOps(o);
  ops->destroy = opDestroy;
  ops->prepareJob = opPrepareJob;
  ops->coverPass = opCoverPass;
  ops->drawPass = opDrawPass;
  ops->createPixmaps = opCreatePixmaps;
  ops->attachPixmaps = opAttachPixmaps;
  ops->getColour = opGetColour;
  ops->getAlpha = opGetAlpha;
  ops->setPixmaps = opSetPixmaps;
  ops->setFlags = opSetFlags;
  ops->setOpacity = opSetOpacity;
  ops->setKernel = opSetKernel;
  ops->blendMode = opBlendMode;
  ops->setAngle = opSetAngle;
  ops->setZoom = opSetZoom;
  ops->setZoomXY = opSetZoomXY;
  ops->getBounds = opGetBounds;
  ops->setOrigin = opSetOrigin;
  o->query = plainQuery;
  QelPlain* p = P(o);
  // Defaults are full opacity (128 on the 0..128 scale), 100 percent zoom on both axes and a pivot
  // at the image centre.
  p->opacity = 128;
  p->zoomX = p->zoomY = 100;
  p->originX = p->originY = AFFINEOFFSET_CENTER;
  return o;
}

QelObject* qelPlainCreate(int width, int height, int colourFormat, int alphaFormat) {
  QelObject* o = qelPlainCreateOfType(&gQelObjectTypePlain, sizeof(QelPlain), sizeof(QelPlainOps));
  if (!o) return nullptr;
  if (qelPlainOps(o)->createPixmaps(o, width, height, colourFormat, alphaFormat) < 0) {
    opDestroy(o);
    return nullptr;
  }
  return o;
}

QelObject* qelPlainCreateFromPixmaps(QelPixmap* colour, QelPixmap* alpha) {
  QelObject* o = qelPlainCreateOfType(&gQelObjectTypePlain, sizeof(QelPlain), sizeof(QelPlainOps));
  // The pixmaps passed in are destroyed here too, so the caller never keeps ownership of them.
  if (!o) {
    qelPixmapDestroy(colour);
    qelPixmapDestroy(alpha);
    return nullptr;
  }
  if (qelPlainOps(o)->attachPixmaps(o, colour, alpha) < 0) {
    opDestroy(o);
    return nullptr;
  }
  return o;
}
