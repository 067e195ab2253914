// The movie player: opening (the worker renders the file while the main thread waits for its
// start signal), the worker's loop (commands as they come, the graph's events every 15 ms),
// closing (quit, then join), and the layout and volume rules.
#include "presentation/movie/MoviePlayer.h"

#include <algorithm>
#include <cstdint>

#include "platform/app/QelApp.h"
#include "platform/screen/QelChildView.h"
#include "platform/screen/QelScreen.h"

namespace {
constexpr auto kWorkerPoll = std::chrono::milliseconds(15);  // how often the worker takes the graph's events
constexpr auto kOpenPump = std::chrono::milliseconds(10);    // the main thread's wait slice while opening
}  // namespace

MovieRect movieLayout(int mode, int vw, int vh, int left, int top, int tw, int th) {
  // 64-bit products: a large target times a large video must not wrap.
  int64_t w = vw, h = vh;
  if (mode == STRETCH_FILL) {
    w = tw;
    h = th;
  } else if (mode == STRETCH_KEEP_ASPECT) {
    if (int64_t{tw} * vh / vw > th) {
      w = int64_t{th} * vw / vh;
      h = th;
    } else {
      w = tw;
      h = int64_t{tw} * vh / vw;
    }
  }
  // A video window of exactly the video's size is made one pixel taller.
  if (w == vw && h == vh) ++h;
  return MovieRect{static_cast<int>(left + (tw - w) / 2), static_cast<int>(top + (th - h) / 2), static_cast<int>(w),
                   static_cast<int>(h)};
}

int movieVolumeToGraph(int volume) {
  int v = std::clamp(volume, 0, 100);
  if (v == 0) return -10000;
  return (100 - v) * (100 - v) * -2500 / 10000;
}

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer() { close(); }

bool MoviePlayer::open(QelScreen* owner, int screenWidth, int screenHeight, const std::string& path,
                       EndCallback onEnd, void* user) {
  close();
  owner_ = owner;
  screenWidth_ = screenWidth;
  screenHeight_ = screenHeight;
  path_ = path;
  onEnd_ = onEnd;
  endUser_ = user;
  if (owner_) view_ = qelChildViewCreate(owner_);
  {
    std::lock_guard<std::mutex> g(queueLock_);
    commands_.clear();
    started_ = failed_ = false;
    quit_ = false;
  }
  try {
    worker_ = std::thread(&MoviePlayer::workerMain, this);
  } catch (const std::system_error&) {
    qelChildViewDestroy(view_);
    view_ = nullptr;
    return false;
  }
  // The window stays responsive while the worker renders; what it gathers is dispatched later by
  // the main loop, so no input runs inside a script's call.
  std::unique_lock<std::mutex> lock(queueLock_);
  while (!started_) {
    lock.unlock();
    qelAppPumpMessages();
    lock.lock();
    startSignal_.wait_for(lock, kOpenPump, [this] { return started_; });
  }
  bool ok = !failed_;
  lock.unlock();
  if (!ok) close();
  return ok;
}

void MoviePlayer::close() {
  if (worker_.joinable()) {
    post(COMMAND_QUIT);
    worker_.join();
  }
  qelChildViewDestroy(view_);
  view_ = nullptr;
  owner_ = nullptr;
}

void MoviePlayer::play(bool loop) {
  {
    std::lock_guard<std::mutex> g(queueLock_);
    loop_ = loop;
  }
  post(COMMAND_PLAY);
}

bool MoviePlayer::looping() const {
  std::lock_guard<std::mutex> g(queueLock_);
  return loop_;
}

void MoviePlayer::post(unsigned command) {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(queueLock_);
    commands_.push_back(command);
  }
  queueSignal_.notify_one();
}

void MoviePlayer::showVideo(bool shown) { qelChildViewShow(view_, shown); }

void MoviePlayer::setTarget(int x, int y, int width, int height) {
  targetX_ = x;
  targetY_ = y;
  targetW_ = width;
  targetH_ = height;
  layout();
}

void MoviePlayer::setStretchMode(int mode) {
  stretchMode_ = mode;
  layout();
}

void MoviePlayer::setVolume(int volume) {
  volume_ = std::clamp(volume, 0, 100);
  std::lock_guard<std::mutex> g(graphLock_);
  if (graph_) graph_->setVolume(movieVolumeToGraph(volume_));
}

void MoviePlayer::layout() {
  int vw = 0, vh = 0;
  {
    std::lock_guard<std::mutex> g(graphLock_);
    if (!graph_ || !graph_->videoSize(&vw, &vh)) return;
  }
  if (vw < 1 || vh < 1) return;
  int left = 0, top = 0, tw = 0, th = 0;
  if (targetW_ >= 1 && targetH_ >= 1) {
    left = targetX_;
    top = targetY_;
    tw = targetW_;
    th = targetH_;
  } else if (owner_ && owner_->width > 0 && owner_->height > 0) {
    tw = owner_->width;
    th = owner_->height;
  } else {
    tw = screenWidth_;
    th = screenHeight_;
  }
  MovieRect r = movieLayout(stretchMode_, vw, vh, left, top, tw, th);
  qelChildViewSetRect(view_, r.x, r.y, r.width, r.height);
}

// ---- the worker ------------------------------------------------------------------------------

bool MoviePlayer::buildGraph() {
  std::unique_ptr<IMovieGraph> graph = vnCreateMovieGraph();
  if (!graph || !graph->renderFile(path_, view_)) return false;
  {
    std::lock_guard<std::mutex> g(graphLock_);
    graph_ = std::move(graph);
  }
  layout();
  qelChildViewShow(view_, false);
  setVolume(100);
  return true;
}

void MoviePlayer::workerMain() {
  bool built = buildGraph();
  {
    std::lock_guard<std::mutex> g(queueLock_);
    started_ = true;
    failed_ = !built;
  }
  startSignal_.notify_all();
  if (!built) return;

  while (!quit_) {
    std::deque<unsigned> taken;
    {
      std::unique_lock<std::mutex> lock(queueLock_);
      queueSignal_.wait_for(lock, kWorkerPoll, [this] { return !commands_.empty(); });
      taken.swap(commands_);
    }
    if (taken.empty()) {
      takeEvents();
      continue;
    }
    for (unsigned command : taken) {
      if (command == COMMAND_QUIT) quit_ = true;
      if (!quit_) handleCommand(command);
    }
  }

  graph_->pause();
  callEnd();
  std::lock_guard<std::mutex> g(graphLock_);
  graph_.reset();
}

void MoviePlayer::handleCommand(unsigned command) {
  switch (command) {
    case COMMAND_PLAY:
      qelChildViewShow(view_, true);
      graph_->run();
      break;
    case COMMAND_PAUSE: graph_->pause(); break;
    case COMMAND_STOP:
      graph_->pause();
      graph_->rewind();
      break;
    default: break;
  }
}

void MoviePlayer::takeEvents() {
  for (int event; (event = graph_->nextEvent()) != MOVIE_EVENT_NONE;) {
    // An error stops the movie for good: it ends like a movie that played out, so that nothing
    // waits for an end that never comes.
    if (event == MOVIE_EVENT_COMPLETE && looping()) {
      graph_->rewind();
    } else if (event == MOVIE_EVENT_COMPLETE || event == MOVIE_EVENT_ERROR_ABORT) {
      graph_->pause();
      graph_->rewind();
      callEnd();
    }
  }
}

void MoviePlayer::callEnd() {
  if (onEnd_) onEnd_(endUser_);
}
