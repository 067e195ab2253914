// Shared inside platform/codec only: the size limits every decoder applies to outside images,
// placing an image on its targets, and the row writer both readers hand their decoded rows to.
#pragma once
#include <cstddef>

#include "platform/pixmap/QelPixmap.h"

// Bytes of a width x height image of bytesPerPixel, or 0, with a log line that says why, when a
// side is below 1 or the picture would pass kQelImageMaxBytes (platform/pixmap/QelPixmap.h).
// Callers ask before anything is allocated or inflated.
size_t qelCodecImageBytes(const char* format, long long width, long long height, int bytesPerPixel);

// Mode 0x100 sizes both targets to the image and keeps (x, y); otherwise the image's offset moves
// (x, y).
void qelCodecPlace(QelPixmap* colour, QelPixmap* alpha, int mode, int width, int height, int offsetX,
                   int offsetY, int* x, int* y);

// Draws rows decoded rows of one image at (x, y) of the targets. srcAlpha is the image's alpha
// view or null, on the 0..128 scale, or on 0..255 with scaleAlpha (then rescaled where it is
// used, perhaps in place); blend selects the drawing mode:
//   copy:  the colour; the image alpha into the alpha target, or the target filled opaque;
//   blend: without image alpha as copy; through the image alpha as a mask without an alpha
//          target; colour and alpha composited onto both targets with one.
void qelCodecDrawRows(QelPixmap* colour, QelPixmap* alpha, int x, int y, QelPixmap* srcColour,
                      QelPixmap* srcAlpha, int width, int rows, bool blend, bool scaleAlpha);
