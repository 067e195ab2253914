// presentation/widget: the pieces scripts build menus and dialogs from. Every widget reports what
// the user did only as a command event sent to itself (the command name says what happened, the
// parameter is the widget's own, the value carries the state), so a script waits for it or attaches
// a command script, and what the widget leaves unhandled goes on to its accelerator target.
//
// VNButton: script type "Button", an image layer with push, toggle or radio behaviour. Its picture
// is chosen after every state change from its four images (normal, enter, press, disabled).
#pragma once
#include "presentation/layer/VNLayer.h"
#include "presentation/widget/WidgetArgs.h"

class VNButton : public VNLayer {
 public:
  enum { MODE_PUSH = 0, MODE_TOGGLE = 1, MODE_RADIO = 2 };

  // From a script: x, y, level, parameter, image spec (arguments 5-8), a kept value, mode.
  VNButton(VNEngine* engine, IScriptThread* args);
  ~VNButton() override;  // releases its images

  const char* typeName() const override;  // "Button"
  void invoke(IScriptThread* args, int id) override;
  bool onEvent(const InputEvent& event) override;
  static void mergeMethodTables(VNMethodMap& map);

  // The images from a spec starting at argument k: four names, or w, h, colour, alpha of a
  // solid "enter" look over an invisible normal one. The layer takes the new size.
  void setImageSpec(IScriptThread* args, int k, int x, int y);
  void enable();
  void disable();
  void setEnable(bool on) { on ? enable() : disable(); }
  void select(int param);
  void submit();
  void setPress(bool on);

  int mode() const { return mode_; }
  int param() const { return param_; }
  bool enabled() const { return enabled_; }
  bool entered() const { return entered_; }
  bool pressed() const { return pressed_; }

  enum {
    METHOD_SET_IMAGE = 18,
    METHOD_GET_PRESS = 19,
    METHOD_SET_PRESS = 20,
  };

 private:
  enum { IMAGE_NORMAL, IMAGE_ENTER, IMAGE_PRESS, IMAGE_DISABLED, IMAGE_COUNT };

  void enter();
  void leave();
  void pushDown();
  void letGo();
  void send(const char* command);
  void chooseImage();
  void releaseImages();
  bool isShowing(const ImageSource& source) const;

  static const MethodEntry kMethodTable[];

  int mode_ = MODE_PUSH;
  int param_ = 0;
  bool enabled_ = true;
  bool entered_ = false;  // the pointer is over it (or a script selected it)
  bool pressed_ = false;  // pushed down, or "on" for toggle and radio
  // Owned; any may be null. A named image may be an animation, which plays while it is chosen.
  ImageSource* images_[IMAGE_COUNT] = {};
  int kept_ = 0;                   // creation argument 9: kept, not used
};
