// Library objects. An object is one allocation that holds its header, its type's own fields and,
// at the end, its own copy of the operations table; a derived type copies the base slots and then
// overwrites or adds its own, so every object can be called through the slots of any ancestor.
// Types form a chain of records ("None" here, "Plain" and "Letter" built on it elsewhere).
#pragma once
#include <cstddef>

struct QelObjectType {
  const QelObjectType* parent;  // null for "None"
  const char* name;
};

extern const QelObjectType gQelObjectTypeNone;

struct QelObject;

// The seven slots every object type's table begins with.
struct QelObjectOps {
  int (*destroy)(QelObject* object);                                  // 0: frees the allocation
  int (*isA)(const QelObject* object, const QelObjectType* type);     // 1: 1 for the type or an ancestor
  void (*getPosition)(const QelObject* object, int* x, int* y);       // 2: out pointers may be null
  QelObject* (*setPosition)(QelObject* object, int x, int y);         // 3
  // 4: the drawing preparation a type may implement; -1 when it does not.
  int (*prepareJob)(QelObject* object, void* target, const void* rect, void* coverage,
                    void* bandBuffer, void* job, size_t jobSize);
  void (*reserved5)(QelObject* object);
  void (*reserved6)(QelObject* object);
};

struct QelObject {
  QelObjectOps* ops;                             // the table at the end of this allocation
  const QelObjectType* type;
  int (*query)(QelObject* object, int code);     // default answers 0 to every code
  int x, y;                                      // position used by getPosition / setPosition
};

// One zeroed block of objectSize (rounded up to pointer alignment) + opsSize bytes; the ops area is
// its tail. The "None" slots are copied into it when it holds all seven. Null when objectSize cannot
// hold the header or the allocation fails.
QelObject* qelObjectCreate(const QelObjectType* type, size_t objectSize, size_t opsSize);

// The "None" operations, for derived types that keep or call them.
extern const QelObjectOps gQelObjectNoneOps;
