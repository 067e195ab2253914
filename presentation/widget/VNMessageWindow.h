// VNMessageWindow: script type "MessageWindow", the text window that talks write into. Beside the
// text it keeps a name plate (another text window showing the speaker's name) and a face layer,
// takes its text speed, font and transparency from the player settings on every reconfig, and
// stands in the display's list of windows that the display mode hides and restores.
//
// The plate and the face follow the window: hidden with it, shown with it while their flags say
// they have something to show, and both flags are cleared by a clear that happens now. Levels: text
// L, frame L + 1, plate L - 4, face L - 1.
#pragma once
#include "engine/core/VNEngine.h"
#include "presentation/widget/VNTextWindow.h"

class VNLayer;

class VNMessageWindow : public VNTextWindow, public IModeChangeNotifier {
 public:
  // From a script: the text layer's creation arguments.
  VNMessageWindow(VNEngine* engine, IScriptThread* args);
  ~VNMessageWindow() override;  // leaves the hideable list, lets go of plate and face

  const char* typeName() const override;  // "MessageWindow"
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  // Wait per character, font and transparency from the player settings, then a full redraw.
  void reconfig() override;
  // now also clears and hides the plate and hides the face.
  void clear(bool now, bool all) override;
  // A pending clear is carried out first.
  void show() override;
  // The window the player hid comes back with its text, plate and face as they stood: the clear
  // the last talk left pending waits for the next text, as it would have without the hide.
  void restore() override;
  void hide() override;
  void setLevel(int level, int order) override;
  void setType(int type) override;
  void applyOpacity(int percent) override;

  // Holds the new plate and face (either may be null), places them behind and in front of the
  // window, then reconfigures.
  void setNameFace(VNTextWindow* nameWindow, VNLayer* faceLayer);
  // Leading blanks are skipped; null, empty or all blanks hide the plate.
  void setName(const char* text);
  // Null hides the face.
  void setFace(const char* imageName);

  VNTextWindow* nameWindow() const { return nameWindow_; }
  VNLayer* faceLayer() const { return faceLayer_; }
  bool nameShown() const { return nameShown_; }
  bool faceShown() const { return faceShown_; }

  // The window takes no part in skip or auto mode itself.
  void skipModeChanged(bool) override {}
  void autoModeChanged(bool) override {}

  enum { METHOD_SET_NAME_FACE = 50 };

 private:
  // The window is on the road from one plate through the plates of the plates.
  static bool platesLeadTo(const VNTextWindow* from, const VNTextWindow* window);
  void carryOutPendingClear();

  static const MethodEntry kMethodTable[];

  VNTextWindow* nameWindow_ = nullptr;  // counted, or null
  VNLayer* faceLayer_ = nullptr;        // counted, or null
  bool nameShown_ = false;              // the plate has a name to show with the window
  bool faceShown_ = false;              // the face has a picture to show with the window
};
