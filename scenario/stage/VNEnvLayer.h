// VNEnvLayer: a stage layer made from a row of the envLayer table, script type "EnvLayer". Its
// position is in stage coordinates: a locked layer follows the perspective and the camera, an
// unlocked one is placed relative to the screen centre. Its screen layer is made on the first show
// and stays allocated, hidden when not shown, until the env layer goes.
#pragma once
#include <string>

#include "scenario/stage/VNEnvImage.h"

class VNLayer;

class VNEnvLayer : public VNEnvImage {
 public:
  VNEnvLayer(VNEngine* engine, VNEnvironment* environment, const char* image, int type, int opacity, int modeId,
             int dispMode, int clearMode, int x, int y, int offsetMode, int z, bool lock);
  ~VNEnvLayer() override;  // hides and releases its screen layer

  const char* typeName() const override;  // "EnvLayer"
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;  // the screen layer's
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  void change(IScriptThread* caller, bool update, bool cancelIfSkipping, bool applyLevels) override;
  void reset() override;
  void updatePosition(int time, bool fromOld) override;
  void hide() override;
  void swap(IScriptThread* caller) override;
  void applyLevel() override;

  // Pending visibility; showing a single-display layer drops the other single ones.
  void show(bool on);
  void setStagePosition(int x, int y, int time);
  // A pending redraw: the named image, or (name null) a colour 0xRRGGBB with an alpha 0..255.
  void drawImage(const char* name);
  void drawColour(int colour, int alpha);
  // Hides the screen layer at once (a layer dropped from the stage may live on in a script handle).
  void hideNow();

  // Where a stage point lands on the screen.
  void screenPositionOf(int x, int y, int z, int* sx, int* sy) const;

  const std::string& image() const { return image_; }
  int modeId() const { return modeId_; }
  int dispMode() const { return dispMode_; }
  int clearMode() const { return clearMode_; }
  int offsetMode() const { return offsetMode_; }
  bool locked() const { return lock_; }
  VNLayer* layer() const { return layer_; }
  bool pendingVisible() const { return visible_; }
  bool appliedVisible() const { return appliedVisible_; }

  enum { METHOD_SHOW = 0, METHOD_SET_POSITION = 1, METHOD_SET_LEVEL = 2, METHOD_DRAW = 3 };

 private:
  static const MethodEntry kMethodTable[];

  std::string image_;          // the image of its envLayer row
  int modeId_;
  int dispMode_;               // 0 several at once, 1 single
  int clearMode_;              // 0 removed on reset only, 1 also on a stage or time change
  int offsetMode_;             // anchor 0..8
  bool lock_;                  // follows the perspective and the camera
  VNLayer* layer_ = nullptr;   // one reference; null until first shown
  int appliedX_, x_;           // stage coordinates
  int appliedY_, y_;
  int appliedZ_;
  bool appliedVisible_ = false;
  bool visible_ = false;
  int positionTime_ = 0;       // ms of the pending stage move
  bool drawPending_ = false;
  std::string drawImage_;      // "" = draw the colour
  int drawColour_ = 0;         // 0xRRGGBB
  int drawAlpha_ = 0;          // 0..255
};
