// presentation/movie: video files (VNDirectShow, script type "DirectShow", over MoviePlayer and its
// media graph) and Flash movies (VNFlash, script type "Flash", over a Flash control).
//
// MoviePlayer plays one video file on a worker thread of its own, which owns the media graph. The
// main thread reaches the worker only by posted commands (play, pause, stop, quit); layout and
// volume call the graph directly. The worker notices the end of the movie and calls the end
// callback on its own thread; the owner hands that to the main thread.
//
// The video shows in a child view of the game window, placed by the layout rule: the target is the
// stored rectangle, or the owner's client area, and the stretch mode sizes the video in it.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "presentation/movie/MovieGraph.h"

struct QelChildView;
struct QelScreen;

struct MovieRect {
  int x, y, width, height;
  bool operator==(const MovieRect&) const = default;
};

enum { STRETCH_NATURAL = 0, STRETCH_FILL = 1, STRETCH_KEEP_ASPECT = 2 };

// Where a vw x vh video goes in the target (left, top, tw, th) for a stretch mode: sized by the
// mode, one pixel taller when that is exactly the video's own size, centred. An unknown mode sizes
// like the natural one.
MovieRect movieLayout(int mode, int vw, int vh, int left, int top, int tw, int th);
// The graph's volume for a player volume: clamped to 0..100, then -10000 for 0, else
// (100 - v)^2 * -2500 / 10000 hundredths of a decibel.
int movieVolumeToGraph(int volume);

class MoviePlayer {
 public:
  using EndCallback = void (*)(void* user);

  // The worker's commands, with the thread message numbers the player was written against.
  enum : unsigned { COMMAND_PLAY = 0x464, COMMAND_PAUSE = 0x465, COMMAND_STOP = 0x466, COMMAND_QUIT = 0x12 };

  MoviePlayer();
  ~MoviePlayer();  // closes
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Opens the file (a native path) in the owner screen's window (null: no window; the video is
  // decoded and dropped) and waits until the worker has rendered it; false when it cannot be
  // played. screenWidth x screenHeight is the target when there is neither a stored rectangle nor a
  // window. The end callback runs on the worker thread.
  bool open(QelScreen* owner, int screenWidth, int screenHeight, const std::string& path, EndCallback onEnd,
            void* user);
  // Ends the worker and releases the graph; nothing when nothing is open.
  void close();
  bool isOpen() const { return worker_.joinable(); }

  // Commands to the worker.
  void play(bool loop);
  void pause() { post(COMMAND_PAUSE); }
  void stop() { post(COMMAND_STOP); }

  void showVideo(bool shown);
  void setTarget(int x, int y, int width, int height);
  void setStretchMode(int mode);
  void setVolume(int volume);

  int volume() const { return volume_; }
  int graphVolume() const { return movieVolumeToGraph(volume_); }
  int stretchMode() const { return stretchMode_; }
  bool looping() const;
  QelChildView* videoWindow() const { return view_; }

 private:
  void post(unsigned command);
  void workerMain();
  bool buildGraph();
  void handleCommand(unsigned command);
  void takeEvents();
  void layout();
  void callEnd();

  QelScreen* owner_ = nullptr;         // the game window's screen; not owned
  int screenWidth_ = 0, screenHeight_ = 0;
  QelChildView* view_ = nullptr;       // the video window; owned; null without an owner
  std::unique_ptr<IMovieGraph> graph_; // the worker's; null when none is built
  mutable std::mutex graphLock_;       // guards graph_ against the main thread's layout and volume
  std::string path_;
  EndCallback onEnd_ = nullptr;
  void* endUser_ = nullptr;
  int volume_ = 100;                   // 0..100
  int stretchMode_ = STRETCH_FILL;
  int targetX_ = 0, targetY_ = 0, targetW_ = 0, targetH_ = 0;  // 0 size: the owner's client area

  // The worker and its command queue.
  std::thread worker_;
  mutable std::mutex queueLock_;
  std::condition_variable queueSignal_;
  std::deque<unsigned> commands_;
  bool loop_ = false;                  // set with play; read by the worker at the end; queueLock_
  bool quit_ = false;                  // worker only
  // The start handshake: the worker sets started_ (and failed_) once the graph is built or not.
  std::condition_variable startSignal_;
  bool started_ = false, failed_ = false;  // queueLock_
};
