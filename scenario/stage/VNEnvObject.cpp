#include "scenario/stage/VNEnvObject.h"

#include "engine/object/IScriptThread.h"
#include "scenario/stage/VNEnvironment.h"

const MethodEntry VNEnvObject::kMethodTable[] = {
    {"リセット", METHOD_RESET},
    {"reset", METHOD_RESET},
    {"変更", METHOD_CHANGE},
    {"change", METHOD_CHANGE},
    {"更新", METHOD_UPDATE},
    {"update", METHOD_UPDATE},
    {"更新種別", METHOD_UPDATE_TYPE},
    {"updateType", METHOD_UPDATE_TYPE},
    {"更新準備", METHOD_SWAP},
    {"swap", METHOD_SWAP},
    {nullptr, 0},
};

VNEnvObject::VNEnvObject(VNEngine* engine, VNEnvironment* environment)
    : VNObject(engine), environment_(environment) {}

VNEnvObject::~VNEnvObject() = default;

void VNEnvObject::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

bool VNEnvObject::cancelIfSkipping(IScriptThread* caller) {
  if (!caller || !caller->isSkipping()) return false;
  if (environment_) environment_->setChanged(true);
  changed_ = true;
  cancelPending();
  return true;
}

void VNEnvObject::invoke(IScriptThread* args, int id) {
  // PLACEHOLDER: the stage object methods are built with the stage objects.
  VNObject::invoke(args, id);
}
