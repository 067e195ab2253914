// The SDL2 audio device: SDL's callback mode stands in for a device that cycles buffers and asks
// for each one as it has played. The stream is 16-bit at the mixer's rate and channel count, with
// one buffer of qelSoundFramesPerBuffer frames; SDL converts to the hardware format itself.
#pragma once

struct QelSoundEnv;

extern const QelSoundEnv qelSdlSoundEnv;
// 1 when SDL's audio subsystem starts (a driver is there); it then stays started until the sound
// module stops.
int qelSdlSoundAvailable();
// The entry of the SDL audio module (vnengine-sdl.so): the env when a driver starts, else null.
extern "C" const QelSoundEnv* qelSdlModuleSoundEnv();
