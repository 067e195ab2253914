/*
 * Checks that qelSoundSourceAlloc lays out header, ops and zeroed instance in one block, fills the
 * slots with defaults, and keeps only the link fields when the header is two words.
 */
#include "platform/util/QelSoundSourceAlloc.h"

#include <gtest/gtest.h>

TEST(QelSoundSourceAlloc, FullHeaderGetsInlineDefaults) {
  QelSoundSource* s = qelSoundSourceAlloc(sizeof(QelSoundSource), sizeof(QelSoundSourceOps), 40);
  ASSERT_NE(s, nullptr);
  auto* base = reinterpret_cast<unsigned char*>(s);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(s->ops), base + sizeof(QelSoundSource));
  // The ops sit right after the header, and the instance right after the ops.
  EXPECT_EQ(static_cast<unsigned char*>(s->instance), base + sizeof(QelSoundSource) + sizeof(QelSoundSourceOps));
  const auto* instance = static_cast<const unsigned char*>(s->instance);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(instance[i], 0) << i;
  EXPECT_EQ(s->lockRead(s, nullptr), 0);
  EXPECT_EQ(s->consumeAndLock(s, nullptr), 0);
  s->consume(s, nullptr);
  EXPECT_EQ(s->attach(s, nullptr), 0);
  s->detach(s, nullptr);
  EXPECT_EQ(s->query(s, 0), -1);
  // The default slots return 0, except query, which returns -1.
  EXPECT_EQ(s->reset(s), 0);
  EXPECT_EQ(s->ops->destroy(s), 0);
  EXPECT_EQ(qelSoundSourceFree(nullptr), 0);
}

TEST(QelSoundSourceAlloc, ShortHeaderKeepsOnlyTheLinks) {
  // Two words of header: the links, and no inline slots behind them.
  QelSoundSource* s = qelSoundSourceAlloc(2 * sizeof(void*), sizeof(QelSoundSourceOps) + 5, 8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(s->ops), reinterpret_cast<unsigned char*>(s) + 2 * sizeof(void*));
  // Even with so short a header, destroy still defaults to qelSoundSourceFree.
  EXPECT_EQ(s->ops->destroy, qelSoundSourceFree);
  // The instance starts after the ops area rounded to whole words.
  EXPECT_EQ(static_cast<unsigned char*>(s->instance),
            reinterpret_cast<unsigned char*>(s) + 2 * sizeof(void*) + 2 * sizeof(void*));
  s->ops->destroy(s);
}
