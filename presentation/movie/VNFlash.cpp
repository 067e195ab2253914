// Flash movies: the host window and its control, the Flash object's script methods and loading,
// frame stepping, FSCommand, and the thread that runs a movie like a script. Everything here runs
// on the main thread.
#include "presentation/movie/VNFlash.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/object/VNCallArgs.h"
#include "engine/script/VNLua.h"
#include "platform/log/QelLog.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/movie/WebFlashControl.h"

namespace {

VNFlashControlFactory gControlFactory = vnCreateWebFlashControl;

// The FSCommand sound plays on this sound mode.
constexpr int kFlashSoundMode = 1;
constexpr int kSoundStopFade = 1000;  // ms
// Without a display there is no drawn frame to wait for: the stepping thread paces itself.
constexpr int kFrameMs = 34;

void callMethod(VNObject* object, const char* name, std::vector<VNCallArgs::Arg> args) {
  VNCallArgs call(std::move(args));
  vnCallMethod(object, name, call);
}

}  // namespace

void vnSetFlashControlFactory(VNFlashControlFactory factory) {
  gControlFactory = factory ? factory : vnCreateWebFlashControl;
}

// ---- the host window -------------------------------------------------------------------------

CFlashWindow::CFlashWindow(VNFlash* owner, int width, int height)
    : owner_(owner), width_(width), height_(height) {
  if (VNDisplay* display = vnDisplayOf(owner->engine())) port_ = display->getHttpPort();
  // The factory says in the log why a window has no control.
  control_.reset(gControlFactory(owner->engine(), width, height));
  if (!control_) return;
  cookie_ = control_->advise(this);
  control_->putMenu(false);
}

CFlashWindow::~CFlashWindow() {
  if (control_ && cookie_ >= 0) control_->unadvise(cookie_);
  control_.reset();
}

void CFlashWindow::show() {
  shown_ = true;
  if (control_) control_->show(true);
}

void CFlashWindow::hide() {
  if (control_) control_->show(false);
  if (!shown_) return;
  shown_ = false;
  owner_->wakeWaiters();
}

void CFlashWindow::setPos(int x, int y, int width, int height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  if (control_) control_->place(x, y, width, height);
}

void CFlashWindow::fsCommand(const char* command, const char* arguments) { owner_->fsCommand(command, arguments); }

// ---- frame stepping --------------------------------------------------------------------------

bool VNFlashShowThread::setRate() {
  IFlashControl* control = flash_->window().control();
  return control && control->putFrameRate(flash_->fps()) >= 0;
}

void VNFlashShowThread::step() {
  // A player that cannot go to a frame plays at the stepping rate on its own.
  IFlashControl* control = flash_->window().control();
  if (control && !setRate()) control->gotoFrame(static_cast<int>(int64_t{flash_->fps()} * runTime() / 1000));
  if (VNDisplay* display = vnDisplayOf(engine())) {
    display->waitUpdate(this);
  } else {
    setDelay(kFrameMs);
  }
}

// ---- the Flash object ------------------------------------------------------------------------

const MethodEntry VNFlash::kMethodTable[] = {
    {"open", METHOD_OPEN},
    {"play", METHOD_PLAY},
    {"stop", METHOD_STOP},
    {"close", METHOD_CLOSE},
    {"setPos", METHOD_SET_POS},
    {"setQuality", METHOD_SET_QUALITY},
    {"setFps", METHOD_SET_FPS},
    {"isOk", METHOD_IS_OK},
    {nullptr, 0},
};

VNFlash::VNFlash(VNEngine* engine, IScriptThread*) : VNObject(engine) {
  window_ = std::make_unique<CFlashWindow>(this, engine->getScreenWidth(), engine->getScreenHeight());
  showThread_ = new VNFlashShowThread(engine, this);
}

VNFlash::~VNFlash() {
  window_.reset();
  // A running stepping thread stays in the engine's list; it must not step a Flash that is gone.
  if (!showThread_->isEnded()) showThread_->stop();
  showThread_->release();
  if (sound_) sound_->release();
}

const char* VNFlash::typeName() const { return "Flash"; }

void VNFlash::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNFlash::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  if (window_->shown()) VNObject::addWaiter(waiter, timeout, interrupt);
}

