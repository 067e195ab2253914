// VNFlash: script type "Flash", a Flash movie in a host window over the game window, loaded from
// the engine's HTTP server. The engine may step the movie frame by frame from its own clock
// (VNFlashShowThread); the movie talks back with FSCommand. VNFlashThread runs a movie like a
// script, by name, until its window is hidden.
//
// Without a Flash player (or without a web view to hold it) the window has no control: isOk
// answers false, loading and the control's operations do nothing, the window is never shown, and
// so every wait on the movie ends at once.
#pragma once
#include <memory>
#include <string>

#include "engine/object/VNThread.h"
#include "presentation/movie/FlashControl.h"

class VNFlash;

// The host window with the event sink: shown while a movie is loaded; hiding it wakes the owner's
// waiters.
class CFlashWindow : public IFlashEvents {
 public:
  CFlashWindow(VNFlash* owner, int width, int height);
  ~CFlashWindow();  // unadvises the sink and releases the control

  IFlashControl* control() const { return control_.get(); }
  bool shown() const { return shown_; }
  void show();
  void hide();
  void setPos(int x, int y, int width, int height);
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int port() const { return port_; }

  void fsCommand(const char* command, const char* arguments) override;

 private:
  VNFlash* owner_;                          // not owned; owns this window
  std::unique_ptr<IFlashControl> control_;  // null: no Flash player; fills the window
  int cookie_ = -1;                         // of the sink's advise
  int port_ = 0;                            // the HTTP server's, when the window was made
  bool shown_ = false;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;  // game pixels
};

// Steps the movie to the frame its run time gives, once per drawn frame; a player that cannot go
// to a frame is given the frame rate instead.
class VNFlashShowThread : public VNThread {
 public:
  VNFlashShowThread(VNEngine* engine, VNFlash* flash) : VNThread(engine), flash_(flash) {}
  void step() override;
  // Gives the control the frame rate; false when it is stepped frame by frame instead.
  bool setRate();

 private:
  VNFlash* flash_;  // not owned; the Flash object owns this thread and stops it before it goes
};

class VNFlash : public VNObject {
 public:
  enum {
    METHOD_OPEN = 1,
    METHOD_PLAY = 2,
    METHOD_STOP = 3,
    METHOD_CLOSE = 4,
    METHOD_SET_POS = 5,
    METHOD_SET_QUALITY = 6,
    METHOD_SET_FPS = 7,
    METHOD_IS_OK = 8,
  };

  explicit VNFlash(VNEngine* engine, IScriptThread* args = nullptr);
  ~VNFlash() override;

  const char* typeName() const override;  // "Flash"
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  void load(const char* movie, bool rewind);
  void play(const char* movie);
  void stop();
  void close();
  bool isOk() const { return window_->control() != nullptr; }
  void setQuality(int quality) { quality_ = quality; }
  void setFps(int fps) { fps_ = fps; }
  int fps() const { return fps_; }
  int quality() const { return quality_; }
  CFlashWindow& window() { return *window_; }
  VNFlashShowThread* showThread() const { return showThread_; }

  // FSCommand from the movie: "close", "play" a sound, or the name of a script file to run.
  void fsCommand(const char* command, const char* arguments);

 private:
  void playSound(const char* name);
  // Starts the game's script file of that name with the argument, when given, as its one argument.
  void runScript(const char* name, const char* argument);
  // The control's Play, then StopPlay when Play answered a success with something to say.
  void playStopPair();

  static const MethodEntry kMethodTable[];

  std::unique_ptr<CFlashWindow> window_;
  VNFlashShowThread* showThread_ = nullptr;  // one reference
  VNObject* sound_ = nullptr;                // the FSCommand "play" track; one reference; made on first use
  int quality_ = 1;
  int fps_ = 30;
};

// Runs one movie like a script: it waits while the movie's window is shown and ends once hidden.
class VNFlashThread : public VNThread {
 public:
  VNFlashThread(VNEngine* engine, const char* movie);
  ~VNFlashThread() override;
  void step() override;
  VNFlash* flash() const { return flash_; }

 private:
  VNFlash* flash_;  // one reference
};
