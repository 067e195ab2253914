#include "presentation/widget/VNMessageWindow.h"

#include "engine/object/IScriptThread.h"
#include "platform/log/QelLog.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayer.h"

const MethodEntry VNMessageWindow::kMethodTable[] = {
    {"setNameFace", METHOD_SET_NAME_FACE},
    {nullptr, 0},
};

VNMessageWindow::VNMessageWindow(VNEngine* engine, IScriptThread* args) : VNTextWindow(engine, args) {
  setWarnOnOverflow(true);
  if (VNDisplay* d = display()) d->addHideableWindow(this);
}

VNMessageWindow::~VNMessageWindow() {
  if (VNDisplay* d = display()) d->removeHideableWindow(this);
  if (nameWindow_) nameWindow_->release();
  if (faceLayer_) faceLayer_->release();
  nameWindow_ = nullptr;
  faceLayer_ = nullptr;
}

const char* VNMessageWindow::typeName() const { return "MessageWindow"; }

void VNMessageWindow::carryOutPendingClear() {
  if (pendingClear()) clear(true, false);
}

// ---- plate and face ----------------------------------------------------------------------------

void VNMessageWindow::setNameFace(VNTextWindow* nameWindow, VNLayer* faceLayer) {
  // A window cannot be its own plate, nor the plate of a window on its own plate's road: it would
  // hold itself and place and show itself without end.
  if (platesLeadTo(nameWindow, this)) {
    if (nameWindow != this) qelLogPrintf(2, "message window: a name plate that leads back to the window is refused\n");
    nameWindow = nullptr;
  }
  // The new ones are held before the old ones go, as they may be the same.
  if (nameWindow) nameWindow->addRef();
  if (faceLayer) faceLayer->addRef();
  if (nameWindow_) nameWindow_->release();
  if (faceLayer_) faceLayer_->release();
  nameWindow_ = nameWindow;
  faceLayer_ = faceLayer;
  if (nameWindow_) nameWindow_->setLevel(levelPlus(level(), -4), 0);
  if (faceLayer_) faceLayer_->setLevel(levelPlus(level(), -1), 0);
  reconfig();
}

bool VNMessageWindow::platesLeadTo(const VNTextWindow* from, const VNTextWindow* window) {
  // The plates already set never close a circle, so the road ends.
  for (const VNTextWindow* w = from; w; ) {
    if (w == window) return true;
    const auto* m = dynamic_cast<const VNMessageWindow*>(w);
    w = m ? m->nameWindow_ : nullptr;
  }
  return false;
}

void VNMessageWindow::setName(const char* text) {
  KeepAlive alive(this);
  carryOutPendingClear();
  while (text && *text == ' ') ++text;
  if (!text || !*text) {
    if (nameWindow_) nameWindow_->hide();
    nameShown_ = false;
    return;
  }
  if (!nameWindow_) return;
  nameWindow_->clear(true, true);
  nameWindow_->puts(0, 0, text, 1);
  nameShown_ = true;
  if (isShown()) nameWindow_->show();
}

void VNMessageWindow::setFace(const char* imageName) {
  KeepAlive alive(this);
  carryOutPendingClear();
  if (!imageName) {
    if (faceLayer_) faceLayer_->hide();
    faceShown_ = false;
    return;
  }
  if (!faceLayer_) return;
  // A picture that cannot be read leaves the old pixels; the face still counts as shown.
  faceLayer_->loadImage(imageName);
  faceShown_ = true;
  // Only with the window: a face set while the window is hidden must not stand alone on screen.
  if (isShown()) faceLayer_->show();
}

// ---- settings ----------------------------------------------------------------------------------

void VNMessageWindow::reconfig() {
  if (!engine()) return;
  const VNUserSettings& s = engine()->settings();
  setWaitPerChar(s.textSpeed);
  applyOpacity(s.textTrans);
  setFont(s.fontFace.c_str(), s.textMethod);  // redraws the whole text
}

// ---- overrides ---------------------------------------------------------------------------------

void VNMessageWindow::clear(bool now, bool all) {
  KeepAlive alive(this);
  if (now) {
    if (nameWindow_) {
      nameWindow_->clear(true, true);
      nameWindow_->hide();
    }
    nameShown_ = false;
    if (faceLayer_) faceLayer_->hide();
    faceShown_ = false;
  }
  VNTextWindow::clear(now, all);
}

void VNMessageWindow::show() {
  KeepAlive alive(this);
  carryOutPendingClear();
  restore();
}

void VNMessageWindow::restore() {
  KeepAlive alive(this);
  VNTextWindow::show();
  if (nameShown_ && nameWindow_) nameWindow_->show();
  if (faceShown_ && faceLayer_) faceLayer_->show();
}

void VNMessageWindow::hide() {
  KeepAlive alive(this);
  VNTextWindow::hide();
  if (nameWindow_) nameWindow_->hide();
  if (faceLayer_) faceLayer_->hide();
}

void VNMessageWindow::setLevel(int level, int order) {
  VNTextWindow::setLevel(level, order);
  if (nameWindow_) nameWindow_->setLevel(levelPlus(level, -4), order);
  if (faceLayer_) faceLayer_->setLevel(levelPlus(level, -1), order);
}

void VNMessageWindow::setType(int type) {
  VNTextWindow::setType(type);
  if (nameWindow_) nameWindow_->setType(type);
  if (faceLayer_) faceLayer_->setType(type);
}

void VNMessageWindow::applyOpacity(int percent) {
  VNTextWindow::applyOpacity(percent);
  if (nameWindow_) nameWindow_->applyOpacity(percent);
  if (faceLayer_) faceLayer_->applyOpacity(percent);
}

// ---- script methods ----------------------------------------------------------------------------

void VNMessageWindow::invoke(IScriptThread* args, int id) {
  if (!args) return;
  if (id == METHOD_SET_NAME_FACE) {
    if (args->argCount() < 1) return;
    // Anything but a text window and an image layer counts as none.
    setNameFace(dynamic_cast<VNTextWindow*>(args->argObject(0)), dynamic_cast<VNLayer*>(args->argObject(1)));
    return;
  }
  VNTextWindow::invoke(args, id);
}

void VNMessageWindow::mergeMethodTables(VNMethodMap& map) {
  VNTextWindow::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
