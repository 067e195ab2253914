// The movie graph on GStreamer: one playbin per movie. Decoded video reaches the child view
// through an appsink that asks for 32-bit 0x00RRGGBB words (BGRx in memory), so the window's back
// end paints it like any other picture; the appsink's callbacks run on GStreamer's streaming
// thread, which the view allows. Audio goes to the system's sound output, or to a clocked fakesink
// when the engine itself runs on the null sound device (tests, machines without sound), so a movie
// still takes its real time and ends.
//
// Events come from the pipeline's bus, polled by the worker: the end of the stream, and errors,
// which are logged.
//
// This file is the movie module of its own (vnengine-movie.so), opened the first time a game plays
// a movie; the platform functions it calls are the executable's.
#include "presentation/movie/MovieGraph.h"

#include "platform/log/QelLog.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cmath>
#include <mutex>

#include "platform/headless/QelNullSound.h"
#include "platform/screen/QelChildView.h"
#include "platform/sound/QelMixer.h"

namespace {

// How long the graph may take to open a file and show its first picture.
constexpr GstClockTime kPrerollLimit = 10 * GST_SECOND;

bool gstreamerReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (!ready) {
      qelLogPrintf(2, "movie: GStreamer does not start: %s\n", error ? error->message : "unknown error");
      g_clear_error(&error);
    }
  });
  return ready;
}

void logBusError(GstMessage* message, const char* path) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  qelLogPrintf(2, "movie %s: %s\n", path, error ? error->message : "playback error");
  g_clear_error(&error);
  g_free(debug);
}

class GstMovieGraph final : public IMovieGraph {
 public:
  ~GstMovieGraph() override {
    if (playbin_) {
      // Stopping joins the streaming threads, so no picture reaches the view afterwards.
      gst_element_set_state(playbin_, GST_STATE_NULL);
      gst_object_unref(playbin_);
    }
    if (bus_) gst_object_unref(bus_);
  }

  bool renderFile(const std::string& path, QelChildView* view) override {
    path_ = path;
    if (!gstreamerReady()) return false;
    playbin_ = gst_element_factory_make("playbin", nullptr);
    if (!playbin_) {
      qelLogPrintf(2, "movie: the GStreamer playbin element is missing\n");
      return false;
    }
    gst_object_ref_sink(playbin_);
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (!uri) {
      qelLogPrintf(2, "movie %s: %s\n", path.c_str(), error ? error->message : "not a file name");
      g_clear_error(&error);
      return false;
    }
    g_object_set(playbin_, "uri", uri, nullptr);
    g_free(uri);
    // No subtitles or visualisation: the window shows the video stream alone.
    g_object_set(playbin_, "flags", 0x1 | 0x2 | 0x10, nullptr);  // video, audio, software volume
    g_object_set(playbin_, "video-sink", makeVideoSink(view), nullptr);
    g_object_set(playbin_, "audio-sink", makeAudioSink(), nullptr);
    bus_ = gst_element_get_bus(playbin_);
    return preroll();
  }

  bool videoSize(int* width, int* height) override {
    *width = *height = 0;
    if (!playbin_) return false;
    GstPad* pad = nullptr;
    g_signal_emit_by_name(playbin_, "get-video-pad", 0, &pad);
    if (!pad) return false;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    if (!caps) return false;
    GstVideoInfo info;
    bool ok = gst_video_info_from_caps(&info, caps);
    gst_caps_unref(caps);
    if (!ok) return false;
    *width = GST_VIDEO_INFO_WIDTH(&info);
    *height = GST_VIDEO_INFO_HEIGHT(&info);
    return true;
  }

  void run() override {
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_PLAYING);
  }
  void pause() override {
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_PAUSED);
  }
  void rewind() override {
    if (!playbin_) return;
    gst_element_seek_simple(playbin_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
  }

  void setVolume(int hundredths) override {
    if (!playbin_) return;
    // -10000 is silence; above it the level is 10^(dB / 20), the decibels being hundredths / 100.
    double linear = hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0);
    g_object_set(playbin_, "volume", linear, nullptr);
  }

  int nextEvent() override {
    if (!bus_) return MOVIE_EVENT_NONE;
    GstMessage* message = gst_bus_pop_filtered(bus_, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!message) return MOVIE_EVENT_NONE;
    int code = MOVIE_EVENT_COMPLETE;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      logBusError(message, path_.c_str());
      code = MOVIE_EVENT_ERROR_ABORT;
    }
    gst_message_unref(message);
    return code;
  }

 private:
  static GstFlowReturn onSample(GstAppSink* sink, gpointer user) {
    showSample(gst_app_sink_pull_sample(sink), static_cast<QelChildView*>(user));
    return GST_FLOW_OK;
  }
  static GstFlowReturn onPreroll(GstAppSink* sink, gpointer user) {
    showSample(gst_app_sink_pull_preroll(sink), static_cast<QelChildView*>(user));
    return GST_FLOW_OK;
  }
  static void showSample(GstSample* sample, QelChildView* view) {
    if (!sample) return;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame frame;
    if (caps && buffer && gst_video_info_from_caps(&info, caps) &&
        gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
      qelChildViewSetPicture(view, GST_VIDEO_FRAME_PLANE_DATA(&frame, 0), GST_VIDEO_FRAME_WIDTH(&frame),
                             GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
      gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
  }

  // Without a window the video is decoded in time and dropped.
  GstElement* makeVideoSink(QelChildView* view) {
    if (!view) return gst_element_factory_make("fakesink", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!sink) return gst_element_factory_make("fakesink", nullptr);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
    gst_caps_unref(caps);
    // Only the newest picture matters; a late one is dropped instead of queued.
    gst_app_sink_set_max_buffers(GST_APP_SINK(sink), 1);
    gst_app_sink_set_drop(GST_APP_SINK(sink), TRUE);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = onPreroll;
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, view, nullptr);
    return sink;
  }

  static GstElement* makeAudioSink() {
    bool silent = gsQelsndeenEnv == &qelNullSoundEnv || gsQelsndeenEnv == &qelTimedNullSoundEnv;
    GstElement* sink = silent ? nullptr : gst_element_factory_make("autoaudiosink", nullptr);
    if (!sink) {
      sink = gst_element_factory_make("fakesink", nullptr);
      if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    }
    return sink;
  }

  // Paused at the start with the first picture decoded, or false with the reason logged.
  bool preroll() {
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return failed();
    GstState state = GST_STATE_NULL;
    GstStateChangeReturn r = gst_element_get_state(playbin_, &state, nullptr, kPrerollLimit);
    if (r == GST_STATE_CHANGE_FAILURE) return failed();
    if (r == GST_STATE_CHANGE_ASYNC) {
      qelLogPrintf(2, "movie %s: the file did not open in time\n", path_.c_str());
      return false;
    }
    return true;
  }

  bool failed() {
    GstMessage* message = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR);
    if (message) {
      logBusError(message, path_.c_str());
      gst_message_unref(message);
    } else {
      qelLogPrintf(2, "movie %s: the file cannot be played\n", path_.c_str());
    }
    return false;
  }

  std::string path_;               // native path, for log lines
  GstElement* playbin_ = nullptr;  // one reference
  GstBus* bus_ = nullptr;          // one reference
};

}  // namespace

// The module's entry: a new graph, owned by the caller (deleted through its virtual destructor).
extern "C" IMovieGraph* vnMovieModuleCreateGraph() { return new GstMovieGraph(); }
