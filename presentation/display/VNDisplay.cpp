#include "presentation/display/VNDisplay.h"

#include <algorithm>

#include "engine/core/VNEngine.h"
#include "engine/event/InputEvent.h"
#include "engine/object/IScriptThread.h"
#include "engine/object/VNThread.h"
#include "engine/script/VNLua.h"
#include "platform/app/QelApp.h"
#include "platform/app/QelMessageBox.h"
#include "platform/compose/QelCompositor.h"
#include "platform/compose/QelPlain.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/QelScreen.h"
#include "presentation/http/HttpServer.h"
#include "presentation/layer/VNLayerBase.h"
#include "presentation/transition/VNTransition.h"

namespace {

constexpr int kFrameMs = 33;          // a frame is drawn once more than this has gathered
constexpr int kMenuRevealRows = 16;   // in full screen, rows 0..16 bring the menu bar out
constexpr int kModeWindow = QEL_SCREEN_WINDOW;
constexpr int kModeFullScreen = QEL_SCREEN_FULLSCREEN | QEL_SCREEN_WINDOW;

}  // namespace

// The window's menu as the engine's menu interface.
class VNDisplay::ScreenMenu final : public IVNMenu {
 public:
  explicit ScreenMenu(QelScreen* screen) : screen_(screen) {}
  void enableItem(unsigned id) override { screen_->ops->enableMenuItem(screen_, id); }
  void grayItem(unsigned id) override { screen_->ops->grayMenuItem(screen_, id); }
  void checkItem(unsigned id, bool checked) override { screen_->ops->checkMenuItem(screen_, id, checked ? 1 : 0); }
  void redrawMenuBar() override { screen_->ops->redrawMenuBar(screen_); }

 private:
  QelScreen* screen_;
};

const MethodEntry VNDisplay::kMethodTable[] = {
    {"clear", METHOD_CLEAR},
    {"effect", METHOD_EFFECT},
    {"setTitle", METHOD_SET_TITLE},
    {"getScreenMode", METHOD_GET_SCREEN_MODE},
    {"setScreenMode", METHOD_SET_SCREEN_MODE},
    {"getFontNumber", METHOD_GET_FONT_NUMBER},
    {"getFontName", METHOD_GET_FONT_NAME},
    {"waitUpdate", METHOD_WAIT_UPDATE},
    {"skip", METHOD_SKIP},
    {"resetMouse", METHOD_RESET_MOUSE},
    {"isHeadless", METHOD_IS_HEADLESS},
    {nullptr, 0},
};

VNDisplay* vnDisplayOf(VNEngine* engine) {
  return engine ? dynamic_cast<VNDisplay*>(engine->display()) : nullptr;
}

// ---- construction and destruction ------------------------------------------------------------

VNDisplay::VNDisplay(VNEngine* engine, int width, int height)
    : VNEngineDisplay(engine),
      windowX_(kQelScreenDefaultPosition),
      windowY_(kQelScreenDefaultPosition),
      width_(width),
      height_(height) {
  setEventMask(KEY_MASK | MOUSE_MASK | COMMAND_MASK | SYSTEM_MASK);
  // The display is the presentation's entry into the engine: its scripts get the layer constants.
  if (engine && engine->scripting()) {
    vnRegisterLayerConstants(engine->scripting()->lua());
    vnRegisterEffectConstants(engine->scripting()->lua());
  }
  transition_ = std::make_unique<VNTransition>(*this);
  if (engine) {
    engine->getUserInt("x", &windowX_, kQelScreenDefaultPosition);
    engine->getUserInt("y", &windowY_, kQelScreenDefaultPosition);
    engine->getUserBoolean("screenMode", &fullScreen_, false);
  }
  planes_[0] = new LayerSet(width, height, 1);
  planes_[1] = new LayerSet(width, height, 2);
  setTitle(nullptr);
  QelScreenDecor decor = {"MYICON", title_.c_str(), "MYMENU", kQelScreenNoChange, kQelScreenNoChange, 0, 1};
  if (gsQelScreenEnv) {
    screen_ = qelScreenCreate(windowX_, windowY_, width, height, 32, fullScreen_ ? kModeFullScreen : kModeWindow,
                              &decor);
  }
  if (screen_) windowSurface_ = screen_->ops->createView(screen_, 0, 0, -1, -1);
  if (!windowSurface_) {
    // Everything still runs without a window (frames are counted and their waiters woken), so
    // the game does not hang; it only shows nothing.
    qelLogPrintf(2, "the game window (%dx%d) could not be made; nothing will be shown\n", width, height);
    if (screen_) screen_->ops->destroy(screen_);
    screen_ = nullptr;
    return;
  }
  // A refused full screen leaves a window: the mode in use is what the screen says.
  fullScreen_ = (screen_->mode & QEL_SCREEN_FULLSCREEN) != 0;
  if (fullScreen_) {
    hideMenu();
  } else {
    showMenu();
  }
  windowCompositor_ = qelCompositorCreate(windowSurface_);
  menu_ = new ScreenMenu(screen_);
  startHttpServer();
  loadAccelerators("ACCELERATOR");
}

