// VNEnvironment: the stage protocol (swap, change, update), stage and time of day, resets, borders,
// weather and the management of stage objects.
//
// The protocol runs in one order: swap keeps the old picture on the display's other plane (the
// layers shown there are replaced by copies shown on the new plane, sharing their pixels, which
// are copied only when written); calls record pending settings; change applies them; update
// runs one transition from the old plane to the new one and the caller waits for its end. A
// skipping caller draws nothing: its changes are remembered and changeAll applies them later
// without a transition.
//
// Stage objects are released only after their link back here is cleared and their screen layer
// is hidden: a script handle may keep one alive, and it must neither reach the environment nor
// stay on the screen.
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/image/ImageSource.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/layer/VNLayerModule.h"
#include "presentation/widget/VNMessageWindow.h"
#include "presentation/widget/VNWeatherEffect.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"

namespace {

void releaseLayer(VNLayer*& layer) {
  if (layer) layer->release();
  layer = nullptr;
}

// A layer of the old picture that stays on the other plane is replaced by a copy shown on the
// new plane; the copy shares the pixels.
void carryOver(VNLayer*& layer) {
  if (!layer || !layer->isShownOnOtherPlane()) return;
  auto* copy = new VNLayer(*layer);
  copy->show();
  layer->release();
  layer = copy;
}

// Ends an object the map held: no link back, nothing left on the screen, the map's reference gone.
void dropObject(VNEnvObject* object) {
  if (auto* layer = dynamic_cast<VNEnvLayer*>(object)) layer->hideNow();
  object->detachEnvironment();
  object->release();
}

bool seeking(IScriptThread* caller) { return caller && caller->isSeeking(); }
bool skipping(IScriptThread* caller) { return caller && caller->isSkipping(); }

}  // namespace

// ---- the protocol ---------------------------------------------------------------------------

void VNEnvironment::swap(IScriptThread* caller) {
  VNDisplay* display = vnDisplayOf(engine());
  if (!display || display->isSwapped()) return;
  if (skipping(caller)) {
    clearAction();
    return;
  }
  // Whether the window was shown is read before the planes change.
  VNMessageWindow* window = getMessageWindow();
  const bool windowShown = window && window->isShown();
  display->swapPlanes();
  carryOver(baseLayer_);
  carryOver(background_);
  carryOver(foreground_);
  carryOver(topBorder_);
  carryOver(bottomBorder_);
  if (window) {
    if (windowShown) {
      window->show();
    } else {
      window->hide();
    }
  }
  for (auto& entry : objects_) {
    if (auto* image = dynamic_cast<VNEnvImage*>(entry.second)) image->swap(caller);
  }
  // The new plane starts empty: running weather would vanish at the transition. Its particle
  // layers are shown there as they are, so the mover, which holds them, goes on unbroken.
  // All in one pass over the plane's list: an effect may have thousands of particles.
  std::vector<VNLayerBase*> particles;
  for (EnvWeatherEntry& entry : weather_) {
    if (entry.state != 0) continue;
    for (VNLayer* particle : entry.effect->layers()) {
      if (particle->isShownOnOtherPlane()) particles.push_back(particle);
    }
  }
  if (VNDisplay* display = vnDisplayOf(engine()); display && !particles.empty()) display->showLayers(particles);
  setCameraPosition(cameraX_, cameraY_, 0, false);
}

void VNEnvironment::change(IScriptThread* caller, bool update, bool cancelIfSkipping, bool applyLevels) {
  if (cancelIfSkipping && this->cancelIfSkipping(caller)) return;
  if (baseLayer_ && !baseLayer_->isShown()) {
    baseLayer_->show();
    appliedStage_ = -1;
  }
  changeStage(caller);
  changeWeather();
  if (background_) applyTo(background_);
  if (caller) {
    workSounds(caller);
    workScripts(caller);
  }
  if (applyLevels) this->applyLevels();
  if (update) updateType(caller, 4);
}

