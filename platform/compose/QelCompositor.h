// The compositor: draws an ordered array of Plains (index 0 in front) into a target pixmap, band
// by band. The general path covers fully opaque NORMAL pixels front to back and blends the rest
// back to front through layer jobs; for 32-bit targets with the MMX profile the whole call goes
// to the fast compositor, which alone rotates and zooms.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelObject.h"

struct QelCompositorLayer {
  QelObject* object;     // not owned
  uint32_t* bandBuffer;  // bufferSize bytes
  void* job;
  size_t jobSize;
  int failed;
};

struct QelCompositorLayers {
  int count;
  QelCompositorLayer* entries;
};

struct QelCompositor {
  QelPixmap* target;     // not owned
  QelCompositorLayers* layers;
  uint32_t* coverage;
  int bandRows;
  size_t bufferSize;     // target width * 128; grows with a wider target
  int fast;
};

QelCompositor* qelCompositorCreate(QelPixmap* target);
int qelCompositorDestroy(QelCompositor* comp);
QelPixmap* qelCompositorSetTarget(QelCompositor* comp, QelPixmap* target);
int qelCompositorSetLayers(QelCompositor* comp, QelObject* const* objects, int count);
int qelCompositorDrawRect(QelCompositor* comp, int x, int y, int width, int height);
int qelCompositorDraw(QelCompositor* comp);
// The clipping shared by both paths; false when nothing is left.
bool qelCompositorClip(const QelPixmap* target, int* x, int* y, int* width, int* height);
