/*
 * Tests the object base. Type records form a parent chain that ends at gQelObjectTypeNone.
 * qelObjectCreate allocates the object's fields and its own copy of the operations table in one
 * block, filling that table from the none operations only when the table area is big enough.
 */
#include "platform/util/QelObject.h"

#include <gtest/gtest.h>

namespace {

const QelObjectType kPlain = {&gQelObjectTypeNone, "Plain"};
// Letter's parent is Plain, whose parent is the none type, giving a three-step chain.
const QelObjectType kLetter = {&kPlain, "Letter"};

struct Wide {
  QelObject head;
  char odd[3];  // makes the object size not a multiple of the pointer size
};

}  // namespace

TEST(QelObject, IsAFollowsTheParentChain) {
  QelObject* letter = qelObjectCreate(&kLetter, sizeof(QelObject), sizeof(QelObjectOps));
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ(letter->ops->isA(letter, &kLetter), 1);
  EXPECT_EQ(letter->ops->isA(letter, &kPlain), 1);
  EXPECT_EQ(letter->ops->isA(letter, &gQelObjectTypeNone), 1);
  const QelObjectType other = {&gQelObjectTypeNone, "Letter"};  // same name, another record
  EXPECT_EQ(letter->ops->isA(letter, &other), 0);
  // A null object is of no type.
  EXPECT_EQ(letter->ops->isA(nullptr, &kLetter), 0);
  EXPECT_EQ(letter->ops->destroy(letter), 0);
}

TEST(QelObject, NoneOperationsAndOwnTable) {
  // Wide gives the fields an odd size, and the table area gets one pointer slot beyond
  // QelObjectOps.
  QelObject* object = qelObjectCreate(&gQelObjectTypeNone, sizeof(Wide), sizeof(QelObjectOps) + sizeof(void*));
  ASSERT_NE(object, nullptr);
  // The table lies behind the fields, aligned, inside the same block.
  const auto opsAt = reinterpret_cast<uintptr_t>(object->ops);
  EXPECT_EQ(opsAt % alignof(void*), 0u);
  EXPECT_GE(opsAt, reinterpret_cast<uintptr_t>(object) + sizeof(Wide));
  // The table is the object's own copy, not gQelObjectNoneOps itself.
  EXPECT_NE(object->ops, &gQelObjectNoneOps);
  // The none query answers 0, setPosition returns the object, and getPosition accepts a null
  // output pointer.
  EXPECT_EQ(object->query(object, 1), 0);
  EXPECT_EQ(object->ops->setPosition(object, 12, -7), object);
  int x = 0, y = 0;
  object->ops->getPosition(object, &x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, -7);
  object->ops->getPosition(object, nullptr, &y);
  // The none prepareJob refuses with -1.
  EXPECT_EQ(object->ops->prepareJob(object, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1);
  // Changing this object's table leaves every other object alone.
  object->ops->reserved5 = nullptr;
  EXPECT_NE(gQelObjectNoneOps.reserved5, nullptr);
  object->ops->destroy(object);
}

TEST(QelObject, SmallOpsAreaIsNotFilledAndTooSmallObjectsFail) {
  QelObject* object = qelObjectCreate(&gQelObjectTypeNone, sizeof(QelObject), 3 * sizeof(void*));
  ASSERT_NE(object, nullptr);
  // Three pointers are smaller than QelObjectOps, so the table is left unfilled and destroy is
  // null; the none destroy is called directly instead.
  EXPECT_EQ(object->ops->destroy, nullptr);
  gQelObjectNoneOps.destroy(object);
  // An object size smaller than QelObject is refused.
  EXPECT_EQ(qelObjectCreate(&gQelObjectTypeNone, sizeof(QelObject) - 1, sizeof(QelObjectOps)), nullptr);
}
