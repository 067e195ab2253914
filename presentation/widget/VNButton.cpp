#include "presentation/widget/VNButton.h"

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "presentation/image/ImageSource.h"
#include "presentation/widget/WidgetImages.h"

const MethodEntry VNButton::kMethodTable[] = {
    {"enable", WIDGET_METHOD_ENABLE},       {"disable", WIDGET_METHOD_DISABLE},     {"getParam", WIDGET_METHOD_GET_PARAM},
    {"getEnter", WIDGET_METHOD_GET_ENTER},  {"select", WIDGET_METHOD_SELECT},       {"submit", WIDGET_METHOD_SUBMIT},
    {"getEnable", WIDGET_METHOD_GET_ENABLE}, {"setEnable", WIDGET_METHOD_SET_ENABLE}, {"setImage", METHOD_SET_IMAGE},
    {"getPress", METHOD_GET_PRESS},  {"setPress", METHOD_SET_PRESS},  {nullptr, 0},
};

VNButton::VNButton(VNEngine* engine, IScriptThread* args) : VNLayer(engine) {
  const int x = args ? args->argInt(1, 0) : 0, y = args ? args->argInt(2, 0) : 0;
  storeLevel(args ? args->argInt(3, 0) : 0, 0);
  param_ = args ? args->argInt(4, 0) : 0;
  kept_ = args ? args->argInt(9, 0) : 0;
  mode_ = args ? args->argInt(10, 0) : 0;
  // Key and mouse events besides the commands every event system takes.
  setEventMask(eventMask() | KEY_MASK | MOUSE_MASK);
  setImageSpec(args, 5, x, y);
}

VNButton::~VNButton() { releaseImages(); }

const char* VNButton::typeName() const { return "Button"; }

void VNButton::releaseImages() {
  for (ImageSource*& source : images_) {
    delete source;
    source = nullptr;
  }
}

namespace {

ImageSource* solidSource(int width, int height, uint32_t colour, int alpha) {
  ImageBuffer* b = vnWidgetSolidImage(width, height, colour, alpha);
  return b ? new ImageSource(b, nullptr) : nullptr;
}

}  // namespace

void VNButton::setImageSpec(IScriptThread* args, int k, int x, int y) {
  releaseImages();
  int w = 8, h = 8;  // the size without a normal image
  if (args && args->argType(k) == IScriptThread::ARG_STRING) {
    for (int i = 0; i < IMAGE_COUNT; ++i) {
      // Only the names given are looked up: a missing one leaves its slot empty.
      if (args->argType(k + i) == IScriptThread::ARG_STRING) images_[i] = vnWidgetLookUpSource(engine(), args->argString(k + i, ""));
    }
    if (images_[IMAGE_NORMAL]) images_[IMAGE_NORMAL]->getSize(&w, &h);
  } else {
    // A negative size means the screen's, as for layers.
    const int screenW = engine() ? engine()->getScreenWidth() : 0, screenH = engine() ? engine()->getScreenHeight() : 0;
    w = args ? args->argInt(k, screenW) : screenW;
    h = args ? args->argInt(k + 1, screenH) : screenH;
    if (w < 0) w = screenW;
    if (h < 0) h = screenH;
    const int colour = args ? args->argInt(k + 2, 0xFFFFFF) : 0xFFFFFF;
    const int alpha = args ? args->argInt(k + 3, 50) : 50;
    images_[IMAGE_NORMAL] = solidSource(w, h, 0, 0);
    images_[IMAGE_ENTER] = solidSource(w, h, static_cast<uint32_t>(colour), alpha);
  }
  create(x, y, w, h);
  chooseImage();
}

// The picture for the state: press, enter and normal in that order of preference while pressed;
// enter or normal while the pointer is over it; the disabled image, else the normal one with its
// alpha halved, while disabled. With none of them the layer is transparent.
void VNButton::chooseImage() {
  ImageSource* normal = images_[IMAGE_NORMAL];
  ImageSource* pick = nullptr;
  bool dimmed = false;
  if (enabled_ && pressed_) {
    pick = images_[IMAGE_PRESS] ? images_[IMAGE_PRESS] : images_[IMAGE_ENTER] ? images_[IMAGE_ENTER] : normal;
  } else if (enabled_ && entered_) {
    pick = images_[IMAGE_ENTER] ? images_[IMAGE_ENTER] : normal;
  } else if (enabled_) {
    pick = normal;
  } else if (images_[IMAGE_DISABLED]) {
    pick = images_[IMAGE_DISABLED];
  } else {
    pick = normal;
    dimmed = true;
  }
  if (!pick) {
    drawColor(0, 0);
    return;
  }
  // A dimmed still picture is a copy, made again; what is already shown stays, so a chosen
  // animation is not restarted by a change of state that keeps it.
  if (dimmed && pick->image()) {
    setImageAlphaShift(*pick, 1);
  } else if (!isShowing(*pick)) {
    setImage(*pick);
  } else {
    return;
  }
  int x = 0, y = 0;
  getOffset(&x, &y);
  applyOffset(x, y);
  invalidate();
}

