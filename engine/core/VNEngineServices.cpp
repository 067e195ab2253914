/*
 * Builds the display and the sound system through factories installed at run time. With no display
 * factory, or one that fails, the answer is null and a log line; with no sound factory, or one
 * that fails, it is a new VNNullSound.
 */
#include "engine/core/VNEngineServices.h"

#include "platform/log/QelLog.h"

namespace {

// Both stay null until a factory is installed; setting null removes it again.
VNDisplayFactory gDisplayFactory = nullptr;
VNSoundFactory gSoundFactory = nullptr;

}  // namespace

void vnSetDisplayFactory(VNDisplayFactory factory) { gDisplayFactory = factory; }
void vnSetSoundFactory(VNSoundFactory factory) { gSoundFactory = factory; }

VNEngineDisplay* vnCreateDisplay(VNEngine* engine, int width, int height) {
  VNEngineDisplay* display = gDisplayFactory ? gDisplayFactory(engine, width, height) : nullptr;
  if (!display) qelLogPrintf(2, "no display: the engine runs without a window\n");
  return display;
}

// A sound factory that cannot make its object leaves the stand-in.
VNEngineSound* vnCreateSoundSystem(VNEngine* engine, int rate, int channels) {
  VNEngineSound* sound = gSoundFactory ? gSoundFactory(engine, rate, channels) : nullptr;
  return sound ? sound : new VNNullSound(engine);
}
