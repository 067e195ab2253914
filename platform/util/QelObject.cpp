/*
 * Builds the base "None" object type: its type record, its default operations table, and the
 * creator that every object goes through. qelObjectCreate zeroes one block, points the header at
 * the ops area in its tail, sets the default query, and copies the "None" slots into that area. A
 * derived type then overwrites slots in its own copy.
 */
#include "platform/util/QelObject.h"

#include "platform/util/QelMem.h"

const QelObjectType gQelObjectTypeNone = {nullptr, "None"};

namespace {

int noneDestroy(QelObject* object) {
  qelMemFree(object);
  return 0;
}

int noneIsA(const QelObject* object, const QelObjectType* type) {
  if (!object) return 0;
  // Walks the parent chain from the object's own type, so any object whose chain ends in "None"
  // answers 1 for gQelObjectTypeNone; a null object answers 0.
  for (const QelObjectType* t = object->type; t; t = t->parent)
    if (t == type) return 1;
  return 0;
}

void noneGetPosition(const QelObject* object, int* x, int* y) {
  if (x) *x = object->x;
  if (y) *y = object->y;
}

QelObject* noneSetPosition(QelObject* object, int x, int y) {
  object->x = x;
  object->y = y;
  return object;
}

int nonePrepareJob(QelObject*, void*, const void*, void*, void*, void*, size_t) { return -1; }
void noneReserved(QelObject*) {}
int noneQuery(QelObject*, int) { return 0; }

}  // namespace

const QelObjectOps gQelObjectNoneOps = {noneDestroy,    noneIsA,      noneGetPosition, noneSetPosition,
                                        nonePrepareJob, noneReserved, noneReserved};

QelObject* qelObjectCreate(const QelObjectType* type, size_t objectSize, size_t opsSize) {
  if (objectSize < sizeof(QelObject)) return nullptr;
  // The function pointers of the ops area must be aligned, whatever size the caller's fields add up to.
  const size_t opsOffset = (objectSize + alignof(void*) - 1) & ~(alignof(void*) - 1);
  auto* block = static_cast<unsigned char*>(qelMemAllocZero(opsOffset + opsSize));
  if (!block) return nullptr;
  auto* object = reinterpret_cast<QelObject*>(block);
  object->ops = reinterpret_cast<QelObjectOps*>(block + opsOffset);
  object->type = type;
  object->query = noneQuery;
  // When opsSize is smaller than the seven slots, the ops area stays all null pointers from the
  // zeroed allocation.
  if (opsSize >= sizeof(QelObjectOps)) *object->ops = gQelObjectNoneOps;
  return object;
}
