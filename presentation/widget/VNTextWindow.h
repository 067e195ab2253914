// VNTextWindow: script type "TextWindow", a text layer with a framed window one level behind its
// text. The frame (a VNWindow owned by the text window) gives the text a background, a tiled
// border and buttons; the text keeps its own blend type and opacity while "setType" and
// "setOpacity" act on the frame. Events the frame does not use reach the text window, which is the
// frame's accelerator target (not counted: the frame lives only as long as the text window).
//
// Placement, showing and levels go to the text first and then to the frame, so the frame always
// stands where the text is: text at level L, frame at L + 1 (its border at L - 1, its buttons at
// L - 2).
#pragma once
#include "presentation/text/VNTextLayer.h"

class VNWindow;

class VNTextWindow : public VNTextLayer {
 public:
  // From a script: the text layer's creation arguments.
  VNTextWindow(VNEngine* engine, IScriptThread* args);
  ~VNTextWindow() override;  // lets go of the frame

  const char* typeName() const override;  // "TextWindow"
  // The image-layer and window methods go to the frame, all others to the text.
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  void resize(int x, int y, int width, int height, int top, int left, int bottom, int right) override;
  void applyOffset(int x, int y) override;
  void show() override;
  void hide() override;
  void setLevel(int level, int order) override;
  // The frame's only: the text keeps its own blend type and opacity.
  void setType(int type) override;
  void applyOpacity(int percent) override;

  VNWindow* frame() const { return frame_; }

 private:
  VNWindow* frame_ = nullptr;  // one reference
};
