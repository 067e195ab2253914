#include "scenario/stage/VNTalkObject.h"

#include "engine/core/VNEngine.h"

// PLACEHOLDER: the voice and the talking object's methods are built with the stage objects.
CVoice::CVoice(VNEngine* engine) : voiceEngine_(engine), startTime_(engine ? engine->clock() : 0) {}
CVoice::~CVoice() = default;
void CVoice::setName(const char* name) {
  name_ = name ? name : "";
  filePrefix_ = name_;
}

const MethodEntry VNTalkObject::kMethodTable[] = {
    {nullptr, 0},
};

VNTalkObject::VNTalkObject(VNEngine* engine, VNEnvironment* environment, int z)
    : VNEnvImage(engine, environment, z), CVoice(engine) {}
VNTalkObject::~VNTalkObject() = default;

void VNTalkObject::mergeMethodTables(VNMethodMap& map) {
  VNEnvImage::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
void VNTalkObject::invoke(IScriptThread* args, int id) { VNEnvImage::invoke(args, id); }
void VNTalkObject::reconfig() {}
