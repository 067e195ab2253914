#include "scenario/stage/VNEnvLayer.h"

#include "presentation/layer/VNLayer.h"

const MethodEntry VNEnvLayer::kMethodTable[] = {
    {nullptr, 0},
};

VNEnvLayer::VNEnvLayer(VNEngine* engine, VNEnvironment* environment, const char* image, int type, int opacity,
                       int modeId, int dispMode, int clearMode, int x, int y, int offsetMode, int z, bool lock)
    : VNEnvImage(engine, environment, z),
      image_(image ? image : ""),
      modeId_(modeId),
      dispMode_(dispMode),
      clearMode_(clearMode),
      offsetMode_(offsetMode),
      lock_(lock),
      appliedX_(x),
      x_(x),
      appliedY_(y),
      y_(y),
      appliedZ_(z) {
  (void)type;
  (void)opacity;
}

VNEnvLayer::~VNEnvLayer() {
  if (layer_) layer_->release();
}

const char* VNEnvLayer::typeName() const { return "EnvLayer"; }

void VNEnvLayer::mergeMethodTables(VNMethodMap& map) {
  VNEnvImage::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

// PLACEHOLDER: the env layer's behaviour is built with the stage objects.
void VNEnvLayer::addWaiter(VNObject*, int, int) {}
void VNEnvLayer::invoke(IScriptThread* args, int id) { VNEnvImage::invoke(args, id); }
void VNEnvLayer::change(IScriptThread*, bool, bool, bool) {}
void VNEnvLayer::reset() {}
void VNEnvLayer::updatePosition(int, bool) {}
void VNEnvLayer::hide() {}
void VNEnvLayer::swap(IScriptThread*) {}
void VNEnvLayer::applyLevel() {}
void VNEnvLayer::hideNow() {}
void VNEnvLayer::show(bool) {}
