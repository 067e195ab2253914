// VNEnvironment: the stage protocol (swap, change, update), stage and time of day, resets, borders,
// weather and the management of stage objects.
#include "scenario/stage/VNEnvironment.h"

#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"

// PLACEHOLDER: every body below is a minimal stand-in that the environment's stage replaces.
void VNEnvironment::change(IScriptThread* caller, bool update, bool cancelIfSkipping, bool applyLevels) {
  if (cancelIfSkipping && this->cancelIfSkipping(caller)) return;
  if (applyLevels) this->applyLevels();
  if (update) updateType(caller, 4);
}
void VNEnvironment::reset() {}
void VNEnvironment::hide() { clear(0); }
void VNEnvironment::swap(IScriptThread*) {}
void VNEnvironment::showName(IScriptThread*, const char*) {}
void VNEnvironment::update(IScriptThread*, int, int, int, int* params) {
  delete[] params;
  stageChanged_ = false;
}
void VNEnvironment::updateType(IScriptThread*, int) { stageChanged_ = false; }
void VNEnvironment::changeAll(IScriptThread*) {}
void VNEnvironment::resetAll() {}
void VNEnvironment::resetScene(int) {}
void VNEnvironment::clear(int) {}
bool VNEnvironment::setTime(const char*) { return false; }
void VNEnvironment::resetTime() {
  timeIndex_ = 0;
  resetProps(false);
}
bool VNEnvironment::setStageByName(const char*) { return false; }
void VNEnvironment::setStageFile(const char*) {}
void VNEnvironment::resetStage() {
  vanishX_ = crossPointX_;
  vanishY_ = crossPointY_;
  stageOriginX_ = originX_;
  stageOriginY_ = originY_;
  stageIndex_ = appliedStage_ = -1;
  timeIndex_ = 0;
  stageFileName_.clear();
  resetProps(false);
}
void VNEnvironment::getStageName(std::string* out) { out->clear(); }
void VNEnvironment::getNewStageFilename(const char*, std::string*) {}
void VNEnvironment::displayMode(IScriptThread*, int, int) {}
void VNEnvironment::removeBorders() {}
void VNEnvironment::setWeather(IScriptThread*) {}
void VNEnvironment::stopAllWeather() {}
bool VNEnvironment::createLayer(IScriptThread*) { return false; }
bool VNEnvironment::destroyLayer(const char*) { return false; }
void VNEnvironment::clearLayer() {}
void VNEnvironment::getLayerNames(std::string* out) { out->clear(); }
void VNEnvironment::dropLayersByClearMode(int) {}
void VNEnvironment::dropSingleLayers(VNEnvLayer*) {}
void VNEnvironment::clearCharacter() {}
bool VNEnvironment::destroyCharacter(const char*) { return false; }
void VNEnvironment::getCharNames(std::string* out) { out->clear(); }
