// VNEnvironment: construction, destruction, clearAll and the object map.
#include "scenario/stage/VNEnvironment.h"

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"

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
  // PLACEHOLDER: the base layer, resetTime, resetStage and initAll come with the environment's set-up.
}

VNEnvironment::~VNEnvironment() {
  clearAll();
  for (int i = 0; i < UPDATE_ROWS; ++i) delete[] updateParams_[i];
}

const char* VNEnvironment::typeName() const { return "Environment"; }

void VNEnvironment::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  // PLACEHOLDER: forwarded to the background layer once the stage builds one.
  (void)waiter;
  (void)timeout;
  (void)interrupt;
}

void VNEnvironment::reconfig() {
  for (auto& entry : objects_) entry.second->reconfig();
}

void VNEnvironment::clearAll() {
  // PLACEHOLDER: resetAll, the final change and the emptying of every store come with the set-up;
  // releasing the objects (and clearing their link back here) is already needed by every test.
  auto objects = std::move(objects_);
  objects_.clear();
  for (auto& entry : objects) {
    entry.second->detachEnvironment();
    entry.second->release();
  }
}

VNEnvObject* VNEnvironment::getObject(const char* name, IScriptThread* caller) {
  // PLACEHOLDER: env layers and characters made by name come with the set-up.
  (void)caller;
  if (!name) return nullptr;
  auto it = objects_.find(name);
  return it == objects_.end() ? nullptr : it->second;
}

VNCharacter* VNEnvironment::getCharacter(const char* name) {
  return dynamic_cast<VNCharacter*>(getObject(name, nullptr));
}
