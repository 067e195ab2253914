#include "platform/sdl/QelSdlSound.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/log/QelLog.h"
#include "platform/sound/QelMixer.h"

namespace {

bool gStarted = false;  // the audio subsystem, started once by the probe or the module start

struct SdlDevice {
  SDL_AudioDeviceID id;
  int frames;
  int duration;  // 0.1 ms
  std::atomic<QelMixCallback> mix;
  // Resting: the callback waits in here while no track plays (see qelSdlSoundCallback).
  std::mutex restLock;
  std::condition_variable restWake;
  bool woken;    // under restLock: a track started since the last mix began
  bool closing;  // under restLock: the device is being closed; the callback never waits again
};

SdlDevice* device(QelMixer* mixer) { return static_cast<SdlDevice*>(mixer->device); }

bool startSubsystem() {
  if (gStarted) return true;
  // The audio subsystem brings up SDL's events, which would otherwise take SIGINT and SIGTERM
  // for a quit event nobody reads: Ctrl+C and kill would no longer end the game. The program
  // handles those signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    qelLogNote("sound: SDL audio did not start: %s\n", SDL_GetError());
    return false;
  }
  gStarted = true;
  return true;
}

// On SDL's audio thread. Until the mixer has installed its callback the device plays silence.
// A mix that leaves no track playing has written silence; the callback then waits until a track
// starts (qelSdlSoundWake) or the device closes. SDL's own pause would not do: a paused SDL device
// keeps its thread waking once a buffer to play silence, while waiting here costs nothing. The
// buffer after the wake carries the new sound.
void qelSdlSoundCallback(void* user, Uint8* stream, int bytes) {
  auto* mixer = static_cast<QelMixer*>(user);
  SdlDevice* d = device(mixer);
  QelMixCallback mix = d->mix.load(std::memory_order_acquire);
  if (!mix) {
    std::memset(stream, 0, bytes);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(d->restLock);
    d->woken = false;
  }
  if (mix(mixer, reinterpret_cast<int16_t*>(stream), bytes / 2) != 0) return;
  std::unique_lock<std::mutex> guard(d->restLock);
  d->restWake.wait(guard, [d] { return d->woken || d->closing; });
}

// The module start never fails: without SDL audio the mixer does not open and the game runs on
// silently.
int qelSdlSoundModuleInit() {
  startSubsystem();
  return 0;
}

void qelSdlSoundModuleTerm() {
  if (!gStarted) return;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  gStarted = false;
}

int qelSdlSoundOpen(QelMixer* mixer) {
  SdlDevice* d = new (mixer->device) SdlDevice{};
  if (!startSubsystem() || mixer->rate <= 0 || mixer->channels < 1 || mixer->channels > 2) return -1;
  d->frames = qelSoundFramesPerBuffer(mixer->rate);
  d->duration = qelSoundBufferDuration(d->frames, mixer->rate);
  SDL_AudioSpec want{};
  want.freq = mixer->rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(mixer->channels);
  want.samples = static_cast<Uint16>(d->frames);
  want.callback = qelSdlSoundCallback;
  want.userdata = mixer;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to what the hardware takes, so the mixer sees its own format.
  d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (d->id == 0) {
    qelLogNote("sound: SDL audio device did not open: %s\n", SDL_GetError());
    return -1;
  }
  SDL_PauseAudioDevice(d->id, 0);
  return 0;
}

// Closing joins SDL's audio thread, so no callback runs after this returns. A resting callback
// is let go first: SDL's pause and close wait for the callback to return.
void qelSdlSoundClose(QelMixer* mixer) {
  SdlDevice* d = device(mixer);
  if (d->id == 0) return;
  {
    std::lock_guard<std::mutex> guard(d->restLock);
    d->closing = true;
  }
  d->restWake.notify_all();
  SDL_PauseAudioDevice(d->id, 1);
  SDL_CloseAudioDevice(d->id);
  d->id = 0;
}

int qelSdlSoundQuery(QelMixer* mixer, int code) { return code == 0 ? device(mixer)->duration : code == 1 ? 0 : -1; }

void qelSdlSoundSetMix(QelMixer* mixer, QelMixCallback fn) { device(mixer)->mix.store(fn, std::memory_order_release); }

// A wake that comes while the mix runs makes the callback return at once instead of resting.
void qelSdlSoundWake(QelMixer* mixer) {
  SdlDevice* d = device(mixer);
  {
    std::lock_guard<std::mutex> guard(d->restLock);
    d->woken = true;
  }
  d->restWake.notify_all();
}

}  // namespace

const QelSoundEnv qelSdlSoundEnv = {
    sizeof(SdlDevice), kQelMixerOpCount, &qelSoundDeviceOps, qelSdlSoundModuleInit, qelSdlSoundModuleTerm,
    qelSdlSoundOpen,   qelSdlSoundClose, qelSdlSoundQuery,   qelSdlSoundSetMix,     "sdl",
    qelSdlSoundWake,
};

int qelSdlSoundAvailable() { return startSubsystem() ? 1 : 0; }
