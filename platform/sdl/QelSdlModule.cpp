// The entry of the SDL audio module (vnengine-sdl.so): the program names it as a sound device and
// opens the module only when it tries SDL, so a run on the null device never maps SDL.
#include "platform/sdl/QelSdlSound.h"

extern "C" const QelSoundEnv* qelSdlModuleSoundEnv() {
  return qelSdlSoundAvailable() ? &qelSdlSoundEnv : nullptr;
}
