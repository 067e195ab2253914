#include "platform/headless/QelNullSound.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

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
  bool stopping = false;
  bool woken = false;      // under lock: a track started since the last mix began
  std::thread thread;
};

struct TimedDevice {
  TimedState* state;
  int frames;
  int duration;
};

TimedDevice* timed(QelMixer* mixer) { return static_cast<TimedDevice*>(mixer->device); }

// While tracks play, one buffer per buffer duration, pulled kBatch at a time: nothing listens to
// this device, so only the pace matters, and each wake of a thread costs far more than a mix.
// When a mix leaves no track playing the thread sleeps without a deadline until a track starts
// (wake), then pulls at once and paces anew: a game that plays nothing costs no wake-ups here.
constexpr int kBatch = 4;  // about 93 ms at 44100 Hz

void timedRun(TimedState* s, int frames, int rate, int channels) {
  pthread_setname_np(pthread_self(), "qel-sound");
  int16_t* buffer = static_cast<int16_t*>(qelMemAllocZero(sizeof(int16_t) * frames * channels));
  // Deadlines are counted from the start in whole buffers, so rounding never drifts; after a long
  // stall (a suspended machine) the count starts again instead of pulling a burst of buffers.
  auto after = [frames, rate](int64_t buffers) {
    return std::chrono::nanoseconds(buffers * frames * 1000000000 / rate);
  };
  auto start = std::chrono::steady_clock::now();
  int64_t due = 0;
  bool resting = false;
  std::unique_lock<std::mutex> guard(s->lock);
  while (!s->stopping) {
    if (resting) {
      s->wake.wait(guard, [s] { return s->stopping || s->woken; });
      if (s->stopping) break;
      // The buffers pulled now are due now.
      start = std::chrono::steady_clock::now() - after(kBatch);
      due = 0;
    } else {
      const auto deadline = start + after(due + kBatch);
      if (s->wake.wait_until(guard, deadline, [s] { return s->stopping; })) break;
    }
    s->woken = false;
    guard.unlock();
    int playing = 1;
    for (int i = 0; i < kBatch && playing != 0; ++i) {
      if (QelMixCallback mix = s->mix.load(std::memory_order_acquire); mix && buffer) {
        playing = mix(s->mixer, buffer, frames * channels);
      }
      s->buffers.fetch_add(1, std::memory_order_relaxed);
      ++due;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - (start + after(due)) > after(10)) {
      start = now;
      due = 0;
    }
    guard.lock();
    // A track that started during the mix keeps the device going.
    resting = playing == 0 && !s->woken;
  }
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
