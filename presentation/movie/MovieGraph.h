// The media graph a movie worker drives: the calls a video file's player makes, in the order a
// filter graph takes them (render, query the video size, give it a window, run, pause, seek, set
// the volume, take its events). GStreamer's playbin stands behind it when the build has it.
//
// A graph belongs to the worker thread that rendered it; only videoSize and setVolume may also be
// called from the main thread, as the player's layout and volume do.
#pragma once
#include <memory>
#include <string>

struct QelChildView;

// The graph's events, with the filter graph's codes.
enum : int {
  MOVIE_EVENT_NONE = 0,
  MOVIE_EVENT_COMPLETE = 1,    // the end of the stream
  MOVIE_EVENT_ERROR_ABORT = 3, // playback stopped on an error (logged by the graph)
};

class IMovieGraph {
 public:
  virtual ~IMovieGraph() = default;
  // Builds the graph for a native (UTF-8) file path and prepares it paused at the start; false,
  // with a log line, when the file cannot be played. The video goes to view (null: nowhere).
  virtual bool renderFile(const std::string& path, QelChildView* view) = 0;
  // The video's size in pixels; false without a video stream.
  virtual bool videoSize(int* width, int* height) = 0;
  virtual void run() = 0;
  virtual void pause() = 0;
  virtual void rewind() = 0;  // to position 0, keeping the running or paused state
  // In hundredths of a decibel: 0 full, -10000 silent.
  virtual void setVolume(int hundredthsOfDecibel) = 0;
  // The next event without waiting; MOVIE_EVENT_NONE when there is none.
  virtual int nextEvent() = 0;
};

// A new graph, or null (with a log line) when this build plays no movies.
std::unique_ptr<IMovieGraph> vnCreateMovieGraph();
