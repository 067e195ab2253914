// Random numbers. Two generators live here and are never mixed:
// - MT19937 (QelRandom), bit for bit the standard one, because save chunks are scrambled with its
//   output and the script "random" draws from the shared state;
// - the engine rand, the linear congruential rule seed×214013+2531011 returning (seed>>16)&0x7FFF,
//   which transitions, jittering layer modules, weather and Lua's math.random rely on for their
//   0..32767 range. Its seed is 1 until a script seeds it.
#pragma once
#include <cstddef>
#include <cstdint>

// Word 0: outputs left before the next regeneration; words 1-624: the MT19937 state.
struct QelRandom {
  int32_t left;
  uint32_t state[624];
};

// Standard MT19937 initialisation; left = 0 so the next output regenerates. Null: the shared
// state, which is then marked seeded.
void qelRandomSeed(QelRandom* random, uint32_t seed);
// Next tempered output. Null: the shared state, seeded with 5489 first when nobody seeded it.
uint32_t qelRandomNext(QelRandom* random);
// The next n outputs into out, the same words qelRandomNext would give one by one; for long
// keystreams, where a call per word costs more than the word. random must not be null.
void qelRandomFill(QelRandom* random, uint32_t* out, size_t n);
QelRandom* qelRandomCreate(uint32_t seed);  // null when the allocation fails
void qelRandomDestroy(QelRandom* random);   // null allowed

constexpr int kQelRandMax = 0x7FFF;
int qelRand();                  // 0..32767
void qelSRand(uint32_t seed);
