// What the engine needs from the display, the sound system and the window's menu, as interfaces the
// presentation and scenario layers implement, and the factories the engine builds them through.
// The display comes only from its factory, which the executable installs (the presentation layer's
// display) and tests replace; without one the engine runs with no display. The sound system keeps
// a stand-in that plays nothing until its factory is set.
#pragma once
#include "engine/event/VNEventSystem.h"

struct QelPixmap;
struct QelScreen;
struct QelWindow;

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
  // The game window, the owner of dialogs; null without one.
  virtual QelWindow* gameWindow() const { return nullptr; }
  // The game window's screen, the owner of file dialogs; null without one.
  virtual QelScreen* gameScreen() const { return nullptr; }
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

// The engine calls the factory once, at construction. A null sound factory restores the stand-in.
void vnSetDisplayFactory(VNDisplayFactory factory);
void vnSetSoundFactory(VNSoundFactory factory);
// Null, with a log line, when no display factory is set or it fails.
VNEngineDisplay* vnCreateDisplay(VNEngine* engine, int width, int height);
VNEngineSound* vnCreateSoundSystem(VNEngine* engine, int rate, int channels);

// What the engine plays through when no sound factory is set: the executable installs the scenario
// layer's sound system, engine tests run with this.
class VNNullSound : public VNEngineSound {
 public:
  explicit VNNullSound(VNEngine* engine) : VNEngineSound(engine) {}
  void update(bool, bool) override {}
};
