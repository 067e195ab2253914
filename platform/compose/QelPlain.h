// "Plain": the library's drawable image. A colour pixmap and an optional 0..128 alpha pixmap at a
// position, with opacity, one of the 15 blend modes, rotation, zoom, a pivot and a blur applied
// once to the pixels. The general compositor draws Plains unrotated through layer jobs; the fast
// compositor alone applies rotation and zoom.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelObject.h"

extern const QelObjectType gQelObjectTypePlain;

// Origin codes (pivot inside the colour pixmap).
enum {
  AFFINEOFFSET_CENTER = -100000,   // x: width / 2, y: height / 2
  AFFINEOFFSET_TOP = -100001,      // x: width, y: 0
  AFFINEOFFSET_RIGHT = -100001,
  AFFINEOFFSET_BOTTOM = -100002,   // x: 0, y: height
  AFFINEOFFSET_LEFT = -100002,
};

enum : int { QEL_PLAIN_IGNORE_ALPHA = 0x100 };

struct QelPlain {
  QelObject base;
  QelPixmap* colour;   // owned
  QelPixmap* alpha;    // owned, 0..128, or null
  int flags;
  int opacity;         // 0..128
  int blendMode;
  uint32_t* kernel;    // owned copy of the blur weights
  int kernelWidth, kernelHeight;
  int angle;
  int zoomX, zoomY;
  int originX, originY;
  int boundsX, boundsY, boundsWidth, boundsHeight;
};

struct QelPlainOps {
  int (*destroy)(QelObject* object);
  int (*isA)(const QelObject* object, const QelObjectType* type);
  void (*getPosition)(const QelObject* object, int* x, int* y);
  QelObject* (*setPosition)(QelObject* object, int x, int y);
  int (*prepareJob)(QelObject* object, void* target, const void* rect, void* coverage, void* bandBuffer, void* job,
                    size_t jobSize);
  void (*coverPass)(QelObject* object, QelPixmap* target, const QelRect* rect, void* job);
  void (*drawPass)(QelObject* object, QelPixmap* target, const QelRect* rect, void* job);
  int (*createPixmaps)(QelObject* object, int width, int height, int colourFormat, int alphaFormat);
  int (*attachPixmaps)(QelObject* object, QelPixmap* colour, QelPixmap* alpha);   // takes both even on failure
  QelPixmap* (*getColour)(QelObject* object);
  QelPixmap* (*getAlpha)(QelObject* object);
  QelObject* (*setPixmaps)(QelObject* object, QelPixmap* colour, QelPixmap* alpha);
  QelObject* (*setFlags)(QelObject* object, int flags);
  void (*setOpacity)(QelObject* object, int value);
  void (*setKernel)(QelObject* object, const uint32_t* weights, int width, int height);
  int (*blendMode)(QelObject* object, int mode);
  void (*setAngle)(QelObject* object, int degrees);
  void (*setZoom)(QelObject* object, int percent);
  void (*setZoomXY)(QelObject* object, int percentX, int percentY);
  void (*getBounds)(QelObject* object, int* x0, int* y0, int* x1, int* y1);
  void (*setOrigin)(QelObject* object, int x, int y);
};

QelObject* qelPlainCreateOfType(const QelObjectType* type, size_t instanceSize, size_t opsSize);
QelObject* qelPlainCreate(int width, int height, int colourFormat, int alphaFormat);
QelObject* qelPlainCreateFromPixmaps(QelPixmap* colour, QelPixmap* alpha);

inline QelPlainOps* qelPlainOps(QelObject* object) { return reinterpret_cast<QelPlainOps*>(object->ops); }
inline QelPlain* qelPlainOf(QelObject* object) { return reinterpret_cast<QelPlain*>(object); }

// The pivot of an origin value along one axis (isX selects the x meaning of the codes).
int qelPlainResolveOrigin(int value, int extent, bool isX);