VNDisplay::~VNDisplay() {
  // First, and with or without a screen: no request may reach the surface or the images once
  // they start to go.
  stopHttpServer();
  releaseFocus(nullptr);
  releaseGrab(nullptr);
  if (screen_) {
    int x = 0, y = 0;
    // A position that cannot be read, or is off to the left or top, lets the system place the
    // window next time.
    if (screen_->ops->getPosition(screen_, &x, &y) < 0 || x < 0 || y < 0) x = y = kQelScreenDefaultPosition;
    windowX_ = x;
    windowY_ = y;
  }
  if (VNEngine* e = engine()) {
    e->setUserInt("x", windowX_);
    e->setUserInt("y", windowY_);
    e->setUserBoolean("screenMode", fullScreen_);
  }
  if (screen_) {
    changeScreenMode(false);
    loadAccelerators(nullptr);
  }
  // The planes let go of their layers before either goes: a layer freed here leaves both planes.
  for (LayerSet* p : planes_) {
    p->releaseHeldLayers();
    p->removeAllLayers();
  }
  delete planes_[0];
  delete planes_[1];
  planes_[0] = planes_[1] = nullptr;
  // No thread may keep waiting on a display that is gone.
  wakeUpdateWaiters();
  if (windowCompositor_) {
    qelCompositorSetTarget(windowCompositor_, nullptr);
    qelCompositorDestroy(windowCompositor_);
  }
  qelPixmapDestroy(windowSurface_);
  delete menu_;
  if (screen_) screen_->ops->destroy(screen_);
  screen_ = nullptr;
  hideableWindows_.clear();
}

const char* VNDisplay::typeName() const { return "Display"; }

// ---- the frame cycle -------------------------------------------------------------------------

void VNDisplay::update(bool skipping, int elapsed) {
  // Between frames, so a copy of the window picture holds a whole frame.
  if (httpServer_) httpServer_->runMainThreadWork();
  if (skipping) skipFrame_ = true;
  transition_->advanceClock(elapsed);
  // A clock that steps back gathers nothing; however long the tick, it draws one frame at most.
  const long long gathered = static_cast<long long>(frameAccumulator_) + std::max(elapsed, 0);
  if (gathered <= kFrameMs) {
    frameAccumulator_ = static_cast<int>(gathered);
    return;
  }
  frameAccumulator_ = static_cast<int>(gathered % kFrameMs);
  drawFrame();
}

void VNDisplay::drawFrame() {
  planes_[0]->render();
  planes_[1]->render();
  bool ended = false;
  const bool inTransition = transitionRunning();
  if (inTransition) {
    // A plane that changed under the transition makes it draw its picture from the start.
    if (planes_[0]->dirty() || planes_[1]->dirty()) transition_->redrawFromStart();
    ended = transition_->step(skipFrame_);
  } else if (current()->dirty()) {
    current()->presentTo(screen_, windowSurface_);
  }
  if (httpServer_ && (inTransition || current()->dirty())) httpServer_->surfaceChanged();
  planes_[0]->clearDirtyRect();
  planes_[1]->clearDirtyRect();
  if (ended) {
    // Only a transition that ran to its end asks for the mouse re-send: what lies under the pointer
    // has changed while moves were not looked at.
    resendMouse_ = true;
    endTransition(true);
  } else if (!inTransition) {
    // After the clear: a layer freed by the end of the swap dirties the current plane for the next
    // frame instead of being forgotten. The emptied plane was rendered and is not shown.
    const bool endingSwap = swapped_;
    clearOldPlane();
    if (endingSwap) planes_[1 - currentPlane_]->clearDirtyRect();
  }
  ++frameCount_;
  wakeUpdateWaiters();
  skipFrame_ = false;
}