void VNEnvironment::changeStage(IScriptThread* caller) {
  // A stage index without a row (the table was read again, or is empty) is no stage.
  if (stageIndex_ < 0 || stageIndex_ >= static_cast<int>(stages_.size())) {
    if (background_ || foreground_) stageChanged_ = true;
    releaseLayer(background_);
    releaseLayer(foreground_);
    appliedStage_ = -1;
    return;
  }
  if (stageIndex_ == appliedStage_ && timeIndex_ == appliedTime_) return;
  const EnvStageRow& stage = stages_[stageIndex_];
  std::string backName, foreName;
  getNewStageFilename(stage.background.c_str(), &backName);
  getNewStageFilename(stage.foreground.c_str(), &foreName);
  if (backName.empty()) reportMissingStagePicture(caller, stage, true);
  if (foreName.empty()) reportMissingStagePicture(caller, stage, false);
  vanishX_ = stage.crossPointX == 9999 ? crossPointX_ : stage.crossPointX;
  vanishY_ = stage.crossPointY == 9999 ? crossPointY_ : stage.crossPointY;
  stageOriginX_ = stage.originX == 9999 ? originX_ : stage.originX;
  stageOriginY_ = stage.originY == 9999 ? originY_ : stage.originY;
  loadStageLayer(caller, background_, backName, true);
  loadStageLayer(caller, foreground_, foreName, false);
  // A camera moved while the change waited (a skip or a seek passes over the swap that would
  // place them) stands for the new pictures too.
  placeForCamera(background_, 0);
  placeForCamera(foreground_, 0);
  for (auto& entry : objects_) {
    if (auto* image = dynamic_cast<VNEnvImage*>(entry.second)) image->updatePosition(0, false);
  }
  appliedStage_ = stageIndex_;
  appliedTime_ = timeIndex_;
  stageChanged_ = true;
}

void VNEnvironment::loadStageLayer(IScriptThread* caller, VNLayer*& layer, const std::string& name, bool background) {
  if (name.empty()) {
    releaseLayer(layer);
    return;
  }
  int width = 0, height = 0;
  if (!vnGetImageFileSize(name.c_str(), &width, &height)) {
    if (caller && background) caller->printMessage("背景ファイル %s を読みこめません", name.c_str());
    if (caller && !background) caller->printMessage("前景ファイル %s を読みこめません", name.c_str());
    releaseLayer(layer);
    return;
  }
  // A layer at least as large as the picture is reused: loading gives it the picture's size,
  // and its centre anchor keeps it centred. A larger picture gets a layer of its own.
  int oldWidth = 0, oldHeight = 0;
  if (layer) layer->getSize(&oldWidth, &oldHeight);
  if (!layer || width > oldWidth || height > oldHeight) {
    releaseLayer(layer);
    layer = new VNLayer(engine(), screenWidth_ / 2, screenHeight_ / 2, width, height, true,
                        background ? backDepth_ : foreDepth_, 8, 0);
  }
  layer->loadImage(name.c_str());
  layer->show();
}

void VNEnvironment::update(IScriptThread* caller, int effect, int time, int count, int* params) {
  std::vector<int> values;
  if (params && count > 0) values.assign(params, params + count);
  delete[] params;
  if (seeking(caller)) return;
  if (skipping(caller)) {
    setChanged(true);  // changeAll catches up
    return;
  }
  if (!stageChanged_) return;
  stageChanged_ = false;
  VNDisplay* display = vnDisplayOf(engine());
  if (!display) return;
  display->effect(effect, time, std::move(values));
  // Without a calling thread the transition runs on its own.
  if (VNObject* thread = caller ? caller->callerThread() : nullptr) display->addWaiter(thread, -1, 0);
}

void VNEnvironment::updateType(IScriptThread* caller, int type) {
  // A type without a row, and a row without a transition, use row 0.
  if (type < 0 || type >= UPDATE_ROWS || updateEffect_[type] == 0) type = 0;
  const int count = updateCount_[type] > 0 && updateParams_[type] ? updateCount_[type] : 0;
  int* params = count ? new int[count] : nullptr;
  for (int i = 0; i < count; ++i) params[i] = updateParams_[type][i];
  update(caller, updateEffect_[type], updateTime_[type], count, params);
}

void VNEnvironment::changeAll(IScriptThread* caller) {
  if (!isChanged()) return;
  for (auto& entry : objects_) {
    if (!entry.second->isChanged()) continue;
    entry.second->change(caller, false, false, false);
    entry.second->setChanged(false);
  }
  change(caller, false, false, true);
  setChanged(false);
}

// ---- stage and time of day ----------------------------------------------------------------------

