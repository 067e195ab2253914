#include "scenario/stage/VNEnvImage.h"

#include "scenario/stage/VNEnvironment.h"

const MethodEntry VNEnvImage::kMethodTable[] = {
    {nullptr, 0},
};

VNEnvImage::VNEnvImage(VNEngine* engine, VNEnvironment* environment, int z)
    : VNEnvObject(engine, environment), z_(z) {}

VNEnvImage::~VNEnvImage() = default;

void VNEnvImage::mergeMethodTables(VNMethodMap& map) {
  VNEnvObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

// PLACEHOLDER: the pending settings and their apply rule are built with the stage objects.
void VNEnvImage::invoke(IScriptThread* args, int id) { VNEnvObject::invoke(args, id); }
void VNEnvImage::cancelPending() {}
void VNEnvImage::setZorder(int z) { z_ = z; }
void VNEnvImage::resetProps(bool) {}
void VNEnvImage::setOpacity(int, int, int) {}
void VNEnvImage::applyTo(VNLayerBase*) {}
bool VNEnvImage::setAction(const char*, int) { return false; }
