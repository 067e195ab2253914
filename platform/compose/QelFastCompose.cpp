// Fast compositor. Positions are 16.16 and summed in uint32, which equals the incremental 32-bit
// sums modulo 2^32; a wrapped position fails the ">= 0" test as a signed value. Each layer's
// pixmaps are tested again at every draw, since a Plain may change them after the layers were set.
#include "platform/compose/QelFastCompose.h"

#include <algorithm>
#include <cmath>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelBlend.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"

namespace {

bool is32(const QelPixmap* p) { return p && p->bitsPerPixel == 32 && p->pixelStep == 4; }
bool is8(const QelPixmap* p) { return p && p->bitsPerPixel == 8 && p->pixelStep == 1; }

bool intersect(int* x0, int* y0, int* x1, int* y1, int bx0, int by0, int bx1, int by1) {
  *x0 = std::max(*x0, bx0), *y0 = std::max(*y0, by0), *x1 = std::min(*x1, bx1), *y1 = std::min(*y1, by1);
  return *x0 < *x1 && *y0 < *y1;
}

inline int blendChannel(int s, int d, int w) {
  int v = d + (((s - d) * w) >> 7);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace

int qelComposeCanFastDraw(const QelPixmap* pixmap, const QelPixmap* alpha) {
  return is32(pixmap) && (!alpha || is8(alpha)) ? 1 : 0;
}

QelAffineStep qelComposeStepOf(int angle, int zoomX, int zoomY) {
  double t = (angle * M_PI) * (1.0 / 180);
  int zx = zoomX ? 6553600 / zoomX : 0, zy = zoomY ? 6553600 / zoomY : 0;
  double c = std::cos(t), s = std::sin(t);
  QelAffineStep st;
  st.columnX = static_cast<int32_t>(zx * c);
  st.columnY = static_cast<int32_t>(zy * s);
  st.rowX = static_cast<int32_t>(-zx * s);
  st.rowY = static_cast<int32_t>(zy * c);
  return st;
}

int qelComposeFastDraw(QelCompositor* c, int x, int y, int width, int height) {
  if (!c || !c->layers || !c->target) return -1;
  if (!qelCompositorClip(c->target, &x, &y, &width, &height)) return -1;
  for (int top = y; top < y + height; top += c->bandRows) {
    int rows = std::min(c->bandRows, y + height - top);
    qelComposeFastBand(c->target, c->layers, x, top, width, rows);
    c->target->ops->updateRect(c->target, x, top, width, rows);
  }
  return 0;
}

void qelComposeFastBand(QelPixmap* target, QelCompositorLayers* layers, int x, int y, int width, int height) {
  if (!is32(target)) return;
  for (int i = layers->count - 1; i >= 0; --i) {
    QelObject* o = layers->entries[i].object;
    if (!o) continue;
    QelPlain* p = qelPlainOf(o);
    QelPixmap* colour = p->colour;
    bool useAlpha = p->alpha && !(p->flags & QEL_PLAIN_IGNORE_ALPHA);
    if (!is32(colour) || (useAlpha && !is8(p->alpha)) || p->opacity <= 0) continue;
    // The drawable area is the part both pixmaps cover.
    int w = colour->width, h = colour->height;
    if (useAlpha) w = std::min(w, p->alpha->width), h = std::min(h, p->alpha->height);
    int x0 = x, y0 = y, x1 = x + width, y1 = y + height;
    if (p->angle != 0 || p->zoomX != 100 || p->zoomY != 100) {
      int bx = o->x + p->boundsX, by = o->y + p->boundsY;
      if (!intersect(&x0, &y0, &x1, &y1, bx, by, bx + p->boundsWidth, by + p->boundsHeight)) continue;
      QelAffineStep st = qelComposeStepOf(p->angle, p->zoomX, p->zoomY);
      qelComposeTransformed(target, p, x0, y0, x1 - x0, y1 - y0, &st);
      continue;
    }
    if (!intersect(&x0, &y0, &x1, &y1, o->x, o->y, o->x + w, o->y + h)) continue;
    int variant = (useAlpha ? 0 : 2) + (p->opacity >= 128 ? 1 : 0);
    int aw = x1 - x0, ah = y1 - y0;
    const uint8_t* src = colour->data + static_cast<ptrdiff_t>(y0 - o->y) * colour->stride + (x0 - o->x) * 4;
    const uint8_t* alpha =
        useAlpha ? p->alpha->data + static_cast<ptrdiff_t>(y0 - o->y) * p->alpha->stride + (x0 - o->x) : nullptr;
    uint8_t* dst = target->data + static_cast<ptrdiff_t>(y0) * target->stride + x0 * 4;
    qelBlendRowOps[variant * QEL_BLEND_MODE_COUNT + p->blendMode](
        src, alpha, dst, colour->stride - 4 * aw, useAlpha ? p->alpha->stride - aw : 0, target->stride - 4 * aw, aw, ah,
        std::min(p->opacity, 128));
  }
}

void qelComposeTransformed(QelPixmap* target, QelPlain* p, int x, int y, int width, int height,
                           const QelAffineStep* st) {
  QelPixmap* colour = p->colour;
  bool useAlpha = p->alpha && !(p->flags & QEL_PLAIN_IGNORE_ALPHA);
  int W = colour->width, H = colour->height;
  if (useAlpha) W = std::min(W, p->alpha->width), H = std::min(H, p->alpha->height);
  int tx = qelPlainResolveOrigin(p->originX, colour->width, true);
  int ty = qelPlainResolveOrigin(p->originY, colour->height, false);
  uint32_t hx = uint32_t(p->base.x + tx - x), hy = uint32_t(p->base.y + ty - y);
  uint32_t cx = uint32_t(st->columnX), cy = uint32_t(st->columnY), rx = uint32_t(st->rowX), ry = uint32_t(st->rowY);
  uint32_t rowSx = (uint32_t(tx) << 16) - hx * cx - hy * rx;
  uint32_t rowSy = (uint32_t(ty) << 16) - hx * cy - hy * ry;
  const int opacity = std::min(p->opacity, 128), mode = p->blendMode;
  const uint8_t* cdata = colour->data;
  const ptrdiff_t cstride = colour->stride;
  const uint8_t* adata = useAlpha ? p->alpha->data : nullptr;
  const ptrdiff_t astride = useAlpha ? p->alpha->stride : 0;
  const uint32_t limitX = uint32_t(W - 1), limitY = uint32_t(H - 1);
  for (int j = 0; j < height; ++j, rowSx += rx, rowSy += ry) {
    uint8_t* drow = target->data + static_cast<ptrdiff_t>(y + j) * target->stride + static_cast<ptrdiff_t>(x) * 4;
    uint32_t sx = rowSx, sy = rowSy;
    for (int i = 0; i < width; ++i, sx += cx, sy += cy) {
      if (int32_t(sx) < 0 || int32_t(sy) < 0) continue;
      uint32_t ix = sx >> 16, iy = sy >> 16;
      if (ix >= limitX || iy >= limitY) continue;
      int fx = (sx >> 8) & 255, fy = (sy >> 8) & 255, D = (fx * fy) >> 8;
      int w00 = 256 - fx - fy + D, w10 = fx - D, w01 = fy - D, w11 = D;
      const uint8_t* p0 = cdata + static_cast<ptrdiff_t>(iy) * cstride + static_cast<ptrdiff_t>(ix) * 4;
      const uint8_t* p1 = p0 + cstride;
      int w = opacity;
      if (adata) {
        const uint8_t* a0 = adata + static_cast<ptrdiff_t>(iy) * astride + ix;
        int a = (a0[0] * w00 + a0[1] * w10 + a0[astride] * w01 + a0[astride + 1] * w11) >> 8;
        w = (opacity * a) >> 7;
        if (w == 0) continue;
      }
      int sb = (p0[0] * w00 + p0[4] * w10 + p1[0] * w01 + p1[4] * w11) >> 8;
      int sg = (p0[1] * w00 + p0[5] * w10 + p1[1] * w01 + p1[5] * w11) >> 8;
      int sr = (p0[2] * w00 + p0[6] * w10 + p1[2] * w01 + p1[6] * w11) >> 8;
      uint8_t* d = drow + 4 * i;
      if (mode == 0) {
        d[0] = uint8_t(blendChannel(sb, d[0], w));
        d[1] = uint8_t(blendChannel(sg, d[1], w));
        d[2] = uint8_t(blendChannel(sr, d[2], w));
      } else {
        uint32_t dv = qelbpix::load32(d);
        qelbpix::store32(d, qelBlendPixelOps[mode](uint32_t(sr) << 16 | uint32_t(sg) << 8 | uint32_t(sb), dv, w));
      }
    }
  }
}
