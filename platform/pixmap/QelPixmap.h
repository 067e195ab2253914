// Pixmaps: a rectangle of pixels in one of ten memory formats behind a table of eight operations,
// so that screen views and wrapped foreign memory behave like ordinary pixmaps.
//
// Alpha throughout the library runs from 0 (transparent) to 128 (opaque); an 8-bit pixmap used as
// alpha or coverage holds 0..128. The address of pixel (x, y) is data + x * pixelStep + y * stride
// and is never checked against the size.
#pragma once
#include <cstddef>
#include <cstdint>

struct QelPixmap;
using QelPixmapReleaseHook = void (*)(QelPixmap* pixmap, void* user);

struct QelPixmapOps {
  int (*destroy)(QelPixmap* pixmap);
  void (*getSize)(QelPixmap* pixmap, int* width, int* height);
  QelPixmap* (*setSize)(QelPixmap* pixmap, int width, int height);
  uint8_t* (*pixelAddress)(QelPixmap* pixmap, int x, int y);
  void (*setLayout)(QelPixmap* pixmap, int format, void* data, int stride, int pixelStep);
  uint32_t (*getPixel)(QelPixmap* pixmap, int x, int y);
  void (*putPixel)(QelPixmap* pixmap, int x, int y, uint32_t value);
  void (*updateRect)(QelPixmap* pixmap, int x, int y, int width, int height);
};

enum : uint32_t {
  QEL_PIXMAP_RGB_ORDER = 2,         // bytes R, G, B (24-bit) or R, G, B, A (32-bit)
  QEL_PIXMAP_PER_PIXEL = 0x4000,    // blits that test this pixmap take the per-pixel path
};

struct QelPixmap {
  QelPixmapOps* ops;
  uint32_t flags;
  int capacityWidth;
  int capacityHeight;
  int width;
  int height;
  int stride;
  int pixelStep;
  int bitsPerPixel;
  int bytesPerPixel;
  uint8_t* data;
  void (*setReleaseHook)(QelPixmap* pixmap, QelPixmapReleaseHook hook, void* user);
  QelPixmapReleaseHook releaseHook;
  void* releaseUser;
};

// Format codes of creation, wrapping and setLayout.
enum QelPixmapFormat {
  QEL_FORMAT_XRGB32 = 0,   // word 0x00RRGGBB
  QEL_FORMAT_BGR24 = 1,    // bytes B, G, R
  QEL_FORMAT_RGB24 = 2,    // bytes R, G, B
  QEL_FORMAT_RGB565 = 3,
  QEL_FORMAT_RGB555 = 4,
  QEL_FORMAT_RGBA32 = 5,   // bytes R, G, B, A
  QEL_FORMAT_8 = 6,        // alpha, coverage or grey
  QEL_FORMAT_4 = 7,
  QEL_FORMAT_2 = 8,
  QEL_FORMAT_1 = 9,        // pixel x in bit x mod 32 of word x / 32
};

struct QelRect {
  int x, y, width, height;
};

// Address of pixel (x, y); nothing is checked.
inline uint8_t* qelPixmapAt(const QelPixmap* p, int x, int y) {
  return p->data + static_cast<ptrdiff_t>(x) * p->pixelStep + static_cast<ptrdiff_t>(y) * p->stride;
}

// What one picture may take, counted at 32 bits a pixel (the colour pixmap every picture ends
// in): outside data (an image header, a table row, a script's size) must not make the engine
// allocate gigabytes. 8192 x 8192 fits; so does a tall roll of 800 x 20000.
constexpr size_t kQelImageMaxBytes = size_t(256) << 20;
constexpr long long kQelImageMaxPixels = static_cast<long long>(kQelImageMaxBytes / 4);
// True when a width x height picture (both at least 1) stays within kQelImageMaxBytes; each side
// is checked alone first, so the product cannot overflow.
constexpr bool qelImageSizeAllowed(long long width, long long height) {
  return width >= 1 && height >= 1 && width <= kQelImageMaxPixels && height <= kQelImageMaxPixels &&
         width * height <= kQelImageMaxPixels;
}

// Creation and description. Creation returns null for negative or overflowing sizes and when
// memory runs out.
QelPixmap* qelPixmapCreate(int width, int height, int format);
QelPixmap* qelPixmapWrap(int width, int height, int format, void* data, int stride, int pixelStep);
QelPixmap* qelPixmapClone(QelPixmap* pixmap);
void qelPixmapInit8(QelPixmap* header, int width, int height, void* data, int stride);
void qelPixmapInitInterleaved(QelPixmap* colour, QelPixmap* alpha, int width, int height, int format,
                              int stride, void* data);
int qelPixmapDestroy(QelPixmap* pixmap);   // null allowed
// True for the 1-byte grey colour view of an interleaved row buffer (reads v * 0x010101).
bool qelPixmapIsGreyView(const QelPixmap* pixmap);

// Fills.
void qelPixmapFillRect(QelPixmap* pixmap, int x, int y, int width, int height, uint32_t colour);
void qelPixmapFillAll(QelPixmap* pixmap, uint32_t colour);
void qelPixmapFill(QelPixmap* pixmap, uint32_t colour);

// Copies used by qelPixmapBlit after it has clipped.
void qelPixmapCopyRows(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height);
void qelPixmapCopyPixels(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height);

// Masked blits through an 8-bit mask (0..128).
void qelPixmapBlitMaskAt(QelPixmap* dst, int x, int y, QelPixmap* src, const QelRect* srcRect,
                         QelPixmap* mask, int maskX, int maskY);
void qelPixmapBlitMasked(QelPixmap* dst, int x, int y, QelPixmap* src, const QelRect* srcRect, QelPixmap* mask);

// Alpha utilities.
void qelPixmapScaleAlpha(QelPixmap* pixmap);
void qelPixmapFadeMap(QelPixmap* alpha, int x, int y, QelPixmap* map, int mx, int my, int width, int height,
                      int threshold, int rate, int slope);
void qelPixmapToAlpha(QelPixmap* alpha, int x, int y, QelPixmap* src, int sx, int sy, int width, int height,
                      int invert);
void qelPixmapCopyShifted(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height,
                          int shift);

// Blur convolutions; kernel is kernelWidth x kernelHeight weights, row by row, both sizes odd.
void qelPixmapConvolve(QelPixmap* dst, int x, int y, QelPixmap* src, int sx, int sy, int width, int height,
                       const uint32_t* kernel, int kernelWidth, int kernelHeight);
void qelPixmapConvolveAlpha(QelPixmap* dstColour, QelPixmap* dstAlpha, int x, int y, QelPixmap* srcColour,
                            QelPixmap* srcAlpha, int sx, int sy, int width, int height, const uint32_t* kernel,
                            int kernelWidth, int kernelHeight);

// Power-of-two box reduction by 2^n.
QelPixmap* qelPixmapReduce(QelPixmap* dst, QelPixmap* src, int n);

// Module start of the pixmap area; nothing to set up.
int qelPixmapModuleStart();
