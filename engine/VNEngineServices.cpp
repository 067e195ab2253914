/*
 * Holds the display and sound factories set by the two setters; each create call uses its factory
 * when one is set, and otherwise builds a stub display or a null sound.
 */
#include "engine/VNEngineServices.h"

namespace {

VNDisplayFactory gDisplayFactory = nullptr;
VNSoundFactory gSoundFactory = nullptr;

}  // namespace

void vnSetDisplayFactory(VNDisplayFactory factory) { gDisplayFactory = factory; }
void vnSetSoundFactory(VNSoundFactory factory) { gSoundFactory = factory; }

VNEngineDisplay* vnCreateDisplay(VNEngine* engine, int width, int height) {
  return gDisplayFactory ? gDisplayFactory(engine, width, height) : new VNStubDisplay(engine, width, height);
}

VNEngineSound* vnCreateSoundSystem(VNEngine* engine, int rate, int channels) {
  return gSoundFactory ? gSoundFactory(engine, rate, channels) : new VNNullSound(engine);
}
