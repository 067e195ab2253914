// The Flash control a Flash window hosts: the calls the engine makes on it and the one event it
// listens to (FSCommand). The default control is the web player (WebFlashControl.h): an open Flash
// player in a web view over the window's rectangle. Without the player or a web view a window has
// no control: it reports the control as missing, shows nothing and ends its waits at once. Tests
// install a control that records the calls.
//
// Results follow the control's convention: negative for an error, 0 for success, positive for a
// success with something to say (Play answers 1 when the movie was already playing).
#pragma once

class VNEngine;

class IFlashEvents {
 public:
  // command and arguments in the engine's text (CP932); arguments may be empty.
  virtual void fsCommand(const char* command, const char* arguments) = 0;

 protected:
  ~IFlashEvents() = default;
};

class IFlashControl {
 public:
  virtual ~IFlashControl() = default;
  virtual int advise(IFlashEvents* sink) = 0;  // the cookie for unadvise, or negative
  virtual void unadvise(int cookie) = 0;
  virtual int putMenu(bool shown) = 0;
  virtual int putMovie(const char* address) = 0;
  virtual int gotoFrame(int frame) = 0;
  virtual int putLoop(bool loop) = 0;
  virtual int putQuality(int quality) = 0;
  virtual int play() = 0;
  virtual int stopPlay() = 0;
  // A player that cannot be sent to a frame plays at a rate instead: the frames per second of
  // the movie loaded next. Negative (the default): this control is stepped frame by frame.
  virtual int putFrameRate(int fps) { return -1; }
  // The host window: shown or hidden, and its place over the game picture (game pixels). A
  // control that is no window of its own has nothing to do.
  virtual void show(bool shown) {}
  virtual void place(int x, int y, int width, int height) {}
};

// Makes the control for one Flash window of engine, width x height game pixels at the top left;
// null when there is none.
using VNFlashControlFactory = IFlashControl* (*)(VNEngine* engine, int width, int height);
// Null restores the default, the web player.
void vnSetFlashControlFactory(VNFlashControlFactory factory);