void VNFlash::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case METHOD_OPEN:
      if (args->argCount() >= 1) load(args->argString(0, ""), false);
      break;
    case METHOD_PLAY:
      if (args->argCount() >= 1) play(args->argString(0, ""));
      break;
    case METHOD_STOP: stop(); break;
    case METHOD_CLOSE: close(); break;
    case METHOD_SET_POS:
      window_->setPos(args->argInt(0, 0), args->argInt(1, 0), args->argInt(2, engine()->getScreenWidth()),
                      args->argInt(3, engine()->getScreenHeight()));
      break;
    case METHOD_SET_QUALITY: setQuality(args->argInt(0, 1)); break;
    case METHOD_SET_FPS: setFps(args->argInt(0, 30)); break;
    case METHOD_IS_OK: args->setResultBool(isOk()); break;
    default: VNObject::invoke(args, id); break;
  }
}

void VNFlash::load(const char* movie, bool rewind) {
  IFlashControl* control = window_->control();
  if (!control) return;
  window_->show();
  std::string address = movie;
  if (strncasecmp(movie, "http://", 7) != 0) {
    // The server listens on the IPv4 loopback address only; "localhost" may resolve to ::1.
    address = "http://127.0.0.1:" + std::to_string(window_->port()) + "/" + movie;
  }
  if (control->putMovie(address.c_str()) < 0) return;
  if (rewind && control->gotoFrame(0) < 0) return;
  if (control->putLoop(false) < 0) return;
  control->putQuality(quality_);
}

void VNFlash::play(const char* movie) {
  load(movie, true);
  showThread_->start();
  // Before the movie starts: a player that takes a rate plays at it from the first frame.
  showThread_->setRate();
}

void VNFlash::playStopPair() {
  IFlashControl* control = window_->control();
  if (control && control->play() > 0) control->stopPlay();
}

void VNFlash::stop() {
  KeepAlive alive(this);
  playStopPair();
  if (!showThread_->isEnded()) showThread_->stop();
  if (sound_) callMethod(sound_, "stop", {VNCallArgs::n(kSoundStopFade)});
  wakeWaiters();
}

void VNFlash::close() {
  KeepAlive alive(this);
  stop();
  playStopPair();
  window_->hide();
}

void VNFlash::fsCommand(const char* command, const char* arguments) {
  if (!command) return;
  const bool hasArguments = arguments && *arguments;
  if (std::strcmp(command, "close") == 0) {
    close();
  } else if (std::strcmp(command, "play") == 0) {
    if (hasArguments) playSound(arguments);
  } else {
    runScript(command, hasArguments ? arguments : nullptr);
  }
}

// A movie may come from anywhere and is no script of the game: its command only names one of the
// game's script files, and is never taken as script text or a global function (which could be
// a loader that runs the arguments as text).
void VNFlash::runScript(const char* name, const char* argument) {
  VNScriptHost* scripting = engine()->scripting();
  if (!scripting) return;
  if (vnIsScriptText(name)) {
    qelLogPrintf(2, "Flash: a movie asked to run script text, which only names a script: %s\n", name);
    return;
  }
  auto* script = new VNLua(scripting, nullptr);
  if (!script->loadFile(name)) {
    qelLogPrintf(2, "Flash: a movie asked to run the script \"%s\", which did not load\n", name);
    script->release();
    return;
  }
  if (argument) script->pushString(argument);
  script->start();
  script->release();
}

void VNFlash::playSound(const char* name) {
  if (!sound_) {
    VNCallArgs create({VNCallArgs::t("SoundTrack"), VNCallArgs::n(kFlashSoundMode), VNCallArgs::t("flash")});
    sound_ = vnCreateObject(engine(), "SoundTrack", &create);
    if (!sound_) {
      qelLogPrintf(2, "Flash: no sound track can be made for %s\n", name);
      return;
    }
  }
  callMethod(sound_, "play", {VNCallArgs::t(name)});
}

// ---- a movie run like a script ---------------------------------------------------------------

VNFlashThread::VNFlashThread(VNEngine* engine, const char* movie) : VNThread(engine), flash_(new VNFlash(engine)) {
  flash_->load(movie, false);
}

VNFlashThread::~VNFlashThread() { flash_->release(); }

void VNFlashThread::step() {
  if (flash_->window().shown()) {
    flash_->addWaiter(this, -1, INTERRUPT_NONE);
  } else {
    stop();
  }
}