int VNDisplay::msUntilDue() const {
  const bool busy = transitionRunning() || swapped_ || !updateWaiters_.empty() || planes_[0]->dirty() ||
                    planes_[0]->orderChanged() || planes_[1]->dirty() || planes_[1]->orderChanged();
  if (!busy) return -1;
  return std::max(0, kFrameMs + 1 - frameAccumulator_);
}

bool VNDisplay::transitionRunning() const { return transition_ && transition_->running(); }

void VNDisplay::effect(int type, int ms, std::vector<int> params) {
  const bool noEffect = engine() && engine()->settings().noEffect;
  const bool wasRunning = transitionRunning();
  if (noEffect || type == 0) {
    transition_->cancel();
  } else {
    TransitionParams args;
    args.type = type;
    args.ms = ms;
    args.count = static_cast<int>(params.size());
    args.params = std::move(params);
    if (transition_->start(std::move(args))) return;
  }
  endTransition(wasRunning);
}

// The end of a transition, natural or not. Its last step may not have painted the whole new
// picture (a quake, a fade map smaller than the screen, a cancel half-way), so the next frame
// shows the whole current plane; and no waiter of a cancelled transition is left waiting for
// one that will never end.
void VNDisplay::endTransition(bool wasRunning) {
  const bool endingSwap = swapped_;
  clearOldPlane();
  if (endingSwap) planes_[1 - currentPlane_]->clearDirtyRect();
  current()->dirtyAll();
  if (!wasRunning) return;
  KeepAlive alive(this);
  wakeWaiters();
}

void VNDisplay::finishTransition() { transition_->finish(); }

void VNDisplay::waitUpdate(VNThread* thread) {
  if (!thread) return;
  thread->waitFor(this, -1, INTERRUPT_NONE);
  updateWaiters_.emplace_back(thread);
}

void VNDisplay::wakeUpdateWaiters() {
  KeepAlive alive(this);
  // The waiters of this frame: a thread that asks again from its wake waits for the next one.
  std::list<WaitInfo> waking;
  waking.swap(updateWaiters_);
  while (!waking.empty()) {
    std::list<WaitInfo> first;
    first.splice(first.begin(), waking, waking.begin());
    first.front().waiter()->wake(this);
  }
}

void VNDisplay::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  if (transitionRunning()) VNEventSystem::addWaiter(waiter, timeout, interrupt);
}

void VNDisplay::removeWaiter(VNObject* waiter) {
  // Dropped last: an entry may hold the last reference to the thread.
  std::list<WaitInfo> removed = takeEntriesOf(updateWaiters_, waiter);
  VNEventSystem::removeWaiter(waiter);
}

// ---- planes and layers -----------------------------------------------------------------------

int VNDisplay::swapPlanes() {
  releaseFocus(nullptr);
  releaseGrab(nullptr);
  clearOldPlane();
  current()->holdLayers();
  swapped_ = true;
  const int previous = currentPlane_;
  currentPlane_ = 1 - currentPlane_;
  // The new scene replaces the whole picture, also where it has no layer.
  current()->dirtyAll();
  return previous;
}

void VNDisplay::clearOldPlane() {
  if (!swapped_) return;
  LayerSet* other = planes_[1 - currentPlane_];
  other->releaseHeldLayers();
  other->removeAllLayers();
  other->render();
  swapped_ = false;
}

