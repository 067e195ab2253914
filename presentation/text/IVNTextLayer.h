// IVNTextLayer: what a text context needs of the text layer it writes into. The text layer
// implements it; the context reads the layer's geometry and defaults through it, hands it the runs
// it starts and the characters it places, and asks it to scroll, clear, show and hide its cursor.
//
// Runs are owned by the layer from addTextInfo on. A layer that deletes runs other than through
// clear (which resets every context first) tells each attached context through forgetRun, so no
// context keeps a pointer to a deleted run.
#pragma once
#include <deque>

#include "presentation/text/VNTextInfo.h"

class VNObject;
class VNTextContext;

class IVNTextLayer {
 public:
  // The layer as an object, for the one reference each context holds.
  virtual VNObject* textLayerObject() = 0;

  // Geometry, in the layer's text coordinates.
  virtual int textAreaWidth() = 0;   // width - left margin - right margin
  virtual int visibleHeight() = 0;   // height - top margin - bottom margin
  virtual int topMargin() = 0;
  virtual int scrollOffset() = 0;    // text y shown at the top margin
  virtual int textBottom() = 0;      // largest line top reached so far
  virtual void setTextBottom(int y) = 0;

  // Flags and settings.
  virtual bool keepLines() = 0;      // a scroll-back log: scrolling moves the view, keeps the lines
  virtual bool autoRoll() = 0;
  virtual bool warnOnOverflow() = 0;
  virtual bool isShown() = 0;
  virtual bool pendingClear() = 0;
  virtual int currentId() = 0;       // the id given to runs that contexts start
  virtual int waitPerChar() = 0;     // ms
  virtual int defaultColour() = 0;
  virtual int defaultEdgeColour() = 0;
  virtual int defaultAttr() = 0;
  virtual int defaultSize() = 0;
  virtual int defaultPitch() = 0;

  // The advance of a character at a size on the layer's drawing surface.
  virtual int charWidth(int size, int code) = 0;
  // Appends a run to the line list; the layer owns it from now on.
  virtual void addTextInfo(VNTextInfo* run) = 0;
  // Places one character at the end of a run: drawn at once while the layer is shown, else only
  // appended for a later redraw; either way VNTextInfo::appendChar takes the pending ruby.
  virtual void placeChar(VNTextInfo* run, int code, std::deque<PendingRuby>& pendingRuby) = 0;
  virtual void scrollText(int pixels) = 0;
  virtual void showCursor(bool show) = 0;
  virtual void clear(bool now, bool all) = 0;
  virtual void show() = 0;
  virtual void setCursorPosition(int x, int y) = 0;   // surface coordinates of the waiting cursor

  // The contexts attached to the layer (not counted) and the last one that finished a write.
  virtual void addContext(VNTextContext* context) = 0;
  virtual void removeContext(VNTextContext* context) = 0;
  virtual VNTextContext* lastWritingContext() = 0;
  virtual void setLastWritingContext(VNTextContext* context) = 0;

 protected:
  ~IVNTextLayer() = default;
};