bool VNEnvironment::setTime(const char* name) {
  const int index = getTimeIndex(name, false);
  if (index < 0) return false;
  timeIndex_ = index;
  leaveScene();
  return true;
}

bool VNEnvironment::setStageByName(const char* name) {
  const int index = getStageIndex(name, false);
  if (index < 0) return false;
  stageIndex_ = index;
  leaveScene();
  return true;
}

void VNEnvironment::setStageFile(const char* name) {
  stageIndex_ = -1;
  stageFileName_ = name ? name : "";
  leaveScene();
}

// What every change of stage or time leaves behind: the weather, the layers of that scene, the
// camera, and the stage's own pending settings.
void VNEnvironment::leaveScene() {
  resetProps(false);
  stopAllWeather();
  dropLayersByClearMode(1);
  setCameraPosition(0, 0, 0, false);
}

void VNEnvironment::resetTime() {
  timeIndex_ = 0;
  resetProps(false);
}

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

void VNEnvironment::getStageName(std::string* out) {
  if (!stageFileName_.empty()) {
    *out = stageFileName_;
  } else if (stageIndex_ >= 0 && stageIndex_ < static_cast<int>(stageNames_.size())) {
    *out = stageNames_[stageIndex_];
  } else {
    out->clear();
  }
}

std::vector<std::string> VNEnvironment::stageFileNames(const char* base) const {
  const std::string name = base ? base : "";
  // A time without a row has no postfix; the first time's postfix is the fallback.
  const bool timeHasRow = timeIndex_ >= 0 && timeIndex_ < static_cast<int>(timePostfixes_.size());
  std::vector<std::string> names{name + (timeHasRow ? timePostfixes_[timeIndex_] : std::string())};
  if (!timePostfixes_.empty() && name + timePostfixes_[0] != names[0]) names.push_back(name + timePostfixes_[0]);
  return names;
}

void VNEnvironment::getNewStageFilename(const char* base, std::string* out) {
  for (const std::string& name : stageFileNames(base)) {
    if (vnImageFileExists(name.c_str())) {
      *out = name;
      return;
    }
  }
}

void VNEnvironment::reportMissingStagePicture(IScriptThread* caller, const EnvStageRow& stage, bool background) {
  const std::string& base = background ? stage.background : stage.foreground;
  if (base.empty()) return;  // the row asks for none
  std::string tried;
  for (const std::string& name : stageFileNames(base.c_str())) {
    tried += (tried.empty() ? "" : ", ") + vnImageFileCandidates(name.c_str());
  }
  const std::string row = stageIndex_ < static_cast<int>(stageNames_.size()) ? stageNames_[stageIndex_] : std::string();
  const char* column = background ? "background" : "foreground";
  // Once for each picture the lookup missed: a stage comes back often, and the log says it once.
  if (!reportedStagePictures_.insert(row + '\n' + column + '\n' + tried).second) return;
  std::string time;
  for (const auto& entry : timeNames_) {
    if (entry.second == timeIndex_) time = entry.first;
  }
  const std::string text = "envStage row '" + row + "': no picture for " + column + " '" + base + "'" +
                           (time.empty() ? std::string() : " (time " + time + ")") + "; tried " + tried + " in " +
                           vnFileSearchFolders() + "; the stage shows no " + column;
  if (caller) {
    caller->printMessage("%s", text.c_str());
  } else {
    vnPrintMessage(engine(), "%s", text.c_str());
  }
}

// ---- resetting ------------------------------------------------------------------------------

void VNEnvironment::resetScene(int colour) {
  resetTime();
  resetStage();
  stopAllWeather();
  dropLayersByClearMode(0);
  setCameraPosition(0, 0, 0, false);
  resetProps(true);
  if (baseLayer_) {
    baseLayer_->drawColor(static_cast<uint32_t>(colour), 255);
    baseLayer_->show();
  }
}

void VNEnvironment::resetAll() {
  resetScene(0);
  removeBorders();
  dropLayersByClearMode(0);
  forget();
  if (VNMessageWindow* window = ownMessageWindow()) {
    window->clear(false, false);
    window->hide();
  }
  for (auto& entry : scriptEntries_) entry.second.state = EnvScriptEntry::REMOVE;
  for (auto& entry : soundEntries_) {
    entry.second.state = EnvSoundEntry::STOP;
    entry.second.fadeTime = 0;
    entry.second.wait = false;
  }
}

