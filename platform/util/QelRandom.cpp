#include "platform/util/QelRandom.h"

#include <algorithm>
#include <atomic>

#include "platform/util/QelMem.h"

namespace {

constexpr int kN = 624;
constexpr int kM = 397;

// The shared state is used from the main thread only (the application seeds it, the script
// "random" draws from it), so it takes no lock.
QelRandom gShared;
bool gSharedSeeded = false;

// The three runs of the standard twist, split where (i + 1) and (i + M) wrap, so no index is
// reduced modulo N in the loop.
inline uint32_t twist(uint32_t upper, uint32_t lower, uint32_t far) {
  const uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
  return far ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
}

void regenerate(QelRandom* r) {
  uint32_t* mt = r->state;
  int i = 0;
  for (; i < kN - kM; ++i) mt[i] = twist(mt[i], mt[i + 1], mt[i + kM]);
  for (; i < kN - 1; ++i) mt[i] = twist(mt[i], mt[i + 1], mt[i + kM - kN]);
  mt[kN - 1] = twist(mt[kN - 1], mt[0], mt[kM - 1]);
  r->left = kN;
}

inline uint32_t temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// Transitions and weather may draw from the engine rand on other threads one day; an atomic
// update keeps the sequence intact without a lock.
std::atomic<uint32_t> gRandSeed{1};

}  // namespace

void qelRandomSeed(QelRandom* random, uint32_t seed) {
  if (!random) {
    random = &gShared;
    gSharedSeeded = true;
  }
  random->state[0] = seed;
  for (int i = 1; i < kN; ++i) {
    const uint32_t prev = random->state[i - 1];
    random->state[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
  }
  random->left = 0;
}

uint32_t qelRandomNext(QelRandom* random) {
  if (!random) {
    if (!gSharedSeeded) qelRandomSeed(nullptr, 5489);
    random = &gShared;
  }
  if (random->left <= 0) regenerate(random);
  const uint32_t y = random->state[kN - random->left];
  --random->left;
  return temper(y);
}

void qelRandomFill(QelRandom* random, uint32_t* out, size_t n) {
  while (n > 0) {
    if (random->left <= 0) regenerate(random);
    const uint32_t* from = random->state + (kN - random->left);
    const size_t take = std::min(n, static_cast<size_t>(random->left));
    for (size_t k = 0; k < take; ++k) out[k] = temper(from[k]);
    random->left -= static_cast<int32_t>(take);
    out += take;
    n -= take;
  }
}

QelRandom* qelRandomCreate(uint32_t seed) {
  auto* random = static_cast<QelRandom*>(qelMemAlloc(sizeof(QelRandom)));
  if (random) qelRandomSeed(random, seed);
  return random;
}

void qelRandomDestroy(QelRandom* random) { qelMemFree(random); }

int qelRand() {
  uint32_t seed = gRandSeed.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = seed * 214013u + 2531011u;
  } while (!gRandSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & kQelRandMax);
}

void qelSRand(uint32_t seed) { gRandSeed.store(seed, std::memory_order_relaxed); }
