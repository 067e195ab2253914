#include "engine/core/VNEngineServices.h"

#include "platform/pixmap/QelPixmap.h"

namespace {

VNDisplayFactory gDisplayFactory = nullptr;
VNSoundFactory gSoundFactory = nullptr;

}  // namespace

void vnSetDisplayFactory(VNDisplayFactory factory) { gDisplayFactory = factory; }
void vnSetSoundFactory(VNSoundFactory factory) { gSoundFactory = factory; }

// A factory that cannot make its object leaves the stand-in, so the engine always has both.
VNEngineDisplay* vnCreateDisplay(VNEngine* engine, int width, int height) {
  VNEngineDisplay* display = gDisplayFactory ? gDisplayFactory(engine, width, height) : nullptr;
  return display ? display : new VNStubDisplay(engine, width, height);
}

VNEngineSound* vnCreateSoundSystem(VNEngine* engine, int rate, int channels) {
  VNEngineSound* sound = gSoundFactory ? gSoundFactory(engine, rate, channels) : nullptr;
  return sound ? sound : new VNNullSound(engine);
}

VNStubDisplay::~VNStubDisplay() { qelPixmapDestroy(picture_); }

QelPixmap* VNStubDisplay::screenPicture() {
  if (!picture_) {
    picture_ = qelPixmapCreate(width_, height_, QEL_FORMAT_XRGB32);
    if (picture_) qelPixmapFillAll(picture_, 0);
  }
  return picture_;
}
