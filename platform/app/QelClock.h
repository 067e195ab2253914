// The millisecond clock and sleep, as a replaceable service. The real clock is CLOCK_MONOTONIC;
// tests install the virtual clock, whose time moves only when a test advances it or the main
// loop sleeps, so every tick, frame and sound position is reproducible.
#pragma once
#include <cstdint>

struct QelClockEnv {
  const char* name;
  uint32_t (*now)();            // ms; wraps at 2^32, callers subtract in unsigned
  void (*sleep)(uint32_t ms);
};

extern const QelClockEnv qelMonotonicClockEnv;
extern const QelClockEnv qelVirtualClockEnv;
extern const QelClockEnv* gsQelClockEnv;  // the installed clock (monotonic unless replaced)

uint32_t qelClockNow();
void qelClockSleep(uint32_t ms);

// Seconds since the epoch, for seeding generators; not part of the tick clock.
uint32_t qelClockCalendarSeconds();

// Virtual clock: installs it at `start` ms; Advance moves it on. Sleeping on it advances it too.
void qelClockUseVirtual(uint32_t start = 0);
void qelClockAdvance(uint32_t ms);
void qelClockUseMonotonic();
// True while the virtual clock is installed: nothing may then block on real time.
bool qelClockIsVirtual();
