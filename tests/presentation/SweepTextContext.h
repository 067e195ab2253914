// A text context over a recording text layer for the wrong-argument sweeps: scripts cannot make
// one by name, and reach it only through the layer it writes into.
#pragma once
#include "platform/font/QelFont.h"
#include "presentation/text/VNTextContext.h"
#include "tests/common/ScriptMethodSweep.h"
#include "tests/presentation/text/TextLayerRecorder.h"

class SweepTextContext {
 public:
  SweepTextContext(VNEngine& engine, VNScriptSweep& sweep) {
    qelFontModuleStart();
    layer_ = new TextLayerRecorder;
    context_ = new VNTextContext(&engine, layer_);
    engine.scripting()->setGlobalObject("sweepTextContext", context_);
    sweep.addInstance({"VNTextContext", "sweepTextContext"});
  }
  ~SweepTextContext() {
    context_->release();
    layer_->release();
    qelFontModuleStop();
  }
  SweepTextContext(const SweepTextContext&) = delete;
  SweepTextContext& operator=(const SweepTextContext&) = delete;

 private:
  TextLayerRecorder* layer_;
  VNTextContext* context_;
};
