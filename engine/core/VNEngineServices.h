// What the engine needs from the display, the sound system and the window's menu, as interfaces the
// presentation and scenario layers implement, and the factories the engine builds them through.
// Tests and headless runs keep the stand-ins made here by default: a stub display that has a size,
// a skip-key state and one object it routes input to (else its own event system), and a sound
// system that plays nothing.
#pragma once
#include "engine/event/VNEventSystem.h"

struct QelPixmap;

// The window surface's menu operations. Commands are the menu ids of the resources.
class IVNMenu {
 public:
  virtual void enableItem(unsigned id) = 0;
  virtual void grayItem(unsigned id) = 0;
  virtual void checkItem(unsigned id, bool checked) = 0;
  virtual void redrawMenuBar() = 0;

 protected:
  ~IVNMenu() = default;
};

// The display is the first receiver of every input event, so it is an event system itself.
class VNEngineDisplay : public VNEventSystem {
 public:
  explicit VNEngineDisplay(VNEngine* engine) : VNEventSystem(engine) {}

  virtual int width() const = 0;
  virtual int height() const = 0;
  // The skip key is held while the game window is in front.
  virtual bool isSkipKeyDown() const = 0;
  virtual bool canDisp() const = 0;
  virtual bool windowsHidden() const = 0;
  virtual bool fullScreen() const = 0;
  virtual void update(bool skippingOrInterrupted, int elapsed) = 0;
  virtual void routeEvent(const InputEvent& event) = 0;
  virtual void resendMouseMove() = 0;
  virtual void finishTransition() = 0;
  virtual void setDispMode(VNObject* caller, bool hide) = 0;
  virtual void setScreenMode(bool fullScreen) = 0;
  // The window surface's menu; null without a window surface.
  virtual IVNMenu* menu() const = 0;
  // How many ms the main loop may sleep before this display needs its next update (a frame while
  // anything draws or animates); -1 when nothing is due until the next input.
  virtual int msUntilDue() const { return -1; }
  // The picture on the screen now (pixel format 0), owned by the display and valid until its next
  // update; null when there is none. Save snapshots are taken from it.
  virtual QelPixmap* screenPicture() { return nullptr; }
};

class VNEngineSound : public VNObject {
 public:
  explicit VNEngineSound(VNEngine* engine) : VNObject(engine) {}
  virtual void update(bool skipping, bool interrupted) = 0;
  // How many ms the main loop may sleep before the sound system needs its next update; -1 when
  // nothing is due.
  virtual int msUntilDue() const { return -1; }
};

using VNDisplayFactory = VNEngineDisplay* (*)(VNEngine* engine, int width, int height);
using VNSoundFactory = VNEngineSound* (*)(VNEngine* engine, int rate, int channels);

// Null restores the stand-in. The engine calls the factory once, at construction.
void vnSetDisplayFactory(VNDisplayFactory factory);
void vnSetSoundFactory(VNSoundFactory factory);
VNEngineDisplay* vnCreateDisplay(VNEngine* engine, int width, int height);
VNEngineSound* vnCreateSoundSystem(VNEngine* engine, int rate, int channels);

// PLACEHOLDER: the display of the presentation layer replaces this stand-in as the default.
class VNStubDisplay : public VNEngineDisplay {
 public:
  VNStubDisplay(VNEngine* engine, int width, int height) : VNEngineDisplay(engine), width_(width), height_(height) {}
  ~VNStubDisplay() override;

  int width() const override { return width_; }
  int height() const override { return height_; }
  bool isSkipKeyDown() const override { return skipKeyDown_; }
  bool canDisp() const override { return !windowsHidden_; }
  bool windowsHidden() const override { return windowsHidden_; }
  bool fullScreen() const override { return fullScreen_; }
  void update(bool, int) override {}
  // To the one object set as root, or else to the display's own event system.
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
  // PLACEHOLDER: the real display answers with its window surface; the stand-in keeps a black
  // picture of the screen size.
  QelPixmap* screenPicture() override;

  void setSkipKeyDown(bool down) { skipKeyDown_ = down; }
  void setRoot(VNObject* root) { root_ = root; }  // not owned
  void setMenu(IVNMenu* menu) { menu_ = menu; }   // not owned

 private:
  int width_, height_;
  bool skipKeyDown_ = false;
  bool windowsHidden_ = false;
  bool fullScreen_ = false;
  VNObject* root_ = nullptr;
  IVNMenu* menu_ = nullptr;
  QelPixmap* picture_ = nullptr;  // owned; made on first use
};

// PLACEHOLDER: the sound system of the scenario layer replaces this stand-in as the default.
class VNNullSound : public VNEngineSound {
 public:
  explicit VNNullSound(VNEngine* engine) : VNEngineSound(engine) {}
  void update(bool, bool) override {}
};
