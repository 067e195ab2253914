// VNTextLayer: the on-screen layer that holds text (script type "TextLayer"). A rectangle with four
// margins, a list of positioned runs (VNTextInfo) in writing order, a "Letter" drawing surface,
// the default font settings for later runs, a vertical scroll offset, a waiting cursor animated by
// its own thread, a scroll animation thread, optional mouse selection of runs by id, and the text
// contexts that write into it. Text, message and select windows derive from it.
//
// The surface is (width - left) x (height - bottom) pixels placed at (x + left, y); a run is drawn
// at (run x, top + run y - scroll offset) on it, so text x 0 is the left margin and text y 0 the
// first line below the top margin. Runs are kept in y order; a redraw draws the runs from the first
// one at or below the scroll offset while they fit the visible height.
//
// Contexts are not counted by the layer (each context counts the layer); the layer reaches them
// through VNTextContextOps, which the context module installs.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "presentation/layer/VNLayerBase.h"
#include "presentation/text/IVNTextLayer.h"

class VNTextLayer;

// What the layer asks of the contexts attached to it.
struct VNTextContextOps {
  VNObject* (*create)(VNEngine* engine, VNTextLayer* layer);  // a new context holding one reference
  void (*reset)(VNTextContext* context, bool all);             // back to the first line and defaults
  void (*forgetRun)(VNTextContext* context, VNTextInfo* run);  // the layer deleted this run
  void (*placeCursor)(VNTextContext* context, int width);      // puts the cursor behind its text
};
// Installs the context operations (null: none; getContext then has nothing to make).
void vnSetTextContextOps(const VNTextContextOps* ops);

// Steps the waiting cursor: one frame, then a wait of the flip interval.
class VNTextCursorThread : public VNThread {
 public:
  VNTextCursorThread(VNEngine* engine, VNTextLayer* layer) : VNThread(engine), layer_(layer) {}
  void step() override;
  void detach() { layer_ = nullptr; }

 private:
  VNTextLayer* layer_;  // not counted: the layer owns this thread
};

// Moves the scroll offset from start by distance over duration ms, once per displayed frame.
class VNTextScrollThread : public VNThread {
 public:
  VNTextScrollThread(VNEngine* engine, VNTextLayer* layer) : VNThread(engine), layer_(layer) {}
  void setUp(int start, int distance, int duration) {
    start_ = start;
    distance_ = distance;
    duration_ = duration;
  }
  void step() override;
  void detach() { layer_ = nullptr; }

 private:
  VNTextLayer* layer_;  // not counted: the layer owns this thread
  int duration_ = 0;    // ms
  int start_ = 0;       // scroll offset at the start
  int distance_ = 0;    // pixels to move
};

class VNTextLayer : public VNLayerBase, public IVNTextLayer {
 public:
  // From a script: x, y, w, h, top, left, bottom, right, level, mouse select, keep lines.
  VNTextLayer(VNEngine* engine, IScriptThread* args);
  // A negative width or height means the screen's.
  VNTextLayer(VNEngine* engine, int x, int y, int width, int height, int top, int left, int bottom, int right,
              int level, bool mouseSelect, bool keepLines);
  ~VNTextLayer() override;

