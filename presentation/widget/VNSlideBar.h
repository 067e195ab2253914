// VNSlideBar: script type "SlideBar", a track and a knob over a value range. The bar itself has no
// picture: it stands on the plane with its rectangle so the pointer finds it, and two image layers
// of its own show the track (at the bar's level) and the knob (one level in front).
//
// The knob's place along the track is (L - K - 1) x (position - min) / (max - min), L the track's
// length and K the knob's; a drag maps the pointer back with the same scale, rounded by half a
// step. Products are taken in 64 bits: a range of ten million would overflow an int.
#pragma once
#include "presentation/layer/VNLayer.h"
#include "presentation/widget/WidgetArgs.h"

class VNSlideBar : public VNLayerBase {
 public:
  // From a script: x, y, width, height (the screen's by default), level, parameter, vertical.
  VNSlideBar(VNEngine* engine, IScriptThread* args);
  ~VNSlideBar() override;

  const char* typeName() const override;  // "SlideBar"
  void invoke(IScriptThread* args, int id) override;
  bool onEvent(const InputEvent& event) override;
  static void mergeMethodTables(VNMethodMap& map);

  void getPosition(int* x, int* y) const override;  // the bar's rectangle
  void getSize(int* width, int* height) const override;
  void applyOffset(int x, int y) override;
  void show() override;
  void hide() override;
  // Sent while dragging as the position changes, and once a change is done.
  virtual void onDrag(int position);
  virtual void onSlide(int position);

  // Clamped between min and max (either order); true when it changed.
  bool setPosition(int value);
  void setRange(int min, int max);
  void setDispRange(int n);
  void setLineStep(int n) { lineStep_ = n <= 0 ? 1 : n; }
  void setPageStep(int n) { pageStep_ = n <= 0 ? 0 : n; }
  void lineStep(int direction);  // -1 previous, +1 next
  void pageStep(int direction);
  // Loads both images (a missing one leaves that image out) and rebuilds both layers.
  void setImages(const char* track, const char* knob);
  // The pointer at (mx, my): which part of the track it is over; true while it is inside the track.
  bool hitTest(int mx, int my);

  int position() const { return position_; }
  int knobLength() const;  // K
  int knobX() const { return knobX_; }
  int knobY() const { return knobY_; }
  bool dragging() const { return dragging_; }
  bool entered() const { return entered_; }
  VNLayer* trackLayer() const { return track_; }
  VNLayer* knobLayer() const { return knob_; }

  enum {
    METHOD_GET_POS = 20,
    METHOD_SET_POS = 21,
    METHOD_SET_RANGE = 22,
    METHOD_SET_DISP_RANGE = 23,
    METHOD_SET_LINE_STEP = 24,
    METHOD_SET_PAGE_STEP = 25,
    METHOD_LINE_PREV = 26,
    METHOD_LINE_NEXT = 27,
    METHOD_PAGE_PREV = 28,
    METHOD_PAGE_NEXT = 29,
    METHOD_SET_IMAGE = 30,
  };

 private:
  enum { HIT_NONE = 0, HIT_KNOB = 1, HIT_BEFORE = 2, HIT_AFTER = 3 };

  int trackLength() const { return vertical_ ? trackHeight_ : trackWidth_; }
  void placeKnob();
  void drag(int mx, int my);
  void endDrag();
  void stepBy(int step);
  void rebuildLayers();
  void rebuildKnob();
  void releaseLayer(VNLayer*& layer);
  VNLayer* makeLayer(ImageBuffer* image, int x, int y, int width, int height, int level);

  static const MethodEntry kMethodTable[];

  int param_ = 0;
  bool enabled_ = true;
  bool entered_ = false;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;  // the bar's rectangle, screen pixels
  int trackX_ = 0, trackY_ = 0;                 // the track's offset inside the bar
  int trackWidth_ = 0, trackHeight_ = 0;
  VNLayer* track_ = nullptr;  // owned (one reference); made by setImages
  VNLayer* knob_ = nullptr;   // owned (one reference)
  ImageBuffer* trackImage_ = nullptr;  // counted; null without an image
  ImageBuffer* knobImage_ = nullptr;   // counted
  int hit_ = HIT_NONE;
  bool dragging_ = false;
  bool moved_ = false;               // the position changed during this drag
  int grabX_ = 0, grabY_ = 0;        // the pointer's offset from the knob when the drag began
  int knobX_ = 0, knobY_ = 0;        // inside the track
  bool vertical_ = false;
  int position_ = 0;
  int knobLength_ = 0;               // 0: the knob image's size
  int min_ = 0, max_ = 100;
  int dispRange_ = 0;
  int lineStep_ = 1;
  int pageStep_ = 0;                 // 0: a tenth of the range
};
