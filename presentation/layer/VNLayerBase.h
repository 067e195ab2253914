// presentation/layer: what stands on the screen planes. VNLayerBase is the base of every on-screen
// object, LayerImage holds its picture, VNLayer is the plain image layer (script type "Layer").
//
// A layer sits on the display's current plane while shown, and may also sit on the other plane,
// which keeps the previous scene during a plane swap; its plane-bits word says which (bit 1 plane
// 0, bit 2 plane 1) and only the planes change it. Every change to what a layer covers goes to the
// planes it is on as dirty rectangles, before and after the change, so a frame composes only
// what changed. The layer finds the display through its engine each time: a layer may outlive the
// display at shutdown, and then it finds none.
//
// Its animation modules sit in six slots (move, action, rotate, zoom, mode, effect) and are stepped
// once per displayed frame by the layer's own thread; "wait" on a layer lasts until they finish or
// the layer is hidden.
#pragma once
#include <memory>

#include "engine/event/VNEventSystem.h"
#include "engine/object/VNThread.h"
#include "presentation/layer/LayerImage.h"

class VNDisplay;
class VNLayerBase;
struct lua_State;

// One timed animation of a layer, stepped once per displayed frame: it turns the time since its
// first step into a value and applies it through the layer's own operations, so a shown layer
// dirties the screen as it changes. The families are in VNLayerModule.h.
class VNLayerBaseModule {
 public:
  // duration in ms, 0 = endless; p1-p3 as the family reads them.
  VNLayerBaseModule(VNLayerBase* layer, int duration, int p1 = 0, int p2 = 0, int p3 = 0)
      : layer_(layer), duration_(duration), p1_(p1), p2_(p2), p3_(p3) {}
  virtual ~VNLayerBaseModule() = default;
  // now: the engine clock in ms; skip: the tick was skipping or interrupted, which ends a timed
  // module at its last value. True once finished.
  virtual bool step(int now, bool skip);
  // The value at t ms after the first step (limited to the duration).
  virtual void apply(int t) = 0;
  bool finished() const { return finished_; }

 protected:
  void finish() { finished_ = true; }

  VNLayerBase* layer_;     // not counted: the layer owns the module
  bool notStarted_ = true;
  int start_ = 0;          // engine clock at the first step, ms
  int duration_;           // ms; 0 = endless
  int p1_, p2_, p3_;
  bool finished_ = false;
};

// The thread that steps a layer's modules; the layer owns it.
class VNLayerBaseThread : public VNThread {
 public:
  VNLayerBaseThread(VNEngine* engine, VNLayerBase* layer) : VNThread(engine), layer_(layer) {}
  void start(bool hideWhenDone);
  bool tick(bool skipping, bool interrupted, int elapsed) override;
  void step() override;
  void detach() { layer_ = nullptr; }  // the layer is going

 private:
  using VNThread::start;

  VNLayerBase* layer_;        // not counted: the layer owns this thread
  bool modulesDone_ = false;
  bool hideWhenDone_ = false;
  bool skip_ = false;         // the last tick was skipping or interrupted
};

class VNLayerBase : public VNEventSystem {
 public:
  enum { MODULE_MOVE, MODULE_ACTION, MODULE_ROTATE, MODULE_ZOOM, MODULE_MODE, MODULE_EFFECT, MODULE_COUNT };

  explicit VNLayerBase(VNEngine* engine);
  ~VNLayerBase() override;  // stops its thread, leaves both planes, then frees the picture

  // Registers only while the layer is shown and its modules run.
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  // The plain's screen position; (0, 0) without a picture.
  virtual void getPosition(int* x, int* y) const;
  // The source picture's size; (0, 0) without a picture.
  virtual void getSize(int* width, int* height) const;
  // The logical position; the base answers getPosition.
  virtual void getOffset(int* x, int* y) const;
  virtual void updatePosition() {}
  // Places the plain at (x, y) plus the action offset, dirtying the screen before and after.
  virtual void applyOffset(int x, int y);
  // The display's mouse position lies in the unrotated, unzoomed rectangle of the picture.
  virtual bool isMouseOver() const;
  // Told when a layer was inserted in front of this one; no layer class reacts to it.
  virtual void orderChanged() {}
  virtual void show();
  // Shows again a layer that the display mode hid, as it stood when it was hidden.
  virtual void restore() { show(); }
  // Leaves the current plane (clearing the event scripts of a layer then on no plane) and wakes
  // the layer's waiters.
  virtual void hide();
  virtual void setLevel(int level, int order);
  // A level a few steps from another, held in the int range: script levels may be anywhere in
  // it, and a widget's parts sit a few levels from the widget.
  static int levelPlus(int level, int by);
  virtual void setType(int type);
  virtual void applyOpacity(int percent);
  virtual void applyRotate(int angle);
  virtual void applyZoom(int zoomX, int zoomY);
  virtual void setAffineOffset(int x, int y);
  virtual void applyBlur(int type);

  // The screen rectangle the layer covers, right and bottom exclusive.
  void getBounds(int* left, int* top, int* right, int* bottom) const;
  // Adds a rectangle in the layer's own pixels, mapped to the screen, to the planes it is on.
  void invalidateRect(int left, int top, int right, int bottom);
  void invalidate();

  bool isShown() const;              // on the current plane
  bool isShownOnOtherPlane() const;  // on the other plane (the previous scene during a swap)

