// VNEnvironment: the env tables of system.db, their stores and loaders, and the look-ups by name.
#include "scenario/stage/VNEnvironment.h"

#include "presentation/image/ImageSource.h"
#include "scenario/stage/VNEnvLayer.h"

// PLACEHOLDER: every loader and look-up below is a minimal stand-in that the environment's set-up
// replaces with the reads of the env tables.
int VNEnvironment::getVariableInt(const char*, int def) { return def; }
void VNEnvironment::getVariableText(const char*, std::string* out, const char* def) { *out = def ? def : ""; }

namespace {
int indexOf(std::map<std::string, int>& map, const char* name, bool create) {
  if (!name) return -1;
  auto it = map.find(name);
  if (it != map.end()) return it->second;
  if (!create) return -1;
  const int index = static_cast<int>(map.size());
  map.emplace(name, index);
  return index;
}
}  // namespace

int VNEnvironment::getTimeIndex(const char* name, bool create) { return indexOf(timeNames_, name, create); }
int VNEnvironment::getStageIndex(const char* name, bool create) { return indexOf(stageNamesIndex_, name, create); }
int VNEnvironment::getActionIndex(const char* name, bool create) { return indexOf(actionNames_, name, create); }
int VNEnvironment::getEmotionIndex(const char* name, bool create) { return indexOf(emotionNames_, name, create); }
int VNEnvironment::getPositionIndex(const char* name, bool create) { return indexOf(positionNames_, name, create); }

int VNEnvironment::getZorderIndex(int z, bool create) {
  auto it = zorderIndex_.find(z);
  if (it != zorderIndex_.end()) return it->second;
  if (!create) return -1;
  const int index = static_cast<int>(zorderIndex_.size());
  zorderIndex_.emplace(z, index);
  return index;
}

VNEnvLayer* VNEnvironment::createEnvLayer(const char*, IScriptThread*) { return nullptr; }
void VNEnvironment::initVariable() {}
void VNEnvironment::initUpdate() {}
void VNEnvironment::initCharacterPosition() {}
void VNEnvironment::initTime() {}
void VNEnvironment::initStage() {}
void VNEnvironment::initSound() {}
void VNEnvironment::initSoundBase() {}
void VNEnvironment::initAction() {}
void VNEnvironment::initEmotion() {}
void VNEnvironment::initZorder() {}
void VNEnvironment::initLayerMode() {}
void VNEnvironment::initLayer() {}
void VNEnvironment::addZorder(int, int) {}
void VNEnvironment::initAll() {}
int VNEnvironment::depthOfPercent(int percent) const {
  return crossPointZ_ + originZ_ - crossPointZ_ * percent / 100;
}

const EnvActionRow* VNEnvironment::actionRow(int index) const {
  return index >= 0 && index < static_cast<int>(actions_.size()) ? &actions_[index] : nullptr;
}
const EnvEmotionRow* VNEnvironment::emotionRow(int index) const {
  return index >= 0 && index < static_cast<int>(emotions_.size()) ? &emotions_[index] : nullptr;
}
const EnvPositionRow* VNEnvironment::positionRow(int index) const {
  return index >= 0 && index < static_cast<int>(positions_.size()) ? &positions_[index] : nullptr;
}
const EnvZorderRow* VNEnvironment::zorderRow(int index) const {
  return index >= 0 && index < static_cast<int>(zorders_.size()) ? &zorders_[index] : nullptr;
}
