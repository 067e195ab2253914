// What the presentation tests share: an engine over a fresh game folder whose display is the real
// VNDisplay on the headless screen, driven by the virtual clock; layers of one solid colour that
// record the input they receive; and readers of what the headless window was given to show.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/event/InputEvent.h"
#include "platform/app/QelApp.h"
#include "platform/blit/QelBpix.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/font/QelFont.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/QelScreen.h"
#include "presentation/VNPresentation.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayerBase.h"
#include "resources/VNResources.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"

// A layer of one colour (alpha 0..128, or -1 for an opaque picture without alpha plane). It
// records the types of the events it receives and takes those whose class is in `takes`.
class ColourLayer : public VNLayerBase {
 public:
  ColourLayer(VNEngine* engine, int width, int height, uint32_t colour, int alpha = -1) : VNLayerBase(engine) {
    paint(width, height, colour, alpha);
  }
  void paint(int width, int height, uint32_t colour, int alpha = -1) {
    ImageBuffer* b = ImageBuffer::create(width, height, alpha >= 0);
    qelPixmapFill(b->colour, colour);
    // Written as bytes: a fill would rescale 0..255 to the 0..128 alpha scale.
    for (int y = 0; b->alpha && y < height; ++y) std::memset(qelPixmapAt(b->alpha, 0, y), alpha, width);
    setImage(b);
    ImageBuffer::release(b);
  }
  bool dispatchEvent(const InputEvent& event) override {
    seen.push_back(event.type);
    if (onEvent_) onEvent_(event);
    return (event.type & takes) != 0;
  }
  void onEventDo(std::function<void(const InputEvent&)> f) { onEvent_ = std::move(f); }

  std::vector<int> seen;
  int takes = 0;

 private:
  std::function<void(const InputEvent&)> onEvent_;
};

class DisplayFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    qelAppInit(vnResources());
    qelBpixModuleStart();  // the blend tables, as the program's module start builds them
    qelFontModuleStart();  // the face list; its stop closes the faces text layers opened
    qelScreenUseEnv(qelHeadlessScreenEnv);
    vnInstallPresentation();
    vnRegisterAllTypes();
  }
  void TearDown() override {
    layers_.clear();
    engine_.reset();
    qelFontModuleStop();
    qelHeadlessRefuseFullScreen(false);
    qelScreenUseEnv(nullptr);
    qelAppInit(nullptr);
    EngineFixture::TearDown();
  }
  // The engine and its display; a test may first write system.db or user settings.
  VNDisplay* open() {
    engine_ = std::make_unique<VNEngine>(game_);
    display_ = vnDisplayOf(engine_.get());
    EXPECT_NE(display_, nullptr);
    return display_;
  }
  // One display tick, as the engine gives it.
  void step(int ms, bool skipping = false) { display_->update(skipping, ms); }
  // Enough time for exactly one frame from a freshly drawn one.
  void frame() { step(34); }

  QelScreen* screen() const { return display_->screen(); }
  int presents() const { return qelHeadlessPresentCount(screen()); }
  QelRect present(int index) const {
    QelRect r{-1, -1, -1, -1};
    EXPECT_TRUE(qelHeadlessPresentAt(screen(), index, &r)) << "no present " << index;
    return r;
  }
  // What the window shows (the front buffer), not only what was drawn.
  uint32_t shown(int x, int y) const { return qelHeadlessFront(screen())->ops->getPixel(qelHeadlessFront(screen()), x, y) & 0xFFFFFF; }

  ColourLayer* layer(int w, int h, uint32_t colour, int alpha = -1) {
    auto* l = new ColourLayer(engine_.get(), w, h, colour, alpha);
    layers_.emplace_back(l);
    return l;
  }
  // Runs inline Lua text through the engine at once.
  void lua(const std::string& code) {
    ASSERT_TRUE(engine_->runScript((code + "\n").c_str(), nullptr, false));
    tick(*engine_, 0);
  }

  struct Release {
    void operator()(VNObject* o) const { o->release(); }
  };
  std::unique_ptr<VNEngine> engine_;
  VNDisplay* display_ = nullptr;
  // Declared after the engine, so layers go first.
  std::vector<std::unique_ptr<ColourLayer, Release>> layers_;
};

inline bool operator==(const QelRect& a, const QelRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline std::ostream& operator<<(std::ostream& os, const QelRect& r) {
  return os << "{" << r.x << "," << r.y << "," << r.width << "," << r.height << "}";
}

