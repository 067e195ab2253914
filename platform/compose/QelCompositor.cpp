// General compositor: layer jobs, bands of 32 rows, coverage bits per target pixel.
#include "platform/compose/QelCompositor.h"

#include <algorithm>
#include <cstring>

#include "platform/blit/QelBpix.h"
#include "platform/compose/QelFastCompose.h"
#include "platform/compose/QelPlain.h"
#include "platform/util/QelMem.h"

namespace {

void freeLayers(QelCompositorLayers* t) {
  if (!t) return;
  for (int i = 0; i < t->count; ++i) {
    qelMemFree(t->entries[i].bandBuffer);
    qelMemFree(t->entries[i].job);
  }
  qelMemFree(t);
}

// One band of 32 rows at 4 bytes per pixel, so 128 bytes per pixel column. For example, a width of
// 640 gives 81920 bytes. A width of zero or less still gets 128 bytes.
size_t bufferBytes(const QelPixmap* target) { return static_cast<size_t>(target->width > 0 ? target->width : 1) * 128; }

// Grows the coverage and band buffers to a wider target; the contents need not survive.
bool growBuffers(QelCompositor* c, size_t bytes) {
  // Buffers only ever grow, so a narrower target keeps the larger buffers.
  if (bytes <= c->bufferSize) return true;
  auto* cov = static_cast<uint32_t*>(qelMemAllocZero(bytes));
  if (!cov) return false;
  if (c->layers) {
    for (int i = 0; i < c->layers->count; ++i) {
      auto* band = static_cast<uint32_t*>(qelMemAllocZero(bytes));
      if (!band) {
        qelMemFree(cov);
        return false;
      }
      // Each layer's buffer is swapped as soon as its replacement exists. The coverage buffer and
      // bufferSize change only after every layer has succeeded.
      qelMemFree(c->layers->entries[i].bandBuffer);
      c->layers->entries[i].bandBuffer = band;
    }
  }
  qelMemFree(c->coverage);
  c->coverage = cov;
  c->bufferSize = bytes;
  return true;
}

}  // namespace

QelCompositor* qelCompositorCreate(QelPixmap* target) {
  if (!target) return nullptr;
  auto* c = static_cast<QelCompositor*>(qelMemAllocZero(sizeof(QelCompositor)));
  if (!c) return nullptr;
  c->target = target;
  c->bandRows = 32;
  c->bufferSize = bufferBytes(target);
  c->coverage = static_cast<uint32_t*>(qelMemAllocZero(c->bufferSize));
  if (!c->coverage) {
    qelMemFree(c);
    return nullptr;
  }
  return c;
}

int qelCompositorDestroy(QelCompositor* c) {
  if (!c) return 0;
  freeLayers(c->layers);
  qelMemFree(c->coverage);
  qelMemFree(c);
  return 0;
}

QelPixmap* qelCompositorSetTarget(QelCompositor* c, QelPixmap* target) {
  if (!c) return nullptr;
  QelPixmap* previous = c->target;
  // The target changes only when the buffers fit it. The previous target is returned either way.
  if (target && growBuffers(c, bufferBytes(target))) c->target = target;
  return previous;
}

int qelCompositorSetLayers(QelCompositor* c, QelObject* const* objects, int count) {
  if (!c || count <= 0 || !objects) return -1;
  // The table header and its entries share one allocation, with the entries placed right after the
  // header. This is why freeLayers frees only the job and band buffers per entry.
  size_t bytes = sizeof(QelCompositorLayers) + sizeof(QelCompositorLayer) * static_cast<size_t>(count);
  auto* t = static_cast<QelCompositorLayers*>(qelMemAllocZero(bytes));
  if (!t) return -1;
  t->entries = reinterpret_cast<QelCompositorLayer*>(t + 1);
  t->count = count;
  // The fast path needs the MMX profile and every object to answer query(object, 1) with a
  // non-zero value. One null object turns it off.
  int fast = qelBpixHasMmx() == 1;
  for (int i = 0; i < count; ++i) {
    t->entries[i].object = objects[i];
    t->entries[i].bandBuffer = static_cast<uint32_t*>(qelMemAllocZero(c->bufferSize));
    if (!t->entries[i].bandBuffer) {
      freeLayers(t);
      return -1;
    }
    if (!objects[i] || !objects[i]->query || !objects[i]->query(objects[i], 1)) fast = 0;
  }
  // The old table is freed only once the new one is complete. After any failure the compositor
  // keeps its previous layers.
  freeLayers(c->layers);
  c->layers = t;
  c->fast = fast;
  return 0;
}

