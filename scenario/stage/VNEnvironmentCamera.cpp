// VNEnvironment: the perspective projection, the camera and the depth order of stage images.
#include "scenario/stage/VNEnvironment.h"

#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"

// PLACEHOLDER: every body below is a minimal stand-in that the camera and depth order replace.
void VNEnvironment::stageToScreen(int x, int, int y, int* sx, int* sy) {
  *sx = screenWidth_ / 2 + x;
  *sy = screenHeight_ / 2 + y;
}
void VNEnvironment::projectPoint(int x, int y, int, int* sx, int* sy) {
  *sx = screenWidth_ / 2 + x;
  *sy = screenHeight_ / 2 + y;
}
void VNEnvironment::scaleForDepth(int w, int h, int, int* sw, int* sh) {
  *sw = w;
  *sh = h;
}
void VNEnvironment::placeForCamera(VNLayerBase*, int) {}
void VNEnvironment::setCameraPosition(int x, int y, int, bool) {
  cameraX_ = x;
  cameraY_ = y;
}
void VNEnvironment::setCamera(IScriptThread*, int x, int y, int time, bool keep) { setCameraPosition(x, y, time, keep); }
void VNEnvironment::waitCamera(IScriptThread*) {}
int VNEnvironment::levelBehindAll(int) { return 1; }
int VNEnvironment::levelBeforeAll(int) { return 1; }
void VNEnvironment::frontImage(VNEnvImage*) {}
void VNEnvironment::backImage(VNEnvImage*) {}
void VNEnvironment::applyLevels() { levelsChanged_ = false; }
void VNEnvironment::applyLevel() { applyLevels(); }
