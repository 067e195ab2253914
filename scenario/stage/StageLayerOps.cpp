#include "scenario/stage/StageLayerOps.h"

#include "engine/object/IScriptThread.h"
#include "presentation/layer/VNLayerBase.h"

namespace {

// A call's integer arguments, for the layer's own timed setters and module methods.
class LayerCall final : public IScriptThread {
 public:
  LayerCall(std::initializer_list<int> values) {
    for (int v : values) values_[count_++] = v;
  }
  int argCount() override { return count_; }
  int argType(int index) override { return valid(index) ? ARG_INT : ARG_NONE; }
  int argInt(int index, int def) override { return valid(index) ? values_[index] : def; }
  bool argBool(int index, bool def) override { return valid(index) ? values_[index] != 0 : def; }
  VNObject* callerThread() override { return nullptr; }

 private:
  bool valid(int index) const { return index >= 0 && index < count_; }
  int values_[6] = {};
  int count_ = 0;
};

// The layer's timed setters are its script methods (a time of 0 or less ends the slot's module
// and applies the value at once, a positive one installs the module and starts the thread); the
// stage calls the same code rather than a copy of it.
void call(VNLayerBase* layer, int id, std::initializer_list<int> values) {
  if (!layer) return;
  LayerCall args(values);
  layer->invoke(&args, id);
}

}  // namespace

void vnStageSetOffset(VNLayerBase* layer, int x, int y, int time) {
  call(layer, VNLayerBase::METHOD_SET_OFFSET, {x, y, time});
}

void vnStageSetOpacity(VNLayerBase* layer, int opacity, int time) {
  call(layer, VNLayerBase::METHOD_SET_OPACITY, {opacity, time});
}

void vnStageSetRotate(VNLayerBase* layer, int angle, int time) {
  call(layer, VNLayerBase::METHOD_SET_ROTATE, {angle, time});
}

void vnStageSetZoom(VNLayerBase* layer, int zoom, int time) {
  call(layer, VNLayerBase::METHOD_SET_ZOOM, {zoom, time});
}

void vnStageSetBlur(VNLayerBase* layer, int type, int time) {
  call(layer, VNLayerBase::METHOD_SET_BLUR, {type, time});
}
