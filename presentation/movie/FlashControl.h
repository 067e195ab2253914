// The Flash control a Flash window hosts: the calls the engine makes on it and the one event it
// listens to (FSCommand). No Flash player exists on this platform, so no control is installed by
// default: every Flash window then reports the control as missing, shows nothing and ends its
// waits at once. Tests install a control that records the calls.
//
// Results follow the control's convention: negative for an error, 0 for success, positive for a
// success with something to say (Play answers 1 when the movie was already playing).
#pragma once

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
};

// Makes the control for one Flash window; null when there is no Flash player.
using VNFlashControlFactory = IFlashControl* (*)();
// Null (the default) leaves every Flash window without a control.
void vnSetFlashControlFactory(VNFlashControlFactory factory);