void VNDisplay::exchangePlaneImages() {
  if (swapped_) return;
  QelObject* images[2] = {planes_[0]->image(), planes_[1]->image()};
  if (!images[0] || !images[1]) return;
  QelPixmap* colour[2], * alpha[2];
  for (int i = 0; i < 2; ++i) {
    colour[i] = qelPlainOps(images[i])->getColour(images[i]);
    alpha[i] = qelPlainOps(images[i])->getAlpha(images[i]);
  }
  for (int i = 0; i < 2; ++i) {
    QelPlainOps* ops = qelPlainOps(images[i]);
    ops->setPixmaps(images[i], colour[1 - i], alpha[1 - i]);
    if (alpha[1 - i]) {
      ops->setFlags(images[i], 0);
    } else {
      ops->setFlags(images[i], QEL_PLAIN_IGNORE_ALPHA);
      ops->setOpacity(images[i], 255);
    }
  }
  current()->dirtyAll();
}

void VNDisplay::invalidate(int planeBits, int left, int top, int right, int bottom) {
  if (planeBits & 1) planes_[0]->addDirtyRect(left, top, right, bottom);
  if (planeBits & 2) planes_[1]->addDirtyRect(left, top, right, bottom);
}

void VNDisplay::showLayer(VNLayerBase* layer) {
  if (layer && !(layer->planeBits() & current()->planeBit())) current()->addLayer(layer);
}

void VNDisplay::showLayers(const std::vector<VNLayerBase*>& layers) { current()->addLayers(layers); }

void VNDisplay::hideLayer(VNLayerBase* layer, bool clearScripts) {
  if (!layer) return;
  releaseFocus(layer);
  releaseGrab(layer);
  if (!(layer->planeBits() & current()->planeBit())) return;
  current()->removeLayer(layer);
  // Only a hide that takes the layer off its last plane for good ends its scripts: a button set up
  // hidden (show(false) before its first show) keeps the scripts it was given, and so does every
  // part of a window the display mode hides, since it shows them again.
  if (clearScripts && !keepScripts_ && layer->planeBits() == 0) layer->clearScript();
}

void VNDisplay::reinsertLayer(VNLayerBase* layer, int level, int order) {
  const bool shown = layer->planeBits() & current()->planeBit();
  if (shown) current()->removeLayer(layer);
  layer->storeLevel(level, order);
  if (shown) current()->addLayer(layer);
}

void VNDisplay::bringToFront(VNLayerBase* layer) {
  if (layer && (layer->planeBits() & current()->planeBit())) current()->bringToFront(layer);
}

void VNDisplay::sendToBack(VNLayerBase* layer) {
  if (layer && (layer->planeBits() & current()->planeBit())) current()->sendToBack(layer);
}

void VNDisplay::forgetLayer(VNLayerBase* layer) {
  releaseFocus(layer);
  releaseGrab(layer);
  for (LayerSet* p : planes_) {
    if (p) p->removeLayer(layer);
  }
  std::erase_if(hideableWindows_, [&](const HideableWindow& w) { return w.window == layer; });
}

void VNDisplay::layerImageChanged(VNLayerBase* layer) {
  for (LayerSet* p : planes_) p->layerImageChanged(layer);
}

void VNDisplay::clear() {
  releaseFocus(nullptr);
  releaseGrab(nullptr);
  current()->removeAllLayers();
}

void VNDisplay::clearToColor(uint32_t colour) { current()->clear(colour & 0xFFFFFF); }

void VNDisplay::releaseFocus(const VNObject* object) {
  if (!object || object == focus_) focus_ = nullptr;
}

void VNDisplay::releaseGrab(const VNObject* object) {
  if (!object || object == grab_) grab_ = nullptr;
}

// ---- input routing ---------------------------------------------------------------------------

void VNDisplay::dispatchToPlaneOrSelf(const InputEvent& event) {
  KeepAlive alive(this);
  if (!current()->dispatchEvent(event)) dispatchEvent(event);
}

