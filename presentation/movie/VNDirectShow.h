// VNDirectShow: script type "DirectShow", a video file played in a window over the game window by
// a MoviePlayer. Its state follows the script's calls and the movie's end; "wait" waits only while
// the movie plays, and ends when it plays out (unless looping), stops being open, or the object goes.
#pragma once
#include "engine/object/VNObject.h"
#include "presentation/movie/MoviePlayer.h"

struct QelWindow;

class VNDirectShow : public VNObject {
 public:
  enum State { STATE_CLOSED = 0, STATE_READY = 1, STATE_PLAYING = 2, STATE_PAUSED = 3, STATE_FAILED = 4 };
  enum {
    METHOD_OPEN = 1,
    METHOD_CLOSE = 2,
    METHOD_SET_POS = 3,
    METHOD_PLAY = 4,
    METHOD_PAUSE = 5,
    METHOD_STOP = 6,
    METHOD_SET_VOLUME = 7,
    METHOD_SET_STRETCH_MODE = 8,
  };

  VNDirectShow(VNEngine* engine, IScriptThread* args);
  ~VNDirectShow() override;  // closes the player first

  const char* typeName() const override;  // "DirectShow"
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  // The script methods, by name.
  void open(const char* file);  // base folder + file
  void close();
  void setPos(int x, int y, int width, int height);
  void play(bool loop);
  void pause();
  void stop();

  State state() const { return state_; }
  MoviePlayer& player() { return player_; }

 private:
  static void onEnd(void* user);  // the worker's end callback
  static intptr_t notifyProc(QelWindow* window, uint32_t message, uintptr_t, intptr_t);
  void ended();

  static const MethodEntry kMethodTable[];

  State state_ = STATE_CLOSED;
  MoviePlayer player_;
  QelWindow* notify_ = nullptr;  // owned; the worker's end reaches the main thread through it
};
