// The engine tests' display: a size, a skip-key state, one object input is routed to (else the
// display's own event system), the display and screen modes as plain flags, and a screen picture
// that starts black. The real display
// lives in the presentation layer, which test_engine does not link; every engine test binary
// installs this one as its display factory (VNTestDisplay.cpp), and EngineFixture puts it back.
#pragma once
#include "engine/core/VNEngineServices.h"
#include "platform/pixmap/QelPixmap.h"

class VNTestDisplay : public VNEngineDisplay {
 public:
  VNTestDisplay(VNEngine* engine, int width, int height) : VNEngineDisplay(engine), width_(width), height_(height) {}
  ~VNTestDisplay() override { qelPixmapDestroy(picture_); }

  int width() const override { return width_; }
  int height() const override { return height_; }
  bool isSkipKeyDown() const override { return skipKeyDown_; }
  bool canDisp() const override { return !windowsHidden_; }
  bool windowsHidden() const override { return windowsHidden_; }
  bool fullScreen() const override { return fullScreen_; }
  void update(bool, int) override {}
  void routeEvent(const InputEvent& event) override {
    if (root_) {
      root_->dispatchEvent(event);
    } else {
      dispatchEvent(event);
    }
  }
  void resendMouseMove() override {}
  void finishTransition() override {}
  void setDispMode(VNObject*, bool hide) override { windowsHidden_ = hide; }
  void setScreenMode(bool fullScreen) override { fullScreen_ = fullScreen; }
  IVNMenu* menu() const override { return menu_; }
  QelWindow* gameWindow() const override { return window_; }
  QelScreen* gameScreen() const override { return screen_; }
  QelPixmap* screenPicture() override {
    if (!picture_ && (picture_ = qelPixmapCreate(width_, height_, QEL_FORMAT_XRGB32))) qelPixmapFillAll(picture_, 0);
    return picture_;
  }

  void setSkipKeyDown(bool down) { skipKeyDown_ = down; }
  void setRoot(VNObject* root) { root_ = root; }  // not owned
  void setMenu(IVNMenu* menu) { menu_ = menu; }   // not owned
  // A window and screen to hand out as the owners of dialogs (not owned, never looked into).
  void setGameWindow(QelWindow* window, QelScreen* screen) {
    window_ = window;
    screen_ = screen;
  }

 private:
  int width_, height_;
  bool skipKeyDown_ = false;
  bool windowsHidden_ = false;
  bool fullScreen_ = false;
  VNObject* root_ = nullptr;
  IVNMenu* menu_ = nullptr;
  QelWindow* window_ = nullptr;
  QelScreen* screen_ = nullptr;
  QelPixmap* picture_ = nullptr;  // owned; made on first use
};

inline VNEngineDisplay* vnTestDisplayFactory(VNEngine* engine, int width, int height) {
  return new VNTestDisplay(engine, width, height);
}