bool VNButton::isShowing(const ImageSource& source) const {
  if (source.animation()) return animation() == source.animation();
  return source.image() && image() && image()->source() == source.image();
}

void VNButton::send(const char* command) { vnSendCommandEvent(this, command, param_, 0); }

void VNButton::enter() {
  entered_ = true;
  if (mode_ == MODE_PUSH) pressed_ = false;
  chooseImage();
  send("enter");
}

void VNButton::leave() {
  entered_ = false;
  if (mode_ == MODE_PUSH) pressed_ = false;
  chooseImage();
  send("leave");
}

void VNButton::pushDown() {
  switch (mode_) {
    case MODE_PUSH:
      pressed_ = true;
      chooseImage();
      send("press");
      break;
    case MODE_TOGGLE:
      pressed_ = !pressed_;
      chooseImage();
      send(pressed_ ? "on" : "off");
      break;
    case MODE_RADIO:
      if (pressed_) break;
      pressed_ = true;
      chooseImage();
      send("on");
      break;
    default: break;
  }
}

void VNButton::letGo() {
  if (mode_ != MODE_PUSH) return;
  pressed_ = false;
  chooseImage();
  send("release");
}

bool VNButton::onEvent(const InputEvent& event) {
  if (!enabled_) return false;
  // A script reacting to one of the commands may drop the last reference to the button.
  KeepAlive alive(this);
  switch (event.type) {
    case MOUSE_MOVE:
      if (!entered_) enter();
      return true;
    case MOUSE_LEAVE:
      // Every layer but the one under the pointer hears a leave on every move: cheap when idle.
      if (mode_ == MODE_PUSH && pressed_) letGo();
      if (entered_) leave();
      return true;
    case MOUSE_PRESS:
      if (event.param != MOUSE_LEFT) return false;
      if (entered_) pushDown();
      return true;
    case MOUSE_RELEASE:
      if (event.param != MOUSE_LEFT) return false;
      if (entered_) letGo();
      return true;
    default: return false;
  }
}

void VNButton::enable() {
  if (enabled_) return;
  enabled_ = true;
  entered_ = false;
  if (mode_ != MODE_TOGGLE) pressed_ = false;
  chooseImage();
}

void VNButton::disable() {
  if (!enabled_) return;
  enabled_ = false;
  entered_ = false;
  if (mode_ != MODE_TOGGLE) pressed_ = false;
  chooseImage();
}

// Keyboard use: a script moves the selection by parameter and submits the selected button.
void VNButton::select(int param) {
  if (!enabled_) return;
  KeepAlive alive(this);
  if (param == param_) {
    if (!entered_) enter();
  } else if (entered_) {
    leave();
  }
}

void VNButton::submit() {
  if (!enabled_ || !entered_) return;
  KeepAlive alive(this);
  pushDown();
  letGo();
}

void VNButton::setPress(bool on) {
  if (mode_ == MODE_TOGGLE) {
    pressed_ = on;
  } else if (mode_ == MODE_RADIO) {
    pressed_ = on;
    if (on) {
      KeepAlive alive(this);
      chooseImage();
      send("on");
      return;
    }
  } else {
    return;
  }
  chooseImage();
}

void VNButton::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case WIDGET_METHOD_ENABLE: enable(); break;
    case WIDGET_METHOD_DISABLE: disable(); break;
    case WIDGET_METHOD_GET_PARAM: args->setResultInt(param_); break;
    case WIDGET_METHOD_GET_ENTER: args->setResultBool(entered_); break;
    case WIDGET_METHOD_SELECT: select(args->argInt(0, 0)); break;
    case WIDGET_METHOD_SUBMIT: submit(); break;
    case WIDGET_METHOD_GET_ENABLE: args->setResultBool(enabled_); break;
    case WIDGET_METHOD_SET_ENABLE: setEnable(args->argBool(0, false)); break;
    case METHOD_SET_IMAGE: {
      int x = 0, y = 0;
      getOffset(&x, &y);
      setImageSpec(args, 0, x, y);
      break;
    }
    case METHOD_GET_PRESS: args->setResultBool(pressed_); break;
    case METHOD_SET_PRESS: setPress(args->argBool(0, false)); break;
    default: VNLayer::invoke(args, id); break;
  }
}

void VNButton::mergeMethodTables(VNMethodMap& map) {
  VNLayer::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
