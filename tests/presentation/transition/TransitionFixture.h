// What the transition tests share: full-screen pictures whose every pixel tells where it came
// from, and a display that shows an old picture and then a new one.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "engine/object/VNThread.h"
#include "presentation/transition/VNTransition.h"
#include "tests/presentation/DisplayFixture.h"

// Red is the picture's tag, green the row and blue the column (both mod 256).
class PatternLayer : public VNLayerBase {
 public:
  PatternLayer(VNEngine* engine, int width, int height, uint32_t tag) : VNLayerBase(engine) {
    ImageBuffer* b = ImageBuffer::create(width, height, false);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) b->colour->ops->putPixel(b->colour, x, y, at(tag, x, y));
    }
    setImage(b);
    ImageBuffer::release(b);
  }
  static uint32_t at(uint32_t tag, int x, int y) { return (tag << 16) | ((y & 0xFF) << 8) | (x & 0xFF); }
};

constexpr uint32_t kOld = 0x10, kNew = 0x80;
inline uint32_t oldAt(int x, int y) { return PatternLayer::at(kOld, x, y); }
inline uint32_t newAt(int x, int y) { return PatternLayer::at(kNew, x, y); }

class IdleThread : public VNThread {
 public:
  explicit IdleThread(VNEngine* engine) : VNThread(engine) {}
  void step() override {}
};

class TransitionFixture : public DisplayFixture {
 protected:
  void TearDown() override {
    for (VNObject* o : owned_) o->release();
    owned_.clear();
    DisplayFixture::TearDown();
  }
  template <typename L>
  L* keep(L* l) {
    owned_.push_back(l);
    return l;
  }
  // A display showing the old pattern, with the new one shown on the current plane after it. A
  // script either changes the layers in place before display.effect (no plane swap), or swaps
  // the planes first, which keeps the old scene on the other plane.
  void openOldThenNew(bool swap = false) {
    open();
    W = display_->width();
    H = display_->height();
    oldLayer_ = keep(new PatternLayer(engine_.get(), W, H, kOld));
    oldLayer_->show();
    frame();
    ASSERT_EQ(shown(3, 4), oldAt(3, 4));
    if (swap) {
      display_->swapPlanes();
    } else {
      oldLayer_->hide();
    }
    newLayer_ = keep(new PatternLayer(engine_.get(), W, H, kNew));
    newLayer_->show();
  }
  // Starts the transition and draws its first frame (step 0: the clock starts there).
  void begin(int type, int ms, std::vector<int> params) {
    display_->effect(type, ms, std::move(params));
    ASSERT_TRUE(display_->transition().running());
    frame();
    ASSERT_EQ(display_->transition().lastDrawnStep(), 0);
  }
  bool allNew() const {
    for (int y = 0; y < H; y += 7) {
      for (int x = 0; x < W; x += 7) {
        if (shown(x, y) != newAt(x, y)) return false;
      }
    }
    return true;
  }
  // Whether the display is to route a mouse move again at the end of the tick: a probe layer under
  // the last mouse position hears it. The probe leaves again at once.
  bool mouseMoveResent() {
    ColourLayer* probe = layer(4, 4, 0);
    probe->show();
    display_->resendMouseMove();
    probe->hide();
    return std::find(probe->seen.begin(), probe->seen.end(), MOUSE_MOVE) != probe->seen.end();
  }
  int W = 0, H = 0;
  PatternLayer* oldLayer_ = nullptr;
  PatternLayer* newLayer_ = nullptr;
  std::vector<VNObject*> owned_;
};
