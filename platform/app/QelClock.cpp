/*
 * Two clock services, monotonic and virtual, of which gsQelClockEnv holds the installed one;
 * qelClockNow and qelClockSleep go through it. Virtual time is one atomic counter that only
 * sleeping and advancing move.
 */
#include "platform/app/QelClock.h"

#include <time.h>

#include <atomic>

namespace {

uint32_t monotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Truncating to 32 bits wraps the count about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

void monotonicSleep(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into ts, so a sleep cut short by a signal resumes with
  // only the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Read by sound and stream threads too, so it is atomic.
std::atomic<uint32_t> gVirtualNow{0};

uint32_t virtualNow() { return gVirtualNow.load(std::memory_order_acquire); }
// Returns at once: sleeping on virtual time only moves it forward.
void virtualSleep(uint32_t ms) { gVirtualNow.fetch_add(ms, std::memory_order_acq_rel); }

}  // namespace

const QelClockEnv qelMonotonicClockEnv = {"monotonic", monotonicNow, monotonicSleep};
const QelClockEnv qelVirtualClockEnv = {"virtual", virtualNow, virtualSleep};
const QelClockEnv* gsQelClockEnv = &qelMonotonicClockEnv;

uint32_t qelClockCalendarSeconds() { return static_cast<uint32_t>(time(nullptr)); }

uint32_t qelClockNow() { return gsQelClockEnv->now(); }
void qelClockSleep(uint32_t ms) { gsQelClockEnv->sleep(ms); }

void qelClockUseVirtual(uint32_t start) {
  // The time is set before the service is switched, so the first read through the virtual clock
  // sees start.
  gVirtualNow.store(start, std::memory_order_release);
  gsQelClockEnv = &qelVirtualClockEnv;
}

void qelClockAdvance(uint32_t ms) { gVirtualNow.fetch_add(ms, std::memory_order_acq_rel); }
void qelClockUseMonotonic() { gsQelClockEnv = &qelMonotonicClockEnv; }
bool qelClockIsVirtual() { return gsQelClockEnv == &qelVirtualClockEnv; }
