// A pixmap owned by a test, with short pixel access.
#pragma once
#include "platform/pixmap/QelPixmap.h"

struct Pm {
  QelPixmap* p;
  explicit Pm(QelPixmap* q) : p(q) {}
  ~Pm() { qelPixmapDestroy(p); }
  Pm(const Pm&) = delete;
  Pm& operator=(const Pm&) = delete;
  uint32_t get(int x, int y) const { return p->ops->getPixel(p, x, y); }
  void put(int x, int y, uint32_t v) const { p->ops->putPixel(p, x, y, v); }
};
