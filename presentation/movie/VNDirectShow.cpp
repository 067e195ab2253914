/*
 * Exposes a video file to scripts as a "DirectShow" object over a MoviePlayer, keeping a state
 * that gates play, pause and stop. The player's end callback runs on its worker thread, so it only
 * posts a private message to a hidden notify window; notifyProc then handles it on the main thread
 * through ended(), which wakes the script waiters. Waiters register only while the movie is
 * playing.
 */
#include "presentation/movie/VNDirectShow.h"

#include <string>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "engine/core/VNGameFiles.h"
#include "platform/app/QelApp.h"
#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"
#include "presentation/display/VNDisplay.h"

namespace {
constexpr uint32_t kEndMessage = 0x8002;  // a private message: the movie played out
}  // namespace

const MethodEntry VNDirectShow::kMethodTable[] = {
    {"open", METHOD_OPEN},
    {"close", METHOD_CLOSE},
    {"setPos", METHOD_SET_POS},
    {"play", METHOD_PLAY},
    {"pause", METHOD_PAUSE},
    {"stop", METHOD_STOP},
    {"setVolume", METHOD_SET_VOLUME},
    {"setStretchMode", METHOD_SET_STRETCH_MODE},
    {nullptr, 0},
};

VNDirectShow::VNDirectShow(VNEngine* engine, IScriptThread*) : VNObject(engine) {
  // The window's user data is this object; notifyProc casts it back.
  notify_ = qelWindowCreate(nullptr, notifyProc, this);
}

VNDirectShow::~VNDirectShow() {
  close();
  // close() has joined the worker, so nothing more can be posted; discarding first keeps a queued
  // end from reaching a destroyed object.
  qelAppDiscardMessages(notify_);
  qelWindowDestroy(notify_);
}

const char* VNDirectShow::typeName() const { return "DirectShow"; }

void VNDirectShow::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNDirectShow::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  // A waiter is registered only during playback.
  if (state_ == STATE_PLAYING) VNObject::addWaiter(waiter, timeout, interrupt);
}

void VNDirectShow::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case METHOD_OPEN:
      if (args->argCount() >= 1) open(args->argString(0, ""));
      break;
    case METHOD_CLOSE: close(); break;
    case METHOD_SET_POS:
      if (args->argCount() < 4) {
        // With fewer than four arguments the target becomes the whole screen.
        setPos(0, 0, engine()->getScreenWidth(), engine()->getScreenHeight());
      } else {
        setPos(args->argInt(0, 0), args->argInt(1, 0), args->argInt(2, 0), args->argInt(3, 0));
      }
      break;
    case METHOD_PLAY: play(args->argBool(0, false)); break;
    case METHOD_PAUSE: pause(); break;
    case METHOD_STOP: stop(); break;
    case METHOD_SET_VOLUME: player_.setVolume(args->argInt(0, 100)); break;
    case METHOD_SET_STRETCH_MODE: player_.setStretchMode(args->argInt(0, 0)); break;
    default: VNObject::invoke(args, id); break;
  }
}

void VNDirectShow::open(const char* file) {
  close();
  // The file is handed to the media library directly, from the base folder, not through the
  // file layer: archives cannot hold movies.
  // Only the game's own movies play: a refused name fails as a missing file does.
  if (!vnGameDataFile(engine(), file, engine()->basePath() + file, "movie")) {
    state_ = STATE_FAILED;
    return;
  }
  std::string path;
  qelFileNativePath((engine()->basePath() + file).c_str(), false, path);
  VNDisplay* display = vnDisplayOf(engine());
  QelScreen* owner = display ? display->screen() : nullptr;
  // The owner may be null when there is no display; the video is then decoded with no window.
  if (player_.open(owner, engine()->getScreenWidth(), engine()->getScreenHeight(), path, onEnd, this)) {
    state_ = STATE_READY;
    player_.showVideo(true);
  } else {
    state_ = STATE_FAILED;
    qelLogPrintf(2, "DirectShow: movie %s cannot be played\n", file);
  }
}

void VNDirectShow::close() {
  player_.close();
  // The worker reports an end as it quits; a closed movie has no end to report, but whoever
  // waited on it must not wait any longer.
  qelAppDiscardMessages(notify_);
  state_ = STATE_CLOSED;
  // Held across wakeWaiters so the object outlives what the woken waiters run.
  KeepAlive alive(this);
  wakeWaiters();
}

void VNDirectShow::setPos(int x, int y, int width, int height) { player_.setTarget(x, y, width, height); }

void VNDirectShow::play(bool loop) {
  if (state_ != STATE_READY && state_ != STATE_PAUSED) return;
  player_.play(loop);
  // The state changes when the command is posted, before the worker has acted on it.
  state_ = STATE_PLAYING;
}

void VNDirectShow::pause() {
  if (state_ != STATE_PLAYING) return;
  player_.pause();
  state_ = STATE_PAUSED;
}

void VNDirectShow::stop() {
  if (state_ != STATE_PLAYING && state_ != STATE_PAUSED) return;
  player_.stop();
  state_ = STATE_READY;
}

void VNDirectShow::onEnd(void* user) {
  auto* self = static_cast<VNDirectShow*>(user);
  // Runs on the worker thread, so it touches nothing but the message queue.
  qelAppPostMessage(self->notify_, kEndMessage, 0, 0);
}

intptr_t VNDirectShow::notifyProc(QelWindow* window, uint32_t message, uintptr_t, intptr_t) {
  if (message == kEndMessage) static_cast<VNDirectShow*>(window->userData)->ended();
  return 0;
}

void VNDirectShow::ended() {
  // An end that arrives after stop or close finds READY or CLOSED and is ignored.
  if (state_ != STATE_PLAYING && state_ != STATE_PAUSED) return;
  state_ = STATE_READY;
  KeepAlive alive(this);
  wakeWaiters();
}
