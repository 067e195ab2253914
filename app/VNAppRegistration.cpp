#include "app/VNAppRegistration.h"

#include "engine/object/VNTypeRegistry.h"
#include "platform/screen/QelScreen.h"
#include "platform/sound/QelMixer.h"
#include "presentation/VNPresentation.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/sound/VNSoundSystem.h"
#if ENGINE_GTK
#include "platform/gtk/QelGtkScreen.h"
#endif
#if ENGINE_SDL_AUDIO
#include "platform/sdl/QelSdlSound.h"
#endif

void vnRegisterProgram() {
  // Every layer's script types are registered before the first script runs.
  vnRegisterAllTypes();
  vnInstallPresentation();
  vnRegisterScenarioTypes();
  vnInstallSound();
  // The back ends are tried in this order at module start, before the headless twins.
#if ENGINE_GTK
  qelScreenAddBackEnd("gtk", qelGtkScreenAvailable, qelGtkScreenEnv);  // needs a display
#endif
#if ENGINE_SDL_AUDIO
  qelSoundAddBackEnd("sdl", qelSdlSoundAvailable, &qelSdlSoundEnv);  // needs an audio driver
#endif
}