bool qelCompositorClip(const QelPixmap* target, int* x, int* y, int* width, int* height) {
  if (*width == 0 || *height == 0) return false;
  // A negative width or height means the whole target. For example, x = -10 and width = 50 on a
  // target 40 wide becomes x = 0 and width 40.
  if (*width < 0) *width = target->width;
  if (*height < 0) *height = target->height;
  if (*x < 0) *width += *x, *x = 0;
  if (*y < 0) *height += *y, *y = 0;
  if (*x + *width >= target->width) *width = target->width - *x;
  if (*y + *height >= target->height) *height = target->height - *y;
  return *width >= 1 && *height >= 1;
}

int qelCompositorDrawRect(QelCompositor* c, int x, int y, int width, int height) {
  // This check runs before the checks on layers and target; qelComposeFastDraw repeats them
  // itself.
  if (c && c->fast && c->target && qelComposeCanFastDraw(c->target, nullptr))
    return qelComposeFastDraw(c, x, y, width, height);
  if (!c || !c->layers || !c->target) return -1;
  QelPixmap* target = c->target;
  if (!qelCompositorClip(target, &x, &y, &width, &height)) return -1;
  QelCompositorLayers* t = c->layers;
  QelRect rect{x, y, width, height};
  for (int i = 0; i < t->count; ++i) {
    QelCompositorLayer& l = t->entries[i];
    // A layer counts as failed until its job is prepared, so null objects drop out of both passes.
    l.failed = 1;
    if (!l.object) continue;
    auto* ops = qelPlainOps(l.object);
    int r;
    // A positive result is the job size still needed; the buffer is replaced and the call retried.
    // Zero means ready. If the allocation fails, r stays positive and the layer is marked failed.
    while ((r = ops->prepareJob(l.object, target, &rect, c->coverage, l.bandBuffer, l.job, l.jobSize)) > 0) {
      void* job = qelMemAlloc(static_cast<size_t>(r));
      if (!job) break;
      qelMemFree(l.job);
      l.job = job, l.jobSize = static_cast<size_t>(r);
    }
    l.failed = r != 0;
  }
  // One coverage bit per target pixel, rounded up to 32-bit words. For example, a width of 100
  // needs 4 words, or 16 bytes per row.
  size_t coverageRowBytes = static_cast<size_t>((target->width + 31) / 32) * 4;
  for (int top = y; top < y + height; top += c->bandRows) {
    int rows = std::min(c->bandRows, y + height - top);
    QelRect band{x, top, width, rows};
    std::memset(c->coverage, 0, std::min(c->bufferSize, coverageRowBytes * c->bandRows));
    // Coverage runs front to back from index 0. Drawing then runs back to front, so front layers
    // blend last.
    for (int i = 0; i < t->count; ++i)
      if (!t->entries[i].failed) qelPlainOps(t->entries[i].object)->coverPass(t->entries[i].object, target, &band, t->entries[i].job);
    for (int i = t->count - 1; i >= 0; --i)
      if (!t->entries[i].failed) qelPlainOps(t->entries[i].object)->drawPass(t->entries[i].object, target, &band, t->entries[i].job);
    target->ops->updateRect(target, x, top, width, rows);
  }
  return 0;
}

int qelCompositorDraw(QelCompositor* c) {
  if (!c || !c->target) return -1;
  return qelCompositorDrawRect(c, 0, 0, c->target->width, c->target->height);
}
