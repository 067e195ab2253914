// What the widget tests share: the display fixture with a picture lookup of its own, so named
// images exist without image files. A name "cRRGGBB_WxH" is an opaque picture of that colour and
// size; "cRRGGBB_WxH_A" has alpha A (0-255). Anything else does not resolve.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "engine/event/VNEventSystem.h"
#include "presentation/layer/LayerImage.h"
#include "presentation/widget/WidgetImages.h"
#include "tests/presentation/DisplayFixture.h"

inline ImageBuffer* testWidgetImage(VNEngine*, const char* name) {
  unsigned colour = 0;
  int w = 0, h = 0, alpha = 255;
  if (!name || std::sscanf(name, "c%6x_%dx%d_%d", &colour, &w, &h, &alpha) < 3) return nullptr;
  return vnWidgetSolidImage(w, h, colour, alpha);
}

// Records the commands that reach it: "name:param:value" each.
class CommandRecorder : public VNEventSystem {
 public:
  explicit CommandRecorder(VNEngine* engine) : VNEventSystem(engine) {}
  bool onEvent(const InputEvent& event) override {
    if (event.type != COMMAND) return false;
    seen.push_back(event.command + ":" + std::to_string(event.param) + ":" + std::to_string(event.value));
    return true;
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(seen);
    return out;
  }
  std::vector<std::string> seen;
};

class WidgetFixture : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    vnWidgetSetImageLookUp(testWidgetImage);
  }
  void TearDown() override {
    for (VNObject* o : owned_) o->release();
    owned_.clear();
    if (recorder_) recorder_->release();
    recorder_ = nullptr;
    vnWidgetSetImageLookUp(nullptr);
    DisplayFixture::TearDown();
  }
  // A widget made as a script makes it: creation arguments from index 1, held by the test.
  template <class T>
  T* make(std::vector<ScriptArgs::Arg> args) {
    args.insert(args.begin(), ScriptArgs::s("widget"));
    ScriptArgs a(std::move(args));
    T* o = new T(engine_.get(), &a);
    owned_.push_back(o);
    return o;
  }
  // Calls a script method by name.
  void call(VNObject* o, const char* method, std::vector<ScriptArgs::Arg> args = {}) {
    ScriptArgs a(std::move(args));
    const int id = o->methodIdOf(method);
    ASSERT_GE(id, 0) << method;
    o->invoke(&a, id);
  }
  CommandRecorder* recorder() {
    if (!recorder_) recorder_ = new CommandRecorder(engine_.get());
    return recorder_;
  }
  // Through the engine, as the window delivers input: routed, then the queued handlers run.
  void mouse(int type, int x, int y, int button = 0) { engine_->handleInput(InputEvent{type, 0, button, x, y, 0, {}}); }
  void click(int x, int y) {
    mouse(MOUSE_PRESS, x, y, MOUSE_LEFT);
    mouse(MOUSE_RELEASE, x, y, MOUSE_LEFT);
  }
  void key(int code) {
    engine_->handleInput(InputEvent{KEY_PRESS, 0, code, 0, 0, 0, {}});
    engine_->handleInput(InputEvent{KEY_RELEASE, 0, code, 0, 0, 0, {}});
  }

  // Runs the engine tick by tick (34 ms each) until the script sets the global to a value.
  bool runUntil(const char* global, const std::string& value, int ticks = 60) {
    for (int i = 0; i < ticks && scriptGlobal(*engine_, global) != value; ++i) tick(*engine_, 34);
    return scriptGlobal(*engine_, global) == value;
  }

  std::vector<VNObject*> owned_;
  CommandRecorder* recorder_ = nullptr;
};
