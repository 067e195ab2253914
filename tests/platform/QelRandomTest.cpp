#include "platform/util/QelRandom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The shared states are process-wide; each test seeds what it reads, but for the one that reads
// the unseeded start.

TEST(QelRandom, Mt19937ReferenceOutputs) {
  QelRandom* r = qelRandomCreate(5489);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(qelRandomNext(r), 3499211612u);
  EXPECT_EQ(qelRandomNext(r), 581869302u);
  EXPECT_EQ(qelRandomNext(r), 3890346734u);
  uint32_t last = 0;
  for (int i = 4; i <= 10000; ++i) last = qelRandomNext(r);
  EXPECT_EQ(last, 4123659995u);  // the 10000th output, as the C++ standard gives for mt19937
  qelRandomDestroy(r);
  qelRandomDestroy(nullptr);
}

TEST(QelRandom, FillGivesTheSameWordsAsNext) {
  // Runs of lengths that end before, on and across a regeneration, mixed with single draws; the
  // 10000th output is the reference value above.
  QelRandom one, bulk;
  qelRandomSeed(&one, 5489);
  qelRandomSeed(&bulk, 5489);
  std::vector<uint32_t> words;
  size_t drawn = 0;
  for (size_t run : {1u, 623u, 624u, 625u, 1u, 0u, 1248u, 2000u}) {
    words.assign(run, 0);
    qelRandomFill(&bulk, words.data(), run);
    for (size_t k = 0; k < run; ++k) ASSERT_EQ(words[k], qelRandomNext(&one)) << "word " << drawn + k;
    drawn += run;
    ASSERT_EQ(qelRandomNext(&bulk), qelRandomNext(&one)) << "after word " << drawn;
    ++drawn;
  }
  words.assign(10000 - drawn, 0);
  qelRandomFill(&bulk, words.data(), words.size());
  EXPECT_EQ(words.back(), 4123659995u);
}

TEST(QelRandom, OtherSeedMatchesReferenceInit) {
  QelRandom r;
  qelRandomSeed(&r, 1);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.state[0], 1u);
  EXPECT_EQ(r.state[1], 1812433254u);
  EXPECT_EQ(qelRandomNext(&r), 1791095845u);
  EXPECT_EQ(qelRandomNext(&r), 4282876139u);
  EXPECT_EQ(r.left, 622);
}

TEST(QelRandom, SharedStateSeedsItselfWith5489Once) {
  // Unseeded, the shared state starts as seed 5489 would; an explicit seed restarts it. Other
  // tests of the binary may have drawn from it already, so the start is read in a process of its
  // own: the threadsafe death-test style starts the binary again for this test alone.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool fresh = qelRandomNext(nullptr) == 3499211612u && qelRandomNext(nullptr) == 581869302u;
        qelRandomSeed(nullptr, 5489);
        const bool reseeded = qelRandomNext(nullptr) == 3499211612u;
        qelRandomSeed(nullptr, 1);
        const bool other = qelRandomNext(nullptr) == 1791095845u;
        std::fprintf(stderr, "fresh %d reseeded %d other %d\n", fresh, reseeded, other);
        std::exit(fresh && reseeded && other ? 0 : 1);
      },
      testing::ExitedWithCode(0), "fresh 1 reseeded 1 other 1");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(QelRandom, EngineRandSequence) {
  qelSRand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expected) EXPECT_EQ(qelRand(), e);
  qelSRand(12345);
  EXPECT_EQ(qelRand(), static_cast<int>(((12345u * 214013u + 2531011u) >> 16) & 0x7FFF));
  qelSRand(1);
  EXPECT_EQ(qelRand(), 41);
  for (int i = 0; i < 100000; ++i) {
    const int v = qelRand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kQelRandMax);
  }
}