void VNDisplay::routeEvent(const InputEvent& event) {
  KeepAlive alive(this);
  if (event.type == MOUSE_MOVE) {
    mouseX_ = event.x;
    mouseY_ = event.y;
    if (fullScreen_) {
      if (!menuShown_ && event.y >= 0 && event.y <= kMenuRevealRows) showMenu();
      if (menuShown_ && event.y > kMenuRevealRows) hideMenu();
    }
    // Moves never go to the grab: the layers see them, and the display hears whether one took it.
    if (current()->dispatchMouseMove(event)) {
      InputEvent leave = event;
      leave.type = MOUSE_LEAVE;
      dispatchEvent(leave);
    } else {
      dispatchEvent(event);
    }
  } else if (event.type & MOUSE_MASK) {
    if (VNLayerBase* g = grab_) {
      g->dispatchEvent(event);
    } else {
      dispatchToPlaneOrSelf(event);
    }
  } else if (event.type & KEY_MASK) {
    if (VNLayerBase* target = focus_ ? focus_ : grab_) {
      target->dispatchEvent(event);
    } else {
      dispatchToPlaneOrSelf(event);
    }
  } else {
    dispatchEvent(event);
  }
}

void VNDisplay::resendMouseMove() {
  if (!resendMouse_) return;
  InputEvent move;
  move.type = MOUSE_MOVE;
  move.x = mouseX_;
  move.y = mouseY_;
  routeEvent(move);
  resendMouse_ = false;
}

// ---- hideable windows and modes ----------------------------------------------------------------

void VNDisplay::addHideableWindow(VNLayerBase* window) {
  if (window) hideableWindows_.push_back({false, window});
}

void VNDisplay::removeHideableWindow(VNLayerBase* window) {
  std::erase_if(hideableWindows_, [&](const HideableWindow& w) { return w.window == window; });
}

bool VNDisplay::canDisp() const {
  if (engine() && engine()->skipMode()) return false;
  return std::any_of(hideableWindows_.begin(), hideableWindows_.end(),
                     [](const HideableWindow& w) { return w.window->isShown(); });
}

void VNDisplay::setDispMode(VNObject* caller, bool hide) {
  // Once hidden, no window is shown, so canDisp is false and a second hide would show them again.
  if (hide && windowsHidden_) return;
  const bool wanted = hide && canDisp();
  if (wanted == windowsHidden_) return;
  windowsHidden_ = wanted;
  // Hiding here is looking away for a moment: the windows keep the scripts a hide would end.
  const ScriptsKept kept(this);
  // By index: showing or hiding a window may add or remove entries.
  for (size_t i = 0; i < hideableWindows_.size(); ++i) {
    HideableWindow& w = hideableWindows_[i];
    VNLayerBase* window = w.window;
    if (wanted) {
      w.wasShown = window->isShown();
      if (w.wasShown) window->hide();
    } else if (w.wasShown) {
      window->restore();
    }
  }
  if (caller) addWaiter(caller, -1, INTERRUPT_NONE);
}

bool VNDisplay::changeScreenMode(bool full) {
  if (!screen_) {
    fullScreen_ = full;
    return true;
  }
  if (screen_->ops->setMode(screen_, -1, full ? kModeFullScreen : kModeWindow, kQelScreenCopied) < 0) return false;
  fullScreen_ = (screen_->mode & QEL_SCREEN_FULLSCREEN) != 0;
  if (fullScreen_) {
    hideMenu();
  } else {
    showMenu();
  }
  return fullScreen_ == full;
}

// ---- the window ------------------------------------------------------------------------------

void VNDisplay::setTitle(const char* text) {
  std::string title;
  if (engine()) engine()->getSystemString("title", &title, "");
  if (text) {
    title += " : ";
    title += text;
  }
  title_ = std::move(title);
  if (!screen_) return;
  QelScreenDecor decor = {kQelScreenNoChange, title_.c_str(), kQelScreenNoChange, kQelScreenNoChange,
                          kQelScreenNoChange, 0, 1};
  screen_->ops->setDecor(screen_, &decor);
}

void VNDisplay::showMenu() {
  if (!screen_) return;
  screen_->ops->showMenu(screen_);
  menuShown_ = true;
}

void VNDisplay::hideMenu() {
  if (!screen_) return;
  screen_->ops->hideMenu(screen_);
  menuShown_ = false;
}

void VNDisplay::redrawMenuBar() {
  if (screen_) screen_->ops->redrawMenuBar(screen_);
}

