// VNEnvImage: a stage object with screen layers. It keeps the pending layer settings (depth and
// order, blend type, opacity, rotation, zoom, blur, action, move) and applies them to a layer with
// applyTo. Animated settings obey the player's effect settings; a setting that returns to neutral
// (opacity 0 or 100, rotation 0, zoom 100, blur 0) is always applied, and a blocked opacity,
// rotation, zoom or blur stays pending, so it is applied at a later change once it is allowed.
#pragma once
#include "scenario/stage/VNEnvObject.h"

class VNLayerBase;

class VNEnvImage : public VNEnvObject {
 public:
  // z: the initial depth (the stage's origin plane for characters; the environment itself, whose
  // values are not read yet while it is being built, passes 0).
  VNEnvImage(VNEngine* engine, VNEnvironment* environment, int z);
  ~VNEnvImage() override;

  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);
  void cancelPending() override;  // clearAction and clearTimes

  // The stage protocol, after VNEnvObject's operations.
  // Moves the layers to the object's projected position over time ms; fromOld first places them
  // at once at the previously applied position.
  virtual void updatePosition(int time, bool fromOld) {}
  virtual void hide() = 0;  // pending visibility off
  // Re-creates the shown layers on the display's new plane (the old picture stays on the other
  // plane for the transition).
  virtual void swap(IScriptThread* caller) = 0;
  // Gives the layers their depth and order.
  virtual void applyLevel() {}

  // Depth order: a larger depth puts the object in front of the images of that depth, a smaller or
  // equal one behind them.
  void setZorder(int z);
  // opacity >= 0 stores opacity and time; start >= 0 also starts from that opacity.
  void setOpacity(int opacity, int time, int start);
  // False without environment or for a name that no envAction row has.
  bool setAction(const char* name, int time);
  void clearAction();
  void clearProp(bool force);
  void clearTimes();
  void resetProps(bool force);
  void setDefaultTypeOpacity(int type, int opacity);
  void setMove(int x, int y, int time);
  void setRotate(int angle, int time);  // the angle is brought into -180..180
  void setZoom(int zoom, int time);
  void setBlur(int type, int time);
  void setAffineOffset(int x, int y);
  void setType(int type) { type_ = type; }
  // Applies the pending settings to one layer of this object.
  void applyTo(VNLayerBase* layer);

  // Whether an animated change of an effect kind may play now (the player's effect settings).
  enum { EFFECT_OPACITY = 0, EFFECT_ZOOM = 1, EFFECT_ROTATE = 2, EFFECT_ACTION = 3, EFFECT_EMOTION = 4,
         EFFECT_BLUR = 5 };
  bool effectAllowed(int kind) const;
  static int normalizeAngle(int angle);

  int z() const { return z_; }
  int level() const { return level_; }
  // The depth order's own adjustments (front, back, behind-all) store the order directly.
  void storeLevel(int level) { level_ = level; }
  void storeZ(int z) { z_ = z; }
  int blendType() const { return type_; }
  int opacity() const { return opacity_; }
  int rotation() const { return rotation_; }
  int zoom() const { return zoom_; }
  int blurType() const { return blur_; }
  bool actionPending() const { return actionPending_; }
  int actionIndex() const { return actionIndex_; }
  int actionTime() const { return actionTime_; }
  bool movePending() const { return movePending_; }

  enum {
    METHOD_SET_OFFSET = 105,
    METHOD_SET_OPACITY = 106,
    METHOD_SET_ROTATE = 107,
    METHOD_SET_ZOOM = 108,
    METHOD_SET_BLUR = 109,
    METHOD_SET_AFFINE_OFFSET = 110,
    METHOD_SET_ACTION = 111,
    METHOD_HIDE = 112,
    METHOD_FRONT = 113,
    METHOD_BACK = 114,
    METHOD_CLEAR_PROP = 115,
    METHOD_SET_TYPE = 116,
    METHOD_CLEAR_ACTION = 117,
    METHOD_BY_NAME = 99999,  // a call that names no method of the table: the name is argument 0
  };

 protected:
  int z_;                        // depth on the stage; the layers' level
  int level_ = 1;                // order among the images of the same depth, lower in front
  bool force_ = false;           // the next apply re-applies opacity, rotation, zoom and blur
  int defaultType_ = 0;          // LAYERTYPE_*
  int type_ = 0;
  int defaultOpacity_ = 100;     // percent
  int startOpacity_ = 100;
  int opacity_ = 100;
  int opacityTime_ = 0;          // ms
  bool startOpacityPending_ = false;
  int rotation_ = 0;             // degrees, -180..180
  int rotationTime_ = 0;
  int zoom_ = 100;               // percent
  int zoomTime_ = 0;
  int blur_ = 0;                 // blur type
  int blurTime_ = 0;
  bool actionPending_ = false;
  int actionIndex_ = -1;         // into the environment's action table; -1 stops every module
  int actionTime_ = -1;          // ms; -1 = the action's standard time
  bool movePending_ = false;
  int moveX_ = 0, moveY_ = 0;    // screen-layer logical position
  int moveTime_ = 0;
  int affineX_ = -100000, affineY_ = -100000;  // unset, or layer pixels or an AFFINEOFFSET_* code

 private:
  static const MethodEntry kMethodTable[];
};