void VNEnvironment::reset() {
  if (VNDisplay* display = vnDisplayOf(engine())) display->swapPlanes();
  resetAll();
  for (auto& entry : objects_) {
    if (auto* image = dynamic_cast<VNEnvImage*>(entry.second)) {
      image->hide();
      image->change(nullptr, false, false, true);
    }
  }
  auto objects = std::move(objects_);
  objects_.clear();
  for (auto& entry : objects) dropObject(entry.second);
}

void VNEnvironment::hide() { clear(0); }

void VNEnvironment::clear(int colour) {
  resetScene(colour);
  clearLayer();
  clearCharacter();
}

// ---- borders ----------------------------------------------------------------------------------

void VNEnvironment::displayMode(IScriptThread* caller, int mode, int time) {
  if (mode == displayMode_) return;
  if (seeking(caller)) time = 0;
  const bool atOnce = time <= 0 || engine()->settings().noEffect;
  const int lowY = screenHeight_ - borderHeight_;
  if (mode != 0) {
    if (!topBorder_) topBorder_ = makeBorder(-borderHeight_, topBorderImage_);
    if (!bottomBorder_) bottomBorder_ = makeBorder(screenHeight_, bottomBorderImage_);
    topBorder_->show();
    bottomBorder_->show();
    if (atOnce) {
      topBorder_->applyOffset(0, 0);
      bottomBorder_->applyOffset(0, lowY);
    } else {
      topBorder_->move(MOVE_NORMAL, time, 0, 0, 0);
      bottomBorder_->move(MOVE_NORMAL, time, 0, lowY, 0);
    }
  } else if (atOnce) {
    releaseLayer(topBorder_);
    releaseLayer(bottomBorder_);
  } else if (topBorder_ && bottomBorder_) {
    topBorder_->move(MOVE_NORMAL, time, 0, -borderHeight_, 0);
    bottomBorder_->move(MOVE_NORMAL, time, 0, screenHeight_, 0);
  }
  displayMode_ = mode;
  if (atOnce || !topBorder_ || !bottomBorder_) return;
  topBorder_->startModuleThread(false);
  bottomBorder_->startModuleThread(false);
  if (VNObject* thread = caller ? caller->callerThread() : nullptr) {
    topBorder_->addWaiter(thread, -1, 0);
    bottomBorder_->addWaiter(thread, -1, 0);
  }
}

VNLayer* VNEnvironment::makeBorder(int y, const std::string& image) {
  auto* border = new VNLayer(engine(), 0, y, screenWidth_, borderHeight_, false, borderDepth_, 0, 0);
  if (image.empty() || !border->loadImage(image.c_str())) border->drawColor(0x222222, 255);
  return border;
}

void VNEnvironment::removeBorders() {
  displayMode_ = 0;
  releaseLayer(topBorder_);
  releaseLayer(bottomBorder_);
}

// ---- weather ----------------------------------------------------------------------------------

// Explicit particles (an int first) or a WeatherInit row (a name first); anything else stops the
// weather. The new effect waits for the next change to be shown.
void VNEnvironment::setWeather(IScriptThread* caller) {
  const int kind = caller ? caller->argType(0) : IScriptThread::ARG_NONE;
  VNWeatherEffect* effect = nullptr;
  if (kind == IScriptThread::ARG_INT) {
    effect = new VNWeatherEffect(engine(), VNWeatherEffect::settingsFromArgs(caller, 0),
                                 caller->argInt(10, weatherDepth_));
  } else if (kind == IScriptThread::ARG_STRING) {
    effect = new VNWeatherEffect(engine(), caller->argString(0, ""), caller->argInt(1, -1),
                                 caller->argInt(2, weatherDepth_));
  } else {
    stopAllWeather();
    return;
  }
  // Particles that fall off the screen and end are not worth showing while skipping.
  if (caller->isSkipping() && !effect->wraps()) {
    effect->release();
    return;
  }
  weather_.push_back(EnvWeatherEntry{0, effect});
}

void VNEnvironment::stopAllWeather() {
  for (EnvWeatherEntry& entry : weather_) {
    entry.state = 1;
    entry.effect->show(false);
  }
}