IVNMenu* VNDisplay::menu() const { return menu_; }

const std::vector<std::string>& VNDisplay::fontNames() {
  if (!fontNamesCollected_) {
    fontNamesCollected_ = true;
    collectFontNames();
  }
  return fontNames_;
}

void VNDisplay::collectFontNames() {
  if (!screen_) return;
  screen_->ops->enumFontFamilies(
      screen_, [](void* user, const char* face) { static_cast<VNDisplay*>(user)->fontNames_.emplace_back(face); },
      this);
}

void VNDisplay::loadAccelerators(const char* name) {
  if (screen_) qelAppSetAccelerators(qelScreenGetWindow(screen_), name);
}

void VNDisplay::startHttpServer() {
  if (httpServer_) return;
  httpServer_ = new HttpServer(engine(), windowSurface_);
  if (httpServer_->start() == HttpServer::Started::Failed && HttpServer::built()) {
    qelMessageBox(nullptr, "内部 HTTP サーバの起動に失敗しました", "Error", QEL_MB_OK);
  }
}

void VNDisplay::stopHttpServer() {
  if (!httpServer_) return;
  httpServer_->stop();
  delete httpServer_;
  httpServer_ = nullptr;
}

int VNDisplay::getHttpPort() const { return httpServer_ ? httpServer_->port() : 0; }

QelWindow* VNDisplay::getWindowHandle() const { return screen_ ? qelScreenGetWindow(screen_) : nullptr; }

// The Ctrl state follows the game window's own key messages and the back ends clear it when the
// window loses the focus, so it stands for "held while the game window is in front".
bool VNDisplay::isSkipKeyDown() const { return getWindowHandle() && qelAppIsModifierDown(1); }

// ---- script methods --------------------------------------------------------------------------

void VNDisplay::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case METHOD_CLEAR:
      if (args->argCount() == 0) {
        clear();
      } else {
        clearToColor(static_cast<uint32_t>(args->argInt(0, 0)));
      }
      break;
    case METHOD_EFFECT: {
      const int count = args->argCount();
      if (count == 0) break;
      std::vector<int> params;
      for (int i = 2; i < count; ++i) params.push_back(args->argInt(i, 0));
      // A line that a load's seek replays shows nothing: its transition ends at once, as with
      // noEffect, and a wait on the display does not hold the seek.
      const int type = args->isSeeking() ? 0 : args->argInt(0, 0);
      effect(type, args->argInt(1, -1), std::move(params));
      break;
    }
    case METHOD_SET_TITLE:
      if (args->argCount() > 0) setTitle(args->argString(0, ""));
      break;
    case METHOD_GET_SCREEN_MODE: args->setResultBool(fullScreen_); break;
    case METHOD_SET_SCREEN_MODE: changeScreenMode(args->argBool(0, true)); break;
    case METHOD_GET_FONT_NUMBER: args->setResultInt(static_cast<int>(fontNames().size())); break;
    case METHOD_GET_FONT_NAME: {
      const int index = args->argInt(0, 0);
      const std::vector<std::string>& names = fontNames();
      const bool inRange = index >= 0 && static_cast<size_t>(index) < names.size();
      args->setResultString(inRange ? names[static_cast<size_t>(index)].c_str() : "");
      break;
    }
    case METHOD_WAIT_UPDATE: waitUpdate(dynamic_cast<VNThread*>(args->callerThread())); break;
    case METHOD_SKIP:
      skipFrame_ = true;
      addWaiter(args->callerThread(), args->argInt(0, -1), args->argInt(1, INTERRUPT_NONE));
      break;
    case METHOD_RESET_MOUSE: resendMouse_ = true; break;
    // Whether anybody can watch and play: a game may then play itself (a title's demo run)
    // where nobody could ever answer it. Without a screen nothing is shown either.
    case METHOD_IS_HEADLESS: args->setResultBool(!screen_ || qelScreenIsHeadless()); break;
    default: VNEventSystem::invoke(args, id); break;
  }
}

void VNDisplay::mergeMethodTables(VNMethodMap& map) {
  VNEventSystem::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