  int planeBits() const { return planeBits_; }
  void setPlaneBits(int bits) { planeBits_ = bits; }  // the planes' side of adding and removing
  int level() const { return level_; }
  int order() const { return order_; }
  // Stores the place without re-inserting (the display does that for a shown layer).
  void storeLevel(int level, int order) {
    level_ = level;
    order_ = order;
  }
  int blendType() const { return blendType_; }
  int opacity() const { return opacity_; }
  int angle() const { return angle_; }
  int zoomX() const { return zoomX_; }
  int zoomY() const { return zoomY_; }
  int originX() const { return originX_; }
  int originY() const { return originY_; }
  int blurType() const { return blurType_; }
  void storeBlurType(int type) { blurType_ = type; }  // without recomputing the picture

  LayerImage* image() const { return image_.get(); }
  QelObject* plain() const { return image_ ? image_->plain() : nullptr; }
  // Shows buffer (one reference taken; null drops the picture) through the present drawing object.
  void setImage(ImageBuffer* buffer);
  // A new drawing object with its defaults over a new picture of width x height; false when the
  // size is refused or memory runs out, and the layer then has no picture. drawingObject, when
  // given, is adopted as the new drawing object (a Plain type holding no pixmaps) instead of a
  // fresh Plain; it is destroyed when the picture cannot be made.
  bool createImage(int width, int height, bool withAlpha, QelObject* drawingObject = nullptr);
  // Copy-on-write before the pixels change (keeping them, or blank); the planes learn of a new
  // buffer. False when there is no picture or memory runs out.
  bool writablePixels(bool keepPixels);
  // Tells the planes the layer is on that its picture or drawing object changed, so that none
  // keeps drawing the old one.
  void imageChanged();

  // Modules. Each install first deletes the module in its slot, then creates the one of that
  // type with its start values read from the layer now; a STOP or unknown type leaves the slot
  // empty. None starts the module thread. time is the duration in ms (0 = endless).
  void move(int type, int time, int x, int y, int p3);  // p3: the parabola's peak time
  void action(int type, int time, int p1, int p2);
  void rotate(int type, int time, int p1, int p2);
  void zoom(int type, int time, int p1, int p2);
  void mode(int type, int time, int p1, int p2);
  void effect(int type, int time, int p1, int p2);
  // kind 0-5: move (x = p1, y = p2, p3), action, rotate, zoom, mode, effect; other kinds nothing.
  void setModule(int kind, int type, int time, int p1, int p2, int p3);
  // A slot takes ownership of a module made elsewhere (null clears the slot).
  void setModule(int slot, VNLayerBaseModule* module);
  VNLayerBaseModule* module(int slot) const;
  void startModuleThread(bool hideWhenDone);
  bool modulesRunning() const { return thread_ && !thread_->isEnded(); }
  void stop();  // deletes every module, zeroes the action offset, updatePosition
  // One displayed frame of every module; true when no slot holds a module any more.
  bool stepModules(bool skip);
  void setActionOffset(int x, int y) {
    actionOffsetX_ = x;
    actionOffsetY_ = y;
  }
  int actionOffsetX() const { return actionOffsetX_; }
  int actionOffsetY() const { return actionOffsetY_; }
  void waitDisplayUpdate(VNThread* thread);

  int getMouseX() const;
  int getMouseY() const;

  enum {
    METHOD_SHOW = 0,
    METHOD_GET_SHOW = 1,
    METHOD_SET_LEVEL = 200,
    METHOD_SET_OFFSET = 201,
    METHOD_SET_TYPE = 202,
    METHOD_SET_OPACITY = 203,
    METHOD_SET_ROTATE = 204,
    METHOD_SET_ZOOM = 205,
    METHOD_SET_AFFINE_OFFSET = 206,
    METHOD_SET_BLUR = 207,
    METHOD_GET_X = 209,
    METHOD_GET_Y = 210,
    METHOD_MOVE = 211,
    METHOD_MODE = 212,
    METHOD_ROTATE = 213,
    METHOD_ZOOM = 214,
    METHOD_EFFECT = 215,
    METHOD_ACTION = 216,
    METHOD_STOP = 217,
    METHOD_GET_GRAB = 220,
    METHOD_UNGET_GRAB = 221,
    METHOD_GET_FOCUS = 222,
    METHOD_UNGET_FOCUS = 223,
    METHOD_FRONT = 224,
    METHOD_BACK = 225,
  };

 protected:
  VNDisplay* display() const;

 private:
  void invokeModule(IScriptThread* args, int slot);

  static const MethodEntry kMethodTable[];

  std::unique_ptr<LayerImage> image_;  // null until a picture is made
  int planeBits_ = 0;                  // bit 1: on plane 0, bit 2: on plane 1
  int level_ = 0;                      // lower levels are nearer the viewer
  int order_ = 0;                      // within a level, lower is nearer
  int blendType_ = 0;                  // LAYERTYPE_*
  int opacity_ = 100;                  // percent, as the script gave it
  int angle_ = 0;                      // degrees
  int zoomX_ = 100, zoomY_ = 100;      // percent
  int originX_ = -100000, originY_ = -100000;  // layer pixels or an AFFINEOFFSET_* code
  int blurType_ = 0;                   // 0 none, 1-6 the kernels
  VNLayerBaseThread* thread_;          // one reference; steps the modules
  std::unique_ptr<VNLayerBaseModule> modules_[MODULE_COUNT];
  int actionOffsetX_ = 0, actionOffsetY_ = 0;  // displacement of the action modules
};

// The layer constant families (LAYERTYPE_*, AFFINEOFFSET_*) as Lua globals.
void vnRegisterLayerConstants(lua_State* L);
