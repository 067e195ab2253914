// The X server's screen saver as the tests of the real window see it. Include it last: Xlib's
// macros (None, Bool, Status) clash with names elsewhere.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

// The X server's screen saver as a client of the test's own sees it, its timeout set to one
// second while the object lives (the settings it found come back after).
class XScreenSaverProbe {
 public:
  XScreenSaverProbe() : x_(XOpenDisplay(nullptr)) {
    int event = 0, error = 0;
    if (!x_ || !XScreenSaverQueryExtension(x_, &event, &error)) return;
    XGetScreenSaver(x_, &timeout_, &interval_, &blanking_, &exposures_);
    XSetScreenSaver(x_, 1, 0, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(x_, ScreenSaverReset);
    XSync(x_, False);
    info_ = XScreenSaverAllocInfo();
  }
  ~XScreenSaverProbe() {
    if (info_) {
      XForceScreenSaver(x_, ScreenSaverReset);
      XSetScreenSaver(x_, timeout_, interval_, blanking_, exposures_);
      XSync(x_, False);
      XFree(info_);
    }
    if (x_) XCloseDisplay(x_);
  }
  XScreenSaverProbe(const XScreenSaverProbe&) = delete;
  XScreenSaverProbe& operator=(const XScreenSaverProbe&) = delete;

  bool ok() const { return info_ != nullptr; }
  bool on() {
    XScreenSaverQueryInfo(x_, DefaultRootWindow(x_), info_);
    return info_->state == ScreenSaverOn;
  }
  void reset() {
    XForceScreenSaver(x_, ScreenSaverReset);
    XSync(x_, False);
  }

 private:
  Display* x_;
  XScreenSaverInfo* info_ = nullptr;
  int timeout_ = 0, interval_ = 0, blanking_ = 0, exposures_ = 0;
};

