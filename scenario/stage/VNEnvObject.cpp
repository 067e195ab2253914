/*
 * Dispatches the script methods every stage object shares and handles a skipping caller. reset and
 * change go to the subclass; update, updateType and swap go to the environment and do nothing once
 * it is detached.
 */
#include "scenario/stage/VNEnvObject.h"

#include "engine/object/IScriptThread.h"
#include "scenario/stage/VNEnvLayer.h"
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
  // A null caller is never treated as skipping.
  if (!caller || !caller->isSkipping()) return false;
  if (environment_) environment_->setChanged(true);
  changed_ = true;
  cancelPending();
  return true;
}

void VNEnvObject::invoke(IScriptThread* args, int id) {
  if (!args) return;
  VNEnvironment* env = environment_;
  switch (id) {
    case METHOD_RESET: reset(); break;
    case METHOD_CHANGE: change(args, args->argBool(0, false), true, true); break;
    case METHOD_UPDATE: {
      if (!env) break;
      const int argc = args->argCount();
      // Without arguments the update runs row 0 of the update table.
      if (argc == 0) {
        env->updateType(args, 0);
        break;
      }
      // The transition's parameters follow the effect and the time; the environment owns them.
      const int count = argc > 2 ? argc - 2 : 0;
      int* params = count ? new int[count] : nullptr;
      for (int i = 0; i < count; ++i) params[i] = args->argInt(i + 2, 0);
      env->update(args, args->argInt(0, 0), args->argInt(1, 0), count, params);
      break;
    }
    case METHOD_UPDATE_TYPE:
      if (env) env->updateType(args, args->argInt(0, 0));
      break;
    case METHOD_SWAP:
      if (env) env->swap(args);
      break;
    default: VNObject::invoke(args, id); break;
  }
}

void VNEnvObject::dropFromStage() {
  // The screen layer is hidden while this object is still whole; release comes last, since nothing
  // after it touches the object.
  if (auto* layer = dynamic_cast<VNEnvLayer*>(this)) layer->hideNow();
  environment_ = nullptr;
  release();
}
