// VNEnvironment: construction, destruction and clearAll, which ends the life of every stage object
// the environment owns. The tables are read in VNEnvironmentSetup.cpp.
#include "scenario/stage/VNEnvironment.h"

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/widget/VNWeatherEffect.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"

namespace {

void releaseLayer(VNLayer*& layer) {
  if (layer) layer->release();
  layer = nullptr;
}

}  // namespace

// The environment is its own environment; its depth is 0, not originZ, which is not read yet.
VNEnvironment::VNEnvironment(VNEngine* engine, IScriptThread* args) : VNTalkObject(engine, this, 0) {
  if (args) setName(args->argString(1, ""));
  screenWidth_ = engine ? engine->getScreenWidth() : 0;
  screenHeight_ = engine ? engine->getScreenHeight() : 0;
  for (int i = 0; i < UPDATE_ROWS; ++i) {
    updateEffect_[i] = 0;
    updateTime_[i] = -1;
    updateCount_[i] = 0;
    updateParams_[i] = nullptr;
  }
  // Black behind everything, so a stage without background shows black and not what was there.
  baseLayer_ = new VNLayer(engine, 0, 0, screenWidth_, screenHeight_, false, BASE_LEVEL, 0, 0);
  baseLayer_->drawColor(0, 255);
  baseLayer_->show();
  displayMode_ = 0;
  resetTime();
  resetStage();
  cameraX_ = cameraY_ = 0;
  stageChanged_ = false;
  initAll();
}

VNEnvironment::~VNEnvironment() {
  clearAll();
  dropSoundsAndScripts();
  for (EnvWeatherEntry& entry : weather_) entry.effect->release();
  weather_.clear();
  releaseLayer(background_);
  releaseLayer(foreground_);
  releaseLayer(topBorder_);
  releaseLayer(bottomBorder_);
  releaseLayer(baseLayer_);
  for (int i = 0; i < UPDATE_ROWS; ++i) delete[] updateParams_[i];
}

const char* VNEnvironment::typeName() const { return "Environment"; }

void VNEnvironment::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  if (background_) background_->addWaiter(waiter, timeout, interrupt);
}

void VNEnvironment::reconfig() {
  for (auto& entry : objects_) entry.second->reconfig();
}

void VNEnvironment::clearAll() {
  resetAll();
  change(nullptr, false, false, true);
  // An object may live on in a script handle: its link back here is cleared before the release,
  // so nothing it does later reaches a released environment.
  auto objects = std::move(objects_);
  objects_.clear();
  for (auto& entry : objects) {
    entry.second->detachEnvironment();
    entry.second->release();
  }
  // A cleared row has no parameters, and says so with a count of 0: a negative count would reach
  // the display's transition as a parameter count.
  for (int i = 0; i < UPDATE_ROWS; ++i) {
    delete[] updateParams_[i];
    updateEffect_[i] = 0;
    updateTime_[i] = 0;
    updateCount_[i] = 0;
    updateParams_[i] = nullptr;
  }
  timePostfixes_.clear();
  timeNames_.clear();
  stages_.clear();
  stageNamesIndex_.clear();
  stageNames_.clear();
  sounds_.clear();
  soundBases_.clear();
  positions_.clear();
  positionNames_.clear();
  actions_.clear();
  actionNames_.clear();
  emotions_.clear();
  emotionNames_.clear();
  zorders_.clear();
  zorderIndex_.clear();
  layerRows_.clear();
  layerModes_.clear();
}
