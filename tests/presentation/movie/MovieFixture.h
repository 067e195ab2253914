// What the movie tests share: short movies made with GStreamer's own encoders (Theora video of one
// colour and a Vorbis tone in Ogg), and a wait that runs the main thread's message queue, as the
// main loop does, until a condition holds or a real-time limit passes.
#pragma once
#if ENGINE_GSTREAMER
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/app/QelApp.h"
#include "tests/common/XShell.h"

// Writes an Ogg file of `frames` video frames at 25 per second, width x height, in one of
// videotestsrc's colour patterns ("red", "green", ...), with a tone of about the same length.
// False when GStreamer or an encoder is missing.
inline bool makeMovie(const std::string& path, int frames, int width, int height, const char* pattern = "red") {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  const int audioBuffers = frames * 44100 / 25 / 1024 + 1;
  std::string description =
      "videotestsrc num-buffers=" + std::to_string(frames) + " pattern=" + pattern +
      " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
      ",framerate=25/1 ! theoraenc ! oggmux name=mux ! filesink location=\"" + path +
      "\" audiotestsrc num-buffers=" + std::to_string(audioBuffers) +
      " samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! vorbisenc ! mux.";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline) {
    g_clear_error(&error);
    return false;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* m = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
  if (m) gst_message_unref(m);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}

// Dispatches queued messages every 5 ms until done() holds; false after limitMs of real time
// (a deadline on the clock, so a slow done(), such as a screen read-back, does not stretch it).
inline bool runUntil(const std::function<bool()>& done, int limitMs) {
  return vnPollUntil(
      [] {
        qelAppPumpMessages();
        QelMsg m;
        while (qelAppPeekMessage(&m)) qelAppDispatchMessage(&m);
      },
      done, limitMs);
}
// Keeps the queue running for ms of real time.
inline void runFor(int ms) {
  runUntil([] { return false; }, ms);
}
#endif