  const char* typeName() const override;  // "TextLayer"
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);
  // Registers only while the layer is shown and something runs that ends the wait: its modules, or
  // its scroll animation, whose end wakes the waiters. A pending clear is not waited for: only the
  // next write, name, face or show carries it out, and a wait on it alone would never end.
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  bool onEvent(const InputEvent& event) override;
  void getOffset(int* x, int* y) const override;
  void applyOffset(int x, int y) override;
  void show() override;
  void hide() override;

  // Stores the rectangle and margins and makes a new surface; the text is drawn again.
  virtual void resize(int x, int y, int width, int height, int top, int left, int bottom, int right);
  // now false only marks a clear for the next write; all also deletes a kept log.
  void clear(bool now, bool all) override;

  // ---- text ----
  void puts(int x, int y, const char* text, int align);
  // The Letter's width of a text at a size; 0 without a picture.
  int textWidth(int size, const char* text);
  void scrollText(int pixels) override;
  void update(bool clearFirst);  // redraws the visible runs; nothing while hidden
  void setFont(const char* face, int flags);  // face null keeps the face
  void setDispOffset(int offset);
  void selectId(int id);
  void hitTest(int x, int y, bool redraw);
  void setFontSize(int size, int pitch);  // both as given
  void setFontSize(int size);             // the pitch scaled with the size
  void setFontColour(int colour, int edge) {
    colour_ = colour;
    edgeColour_ = edge;
  }
  void rollUp(int pixels);
  void rollDown(int pixels);
  // The scroll animation from `from` (< 0: the current offset) to `to`; duration <= 0 goes at once.
  void startScroll(int from, int to, int duration);
  void stopScroll();
  bool scrolling() const { return !scrollThread_->isEnded(); }
  // The drawing of one run (decoration, text, ruby) on the surface.
  void drawRun(const VNTextInfo& run);

  // ---- the waiting cursor ----
  void showCursor(bool show) override;
  void setCursorType(int type);
  void setCursorMode(bool enabled);
  // index 0 or 1; the picture is copied (null or an empty picture is ignored).
  void setCursorImage(int index, const ImageBuffer* picture);
  void cursorFrame();
  void eraseCursor();

  // ---- IVNTextLayer ----
  VNObject* textLayerObject() override { return this; }
  int textAreaWidth() override { return width_ - left_ - right_; }
  int visibleHeight() override { return height_ - top_ - bottom_; }
  int topMargin() override { return top_; }
  int scrollOffset() override { return scroll_; }
  int textBottom() override { return textBottom_; }
  void setTextBottom(int y) override { textBottom_ = y; }
  bool keepLines() override { return keepLines_; }
  bool autoRoll() override { return autoRoll_; }
  bool warnOnOverflow() override { return warnOnOverflow_; }
  using VNLayerBase::isShown;
  bool isShown() override { return VNLayerBase::isShown(); }
  bool pendingClear() override { return pendingClear_; }
  int currentId() override { return currentId_; }
  int waitPerChar() override { return waitPerChar_; }
  int defaultColour() override { return colour_; }
  int defaultEdgeColour() override { return edgeColour_; }
  int defaultAttr() override { return attr_; }
  int defaultSize() override { return size_; }
  int defaultPitch() override { return pitch_; }
  int charWidth(int size, int code) override;
  void addTextInfo(VNTextInfo* run) override;
  void placeChar(VNTextInfo* run, int code, std::deque<PendingRuby>& pendingRuby) override;
  void setCursorPosition(int x, int y) override {
    cursorX_ = x;
    cursorY_ = y;
  }
  void addContext(VNTextContext* context) override;
  void removeContext(VNTextContext* context) override;
  VNTextContext* lastWritingContext() override { return lastContext_; }
  void setLastWritingContext(VNTextContext* context) override { lastContext_ = context; }

  // ---- state, for windows and tests ----
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int top() const { return top_; }
  int left() const { return left_; }
  int bottom() const { return bottom_; }
  int right() const { return right_; }
  int pitch() const { return pitch_; }
  int fontFlags() const { return fontFlags_; }
  const std::string& face() const { return face_; }
  int selectedId() const { return selectedId_; }
  void setSelectedId(int id) { selectedId_ = id; }
  void setCurrentId(int id) { currentId_ = id; }
  int selectColour() const { return selectColour_; }
  void setSelectColour(int colour) { selectColour_ = colour; }
  void setWarnOnOverflow(bool on) { warnOnOverflow_ = on; }
  void setAutoRoll(bool on) { autoRoll_ = on; }
  void setWaitPerChar(int ms) { waitPerChar_ = ms; }
  void setCursorFlip(int ms) { cursorFlip_ = ms; }
  int cursorFlip() const { return cursorFlip_; }
  bool mouseSelect() const { return mouseSelect_; }
  bool cursorShown() const { return cursorDrawn_; }
  bool cursorRunning() const { return !cursorThread_->isEnded(); }
  int cursorX() const { return cursorX_; }
  int cursorY() const { return cursorY_; }
  int cursorFrameOffset() const { return cursorFrameOffset_; }
  int firstDrawn() const { return firstDrawn_; }
  int lastDrawn() const { return lastDrawn_; }  // one past the last run drawn
  const std::deque<VNTextInfo*>& lines() const { return lines_; }
  const std::vector<VNTextContext*>& contexts() const { return contexts_; }
  // The Letter drawing surface; null without a picture.
  QelObject* surface() const;

  enum {
    METHOD_GET_SELECT_ID = 19,
    METHOD_SET_SELECT_ID = 20,
    METHOD_PUTS = 21,
    METHOD_CLEAR = 23,
    METHOD_UPDATE = 25,
    METHOD_ROLL_UP = 26,
    METHOD_ROLL_DOWN = 27,
    METHOD_PAGE_DOWN = 28,
    METHOD_PAGE_UP = 29,
    METHOD_SET_FONT_SIZE = 30,
    METHOD_SET_FONT_COLOR = 31,
    METHOD_SET_FONT_ATTR = 32,
    METHOD_SET_FONT = 33,
    METHOD_SET_WAIT = 35,
    METHOD_SET_DISP_OFFSET = 36,
    METHOD_SET_AUTO_ROLL = 37,
    METHOD_RESIZE = 38,
    METHOD_SET_SELECT_COLOR = 39,
    METHOD_SET_CURRENT_ID = 40,
    METHOD_SET_CURSOR_MODE = 41,
    METHOD_SET_CURSOR_IMAGE = 42,
    METHOD_SET_CURSOR_FLIP = 43,
    METHOD_SCROLL = 44,
    METHOD_SCROLL_TO = 45,
    METHOD_GET_CONTEXT = 46,
  };

 private:
  friend class VNTextScrollThread;

  void init(int x, int y, int width, int height, int top, int left, int bottom, int right, int level);
  void applyFont();
  void deleteRuns();
  // Draws text at a surface position in the run's decoration, then the text itself.
  void drawDecorated(QelObject* letter, int x, int y, int size, uint32_t colour, uint32_t edge, const char* text);
  void drawRuby(QelObject* letter, int x, int y, int size, int advance, const RubyMark& mark, uint32_t colour);
  // Drawing goes into the source picture; afterwards the blurred copy is rebuilt.
  QelObject* beginDraw();
  void endDraw();
  // Dirties a surface rectangle, clipped to the surface.
  void invalidateArea(long long left, long long top, long long right, long long bottom);

  static const MethodEntry kMethodTable[];

  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;  // the layer rectangle, screen pixels
  int top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
  bool keepLines_ = false;
  int waitPerChar_ = 20;  // ms
  int colour_ = 0xFFFFFF, edgeColour_ = 0, attr_ = 0, size_ = 24, pitch_ = 33;
  int fontFlags_ = 0;  // bit 0 quality, bit 1 shadow, bit 2 outline, bit 3 double strike
  std::string face_;
  int scroll_ = 0;      // text y shown at the top margin
  int textBottom_ = 0;  // largest line top reached
  bool autoRoll_ = false, warnOnOverflow_ = false;
  int firstDrawn_ = 0, lastDrawn_ = 0;
  std::deque<VNTextInfo*> lines_;  // owned, in writing order
  bool pendingClear_ = false;
  bool cursorEnabled_ = true, cursorWanted_ = false, cursorDrawn_ = false;
  VNTextCursorThread* cursorThread_;  // one reference
  int cursorType_ = 0;
  ImageBuffer* cursorImages_[2] = {nullptr, nullptr};  // counted
  int cursorImageHeights_[2] = {0, 0};
  int cursorSizes_[2] = {32, 32};
  int cursorFrameOffset_ = 0;
  int cursorFlip_ = 20;  // ms
  int cursorX_ = 0, cursorY_ = 0;  // surface coordinates
  int selectColour_ = 0xFFFFFF, selectedId_ = -2, currentId_ = -1;
  bool mouseSelect_ = false;
  VNTextScrollThread* scrollThread_;  // one reference
  std::vector<VNTextContext*> contexts_;  // not counted
  VNTextContext* lastContext_ = nullptr;
};
