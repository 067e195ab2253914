#include "platform/headless/QelNullSound.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/app/QelClock.h"
#include "platform/sound/QelMixer.h"
#include "platform/util/QelMem.h"

namespace {

int nullModuleInit() { return 0; }
void nullModuleTerm() {}

// ---- pulled by the caller --------------------------------------------------------------------

struct PulledDevice {
  QelMixCallback mix;
  int frames;
  int duration;  // 0.1 ms
};

PulledDevice* pulled(QelMixer* mixer) { return static_cast<PulledDevice*>(mixer->device); }

int pulledOpen(QelMixer* mixer) {
  PulledDevice* d = pulled(mixer);
  d->frames = qelSoundFramesPerBuffer(mixer->rate);
  d->duration = qelSoundBufferDuration(d->frames, mixer->rate);
  return 0;
}
void pulledClose(QelMixer*) {}
int pulledQuery(QelMixer* mixer, int code) { return code == 0 ? pulled(mixer)->duration : code == 1 ? 0 : -1; }
void pulledSetMix(QelMixer* mixer, QelMixCallback fn) { pulled(mixer)->mix = fn; }

// ---- paced by a thread -----------------------------------------------------------------------

struct TimedState {
  QelMixer* mixer;
  std::atomic<QelMixCallback> mix{nullptr};
  std::atomic<int64_t> buffers{0};
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable settled;  // the thread has looked at the time, or rests
  bool stopping = false;
  bool woken = false;      // under lock: a track started since the last mix began
  bool poked = false;      // under lock: a test moved the virtual clock and waits (settle)
  bool resting = true;     // under lock: no track plays; the thread waits for a wake
  int64_t checkedAt = -1;  // under lock: the time (ns, its clock) up to which every due buffer is taken
  std::thread thread;
};

struct TimedDevice {
  TimedState* state;
  int frames;
  int duration;
};

TimedDevice* timed(QelMixer* mixer) { return static_cast<TimedDevice*>(mixer->device); }

// The device's time in ns: the installed clock when it is the virtual one (tests), so that a sound
// lasts as long on it as the test's ticks say; else the monotonic clock.
int64_t deviceNow(bool virtualClock) {
  if (virtualClock) return static_cast<int64_t>(qelClockNow()) * 1000000;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A sound card takes one buffer each time one has played: from the moment a track starts, buffer
// k (from 0) is taken when k + 1 buffers' time has passed, so by any time the device has taken at
// most what a card at its rate has played, and less by under one buffer. A sound therefore ends
// (and its waits with it) no earlier than its length, and within a buffer after it. When a mix
// leaves no track playing the thread sleeps without a deadline until a track starts (wake): a game
// that plays nothing costs no wake-ups here. On the virtual clock the thread looks at the time
// every millisecond of real time, since nothing tells it when a test moves the clock.
void timedRun(TimedState* s, int frames, int rate, int channels) {
  pthread_setname_np(pthread_self(), "qel-sound");
  int16_t* buffer = static_cast<int16_t*>(qelMemAllocZero(sizeof(int16_t) * frames * channels));
  // Deadlines are counted from the start in whole buffers, so rounding never drifts; after a long
  // stall (a suspended machine) the count starts again instead of pulling a burst of buffers.
  auto after = [frames, rate](int64_t buffers) { return buffers * frames * 1000000000 / rate; };
  bool virtualClock = qelClockIsVirtual();
  int64_t start = deviceNow(virtualClock);
  int64_t taken = 0;  // buffers since start
  std::unique_lock<std::mutex> guard(s->lock);
  while (!s->stopping) {
    if (s->resting) {
      s->settled.notify_all();
      s->wake.wait(guard, [s] { return s->stopping || s->woken; });
      if (s->stopping) break;
      s->resting = false;
      virtualClock = qelClockIsVirtual();
      start = deviceNow(virtualClock);
      taken = 0;
    }
    if (qelClockIsVirtual() != virtualClock) {  // a test changed clocks: pace anew
      virtualClock = !virtualClock;
      start = deviceNow(virtualClock);
      taken = 0;
    }
    const int64_t now = deviceNow(virtualClock);
    const int64_t due = start + after(taken + 1);
    if (now < due) {
      s->checkedAt = now;
      s->settled.notify_all();
      if (virtualClock) {
        s->wake.wait_for(guard, std::chrono::milliseconds(1), [s] { return s->stopping || s->poked; });
        s->poked = false;
      } else {
        s->wake.wait_for(guard, std::chrono::nanoseconds(due - now), [s] { return s->stopping; });
      }
      continue;
    }
    // Stalled: this buffer is due now, the next one a buffer later. (A test that moves the virtual
    // clock on by a second means a second of sound: that is taken whole.)
    if (!virtualClock && now - due > after(10)) {
      start = now - after(1);
      taken = 0;
    }
    s->woken = false;
    guard.unlock();
    int playing = 1;
    if (QelMixCallback mix = s->mix.load(std::memory_order_acquire); mix && buffer) {
      playing = mix(s->mixer, buffer, frames * channels);
    }
    s->buffers.fetch_add(1, std::memory_order_relaxed);
    ++taken;
    guard.lock();
    // A track that started during the mix keeps the device going.
    s->resting = playing == 0 && !s->woken;
  }
  s->settled.notify_all();
  guard.unlock();
  qelMemFree(buffer);
}

void timedWake(QelMixer* mixer) {
  TimedState* s = static_cast<TimedDevice*>(mixer->device)->state;
  if (!s) return;
  {
    std::lock_guard<std::mutex> guard(s->lock);
    s->woken = true;
  }
  s->wake.notify_all();
}

int timedOpen(QelMixer* mixer) {
  TimedDevice* d = timed(mixer);
  if (mixer->rate <= 0 || mixer->channels < 1 || mixer->channels > 2) return -1;
  d->frames = qelSoundFramesPerBuffer(mixer->rate);
  d->duration = qelSoundBufferDuration(d->frames, mixer->rate);
  d->state = new (std::nothrow) TimedState;
  if (!d->state) return -1;
  d->state->mixer = mixer;
  d->state->thread = std::thread(timedRun, d->state, d->frames, mixer->rate, mixer->channels);
  return 0;
}

void timedClose(QelMixer* mixer) {
  TimedDevice* d = timed(mixer);
  if (!d->state) return;
  {
    std::lock_guard<std::mutex> guard(d->state->lock);
    d->state->stopping = true;
  }
  d->state->wake.notify_all();
  d->state->thread.join();
  delete d->state;
  d->state = nullptr;
}

int timedQuery(QelMixer* mixer, int code) { return code == 0 ? timed(mixer)->duration : code == 1 ? 0 : -1; }
void timedSetMix(QelMixer* mixer, QelMixCallback fn) { timed(mixer)->state->mix.store(fn, std::memory_order_release); }

}  // namespace

const QelSoundEnv qelNullSoundEnv = {
    sizeof(PulledDevice), kQelMixerOpCount, &qelSoundDeviceOps, nullModuleInit, nullModuleTerm,
    pulledOpen,           pulledClose,      pulledQuery,        pulledSetMix,   "null (pulled)",
    nullptr,  // pulled by the caller: it never rests
};

const QelSoundEnv qelTimedNullSoundEnv = {
    sizeof(TimedDevice), kQelMixerOpCount, &qelSoundDeviceOps, nullModuleInit, nullModuleTerm,
    timedOpen,           timedClose,       timedQuery,         timedSetMix,    "null",
    timedWake,
};

int qelNullSoundAvailable() { return 1; }

int qelNullSoundSamplesPerBuffer(QelMixer* mixer) {
  if (!mixer) return -1;
  if (mixer->env == &qelNullSoundEnv) return pulled(mixer)->frames * mixer->channels;
  if (mixer->env == &qelTimedNullSoundEnv) return timed(mixer)->frames * mixer->channels;
  return -1;
}

int qelNullSoundPull(QelMixer* mixer, int16_t* buffer) {
  if (!mixer || mixer->env != &qelNullSoundEnv || !buffer) return -1;
  PulledDevice* d = pulled(mixer);
  const int samples = d->frames * mixer->channels;
  if (d->mix) {
    d->mix(mixer, buffer, samples);
  } else {
    std::memset(buffer, 0, samples * sizeof(int16_t));
  }
  return samples;
}

int64_t qelTimedNullSoundBuffers(QelMixer* mixer) {
  if (!mixer || mixer->env != &qelTimedNullSoundEnv) return -1;
  return timed(mixer)->state->buffers.load(std::memory_order_relaxed);
}

int qelTimedNullSoundSettle(QelMixer* mixer) {
  if (!mixer || mixer->env != &qelTimedNullSoundEnv) return -1;
  if (!qelClockIsVirtual()) return 0;
  TimedState* s = timed(mixer)->state;
  const int64_t now = deviceNow(true);
  std::unique_lock<std::mutex> guard(s->lock);
  s->poked = true;  // look at the time now, not at the next poll
  s->wake.notify_all();
  // Real time bounds the wait: a thread that does not answer must not hang a test.
  const bool done = s->settled.wait_for(guard, std::chrono::seconds(5), [s, now] {
    return s->stopping || (s->resting ? !s->woken : s->checkedAt >= now);
  });
  return done ? 0 : -1;
}
