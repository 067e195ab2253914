// VNWindow: script type "Window", an image layer with a background (a colour or an image), a
// frame tiled from eight part images on a layer two levels in front, and buttons three levels in
// front. The window is its buttons' accelerator target: what a button leaves unhandled (keys, and
// commands without a script of their own) reaches the window, where one script can drive the whole
// menu from the keyboard with select and submit.
#pragma once
#include <string>
#include <vector>

#include "presentation/layer/VNLayer.h"

class VNButton;

class VNWindow : public VNLayer {
 public:
  // The frame parts, in the order "setFrame" takes them.
  enum {
    PART_TOP, PART_LEFT, PART_TOP_LEFT, PART_TOP_RIGHT, PART_BOTTOM_RIGHT, PART_BOTTOM_LEFT, PART_BOTTOM, PART_RIGHT,
    PART_COUNT
  };

  // From a script: x, y, width, height (the screen's by default), level.
  VNWindow(VNEngine* engine, IScriptThread* args);
  // A window over that rectangle (a negative size means the screen's) at that level.
  VNWindow(VNEngine* engine, int x, int y, int width, int height, int level);
  ~VNWindow() override;  // lets go of its buttons, the frame layer and the parts

  const char* typeName() const override;  // "Window"
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  void create(int x, int y, int width, int height) override;
  void applyOffset(int x, int y) override;
  void show() override;
  void hide() override;
  void setLevel(int level, int order) override;
  void setType(int type) override;
  void applyOpacity(int percent) override;

  void setBackgroundColour(int colour, int alpha);
  // Image background, with an optional whole-frame image on the frame layer.
  void setBackgroundImage(const char* background, const char* frame);
  // Part i from name i; a name that does not resolve leaves its part as it was.
  void setFrameParts(const char* const* names, int count);
  void entryButton(VNButton* button);

  VNLayer* frameLayer() const { return frame_; }
  int buttonCount() const { return static_cast<int>(buttons_.size()); }

  enum {
    METHOD_SET_BACKGROUND = 6,
    METHOD_SET_FRAME = 7,
    METHOD_ENTRY_BUTTON = 8,
    // The image layer's "drawPos" shares id 6 with "setBackground"; on a window it gets its own.
    METHOD_WINDOW_DRAW_POS = 90,
  };

 private:
  void applyBackground();
  void rebuildFrame();
  void releaseFrame();

  static const MethodEntry kMethodTable[];

  int width_ = 0, height_ = 0;
  int backgroundColour_ = 0;
  int backgroundAlpha_ = 0;           // 0-255; below 1 no colour is drawn
  std::string backgroundImage_;
  std::string frameImage_;
  VNLayer* frame_ = nullptr;          // one reference, null without a frame
  ImageBuffer* parts_[PART_COUNT] = {};  // counted; null for a part not given
  std::vector<VNButton*> buttons_;    // one reference each
};