void VNEnvironment::changeWeather() {
  for (auto it = weather_.begin(); it != weather_.end();) {
    if (it->state != 0) {
      it->effect->release();
      it = weather_.erase(it);
      stageChanged_ = true;
      continue;
    }
    if (!it->effect->isRunning()) {
      it->effect->show(true);
      stageChanged_ = true;
    }
    ++it;
  }
}

// ---- stage objects ----------------------------------------------------------------------------

bool VNEnvironment::createLayer(IScriptThread* caller) {
  const char* name = caller ? caller->argText(0) : nullptr;
  if (!name) return false;
  const std::string key = name;
  const char* row = caller->argType(1) == IScriptThread::ARG_STRING ? caller->argText(1) : nullptr;
  // The new layer is made first: a row that does not exist leaves the object of that name alone.
  VNEnvLayer* layer = createEnvLayer(row ? row : key.c_str(), caller);
  if (!layer) return false;
  auto old = objects_.find(key);
  if (old != objects_.end()) {
    VNEnvObject* object = old->second;
    objects_.erase(old);
    dropObject(object);
  }
  // Shown before it is entered, so that it joins its depth behind the images already there;
  // entered before the change, so that the change's applyLevels gives its new screen layer that
  // place (outside the map the screen layer would keep order 0, in front of them all).
  layer->show(true);
  objects_[key] = layer;
  layer->change(nullptr, false, false, true);
  stageChanged_ = true;
  return true;
}

bool VNEnvironment::destroyLayer(const char* name) {
  auto it = name ? objects_.find(name) : objects_.end();
  if (it == objects_.end() || !dynamic_cast<VNEnvLayer*>(it->second)) return false;
  VNEnvObject* object = it->second;
  objects_.erase(it);
  dropObject(object);
  return true;
}

void VNEnvironment::clearLayer() {
  dropLayersWhere([](VNEnvLayer*) { return true; });
}

void VNEnvironment::dropLayersByClearMode(int mode) {
  dropLayersWhere([mode](VNEnvLayer* layer) { return layer->clearMode() >= mode; });
}

void VNEnvironment::dropSingleLayers(VNEnvLayer* keep) {
  dropLayersWhere([keep](VNEnvLayer* layer) { return layer != keep && layer->dispMode() == 1; });
}

template <class Pred>
void VNEnvironment::dropLayersWhere(Pred pred) {
  // Taken out of the map first: a release may end an object that reaches back into the map.
  std::vector<VNEnvObject*> dropped;
  for (auto it = objects_.begin(); it != objects_.end();) {
    auto* layer = dynamic_cast<VNEnvLayer*>(it->second);
    if (layer && pred(layer)) {
      dropped.push_back(layer);
      it = objects_.erase(it);
    } else {
      ++it;
    }
  }
  for (VNEnvObject* object : dropped) dropObject(object);
}

void VNEnvironment::getLayerNames(std::string* out) {
  out->clear();
  for (const auto& [name, object] : objects_) {
    if (!dynamic_cast<VNEnvLayer*>(object)) continue;
    if (!out->empty()) *out += ",";
    *out += name;
  }
}

void VNEnvironment::clearCharacter() {
  for (auto& entry : objects_) {
    if (auto* character = dynamic_cast<VNCharacter*>(entry.second)) {
      character->hide();
      character->change(nullptr, false, false, true);
    }
  }
}

bool VNEnvironment::destroyCharacter(const char* name) {
  auto it = name ? objects_.find(name) : objects_.end();
  if (it == objects_.end()) return false;
  auto* character = dynamic_cast<VNCharacter*>(it->second);
  if (!character) return false;
  objects_.erase(it);
  character->hide();
  character->change(nullptr, false, false, true);
  dropObject(character);
  return true;
}

void VNEnvironment::getCharNames(std::string* out) {
  out->clear();
  for (const auto& [name, object] : objects_) {
    if (!dynamic_cast<VNCharacter*>(object)) continue;
    if (!out->empty()) *out += ",";
    *out += name;
  }
}

void VNEnvironment::showName(IScriptThread* caller, const char* name) {
  if (seeking(caller)) return;
  if (VNMessageWindow* window = getMessageWindow()) {
    window->setFace(nullptr);
    window->setName(name);
  }
}
