#include "platform/sdl/QelSdlSound.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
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
};

SdlDevice* device(QelMixer* mixer) { return static_cast<SdlDevice*>(mixer->device); }

bool startSubsystem() {
  if (gStarted) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    qelLogPrintf(0, "sound: SDL audio did not start: %s\n", SDL_GetError());
    return false;
  }
  gStarted = true;
  return true;
}

// On SDL's audio thread. Until the mixer has installed its callback the device plays silence.
void qelSdlSoundCallback(void* user, Uint8* stream, int bytes) {
  auto* mixer = static_cast<QelMixer*>(user);
  QelMixCallback mix = device(mixer)->mix.load(std::memory_order_acquire);
  if (mix) {
    mix(mixer, reinterpret_cast<int16_t*>(stream), bytes / 2);
  } else {
    std::memset(stream, 0, bytes);
  }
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
    qelLogPrintf(0, "sound: SDL audio device did not open: %s\n", SDL_GetError());
    return -1;
  }
  SDL_PauseAudioDevice(d->id, 0);
  return 0;
}

// Closing joins SDL's audio thread, so no callback runs after this returns.
void qelSdlSoundClose(QelMixer* mixer) {
  SdlDevice* d = device(mixer);
  if (d->id == 0) return;
  SDL_PauseAudioDevice(d->id, 1);
  SDL_CloseAudioDevice(d->id);
  d->id = 0;
}

int qelSdlSoundQuery(QelMixer* mixer, int code) { return code == 0 ? device(mixer)->duration : code == 1 ? 0 : -1; }

void qelSdlSoundSetMix(QelMixer* mixer, QelMixCallback fn) { device(mixer)->mix.store(fn, std::memory_order_release); }

}  // namespace

const QelSoundEnv qelSdlSoundEnv = {
    sizeof(SdlDevice), kQelMixerOpCount, &qelSoundDeviceOps, qelSdlSoundModuleInit, qelSdlSoundModuleTerm,
    qelSdlSoundOpen,   qelSdlSoundClose, qelSdlSoundQuery,   qelSdlSoundSetMix,     "sdl",
};

int qelSdlSoundAvailable() { return startSubsystem() ? 1 : 0; }
