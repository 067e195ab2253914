// VNSelectWindow: script type "SelectWindow", the text window that offers choices. Each entry is
// one line of text with an id (0: a plain label that cannot be chosen); the mouse or the arrow keys
// move a highlight between entries, and Return or a left click sends the command "select" with the
// chosen id, Escape or a right click "cancel". The highlight box is drawn on its own image layer
// behind the frame's background (level L + 2), so it shows through a translucent background; the
// window can grow to fit its entries and returns to its base size when cleared.
//
// Entry positions are text coordinates (0 = the left margin, first line); the highlight rectangle
// is in the window's own pixels (margins included), as the highlight layer covers the window.
#pragma once
#include "presentation/text/VNTextInfo.h"
#include "presentation/widget/VNTextWindow.h"

class VNLayer;

class VNSelectTextInfo : public VNTextInfo {
 public:
  enum { FLAG_CENTRE = 1, FLAG_RIGHT = 2, FLAG_FULL_WIDTH = 4 };

  int boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;  // highlight rectangle, before scrolling
  int entryId = 0;                                      // 0: not selectable
  int flags = 0;                                        // FLAG_*
};

class VNSelectWindow : public VNTextWindow {
 public:
  // From a script: the text layer's creation arguments, then auto size (12) and the command
  // parameter (13, read as 0 or 1).
  VNSelectWindow(VNEngine* engine, IScriptThread* args);
  ~VNSelectWindow() override;  // leaves the hideable list, lets go of the highlight layer

  const char* typeName() const override;  // "SelectWindow"
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  // Text speed and font from the player settings (not the transparency), then a redraw.
  void reconfig() override;
  bool onEvent(const InputEvent& event) override;
  // Always clears every entry; now also forgets the selection and the highlight layer.
  void clear(bool now, bool all) override;
  // Also becomes the size the window returns to when cleared.
  void resize(int x, int y, int width, int height, int top, int left, int bottom, int right) override;
  void applyOffset(int x, int y) override;
  void show() override;
  void hide() override;
  void setLevel(int level, int order) override;
  void setType(int type) override;
  void applyOpacity(int percent) override;
  // Scrolling may delete entries; the selection lets go of a deleted one.
  void scrollText(int pixels) override;

  // x < 0 centres the entry; y < 0 puts it on the next line.
  void entrySelect(int x, int y, const char* text, int id, int flags);
  // 0 deselects; an id without an entry deselects too but stays the selected id.
  void select(int id);
  void selectUp();
  void selectDown();
  // The selectable entry under a screen point, or null.
  VNSelectTextInfo* entryAt(int x, int y);

  // Alpha 0 disables the box.
  void setSelectCursor(int colour, int alpha);
  void setCancel(bool allowed) { cancelAllowed_ = allowed; }

  int selectedParam() const { return selectedParam_; }
  VNSelectTextInfo* selectedEntry() const { return selectedEntry_; }
  int maxId() const { return maxId_; }
  int nextY() const { return nextY_; }
  int commandParam() const { return commandParam_; }
  bool autoSize() const { return autoSize_; }
  int baseWidth() const { return baseWidth_; }
  int baseHeight() const { return baseHeight_; }
  VNLayer* highlightLayer() const { return highlight_; }
  // Who filled the entries last (a choice): one filled before it that still runs leaves the
  // window to it. Only compared, never followed.
  const void* filledBy() const { return filledBy_; }
  void setFilledBy(const void* filler) { filledBy_ = filler; }

  enum {
    METHOD_ENTRY_SELECT = 50,
    METHOD_GET_SELECTED_PARAM = 52,
    METHOD_SET_SELECT_COLOR = 53,
    METHOD_SET_SELECT_CURSOR = 54,
    METHOD_SELECT_PARAM = 55,
    METHOD_SELECT_UP = 56,
    METHOD_SELECT_DOWN = 57,
    METHOD_SET_CANCEL = 58,
  };

 private:
  void drawBox();
  void eraseBox();
  void releaseHighlight();
  bool holdsEntry(const VNSelectTextInfo* entry) const;

  static const MethodEntry kMethodTable[];

  bool boxEnabled_ = false;
  bool autoSize_ = false;
  int baseWidth_ = 0, baseHeight_ = 0;  // the size a clear returns to
  int commandParam_ = 0;                // 0 or 1, sent with "select" and "cancel"
  VNLayer* highlight_ = nullptr;        // one reference, null until a selectable entry needs it
  int boxColour_ = 0xFFFFFF;
  int boxAlpha_ = 128;                  // 0-255
  int selectedParam_ = 0;               // 0: nothing
  VNSelectTextInfo* selectedEntry_ = nullptr;  // owned by the line list
  int maxId_ = 0;
  int nextY_ = 0;
  bool cancelAllowed_ = true;
  const void* filledBy_ = nullptr;
};
