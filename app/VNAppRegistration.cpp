#include "app/VNAppRegistration.h"

#include "engine/object/VNTypeRegistry.h"
#include "platform/screen/QelScreen.h"
#include "platform/sound/QelMixer.h"
#include "presentation/VNPresentation.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/sound/VNSoundSystem.h"

void vnRegisterProgram() {
  // Every layer's script types are registered before the first script runs.
  vnRegisterAllTypes();
  vnInstallPresentation();
  vnRegisterScenarioTypes();
  vnInstallSound();
  // The back ends are tried in this order at module start, before the headless twins; each is a
  // module beside the executable, opened only when it is tried.
#if ENGINE_GTK
  qelScreenAddBackEndModule("gtk", "vnengine-gtk.so", "qelGtkModuleScreenEnv");  // needs a display
#endif
#if ENGINE_SDL_AUDIO
  qelSoundAddBackEndModule("sdl", "vnengine-sdl.so", "qelSdlModuleSoundEnv");  // needs an audio driver
#endif
}
