// Small helpers for the tests that drive a real window under a virtual X display: running a
// command line (xdotool, ImageMagick) and reading a pixel of the root window back.
#pragma once

#include <unistd.h>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <initializer_list>
#include <vector>

#if ENGINE_GTK
#include "platform/gtk/QelGtkScreen.h"
#endif

// Whether the test runs for a real display: one is named and the headless screen is not asked for.
inline bool vnDisplayWanted() {
  const char* screenName = std::getenv("QEL_SCREEN");
  return std::getenv("DISPLAY") && !(screenName && std::strcmp(screenName, "headless") == 0);
}

// Runs a shell command and returns what it printed, without the trailing line ends. The command
// runs under timeout (30 s, then killed): a tool that waits for a window that never comes
// (xdotool search --sync) or reads a display that hangs (import) ends the call, not the test run.
inline std::string vnShell(const std::string& command) {
  std::string quoted = "'";
  for (char c : command) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  std::string out;
  FILE* p = popen(("timeout -k 5 30 sh -c " + quoted).c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Runs step() and asks done() every 5 ms until it holds; false once limitMs of real time have
// passed. The deadline is on the clock, so a slow done() (a screenshot) cannot stretch the wait.
// (Read from CLOCK_MONOTONIC, not <chrono>, which the sources' CP932 character set cannot compile.)
inline bool vnPollUntil(const std::function<void()>& step, const std::function<bool()>& done, int limitMs) {
  auto nowMs = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  const int64_t deadline = nowMs() + limitMs;
  for (;;) {
    step();
    if (done()) return true;
    if (nowMs() >= deadline) return false;
    usleep(5000);
  }
}

// The colour (0xRRGGBB) of a pixel of the root window, whatever the screen's size, read back with
// ImageMagick; 0xFFFFFFFF when it cannot be read (off the screen, say). `tag` names the scratch
// file in the build folder.
inline uint32_t vnRootPixel(int x, int y, const char* tag) {
  if (x < 0 || y < 0) return 0xFFFFFFFFu;
  std::string path = std::string(VN_BINARY_DIR) + "/" + tag + "-" + std::to_string(getpid()) + ".rgb";
  vnShell("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:" + path);
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  if (data.size() != 3) return 0xFFFFFFFFu;
  return (uint32_t(data[0]) << 16) | (uint32_t(data[1]) << 8) | data[2];
}

// The root window's size in pixels (the screen the test runs on); false when it cannot be read.
inline bool vnRootSize(int* width, int* height) {
  return std::sscanf(vnShell("xdotool getdisplaygeometry").c_str(), "%d %d", width, height) == 2;
}

// Why a test of the real window cannot run here (no display, a headless run, GTK unable to open
// the display, one of the command-line tools missing); null when it can.
inline const char* vnWindowTestSkipReason(std::initializer_list<const char*> tools) {
#if ENGINE_GTK
  if (!vnDisplayWanted()) return "needs a display (run under xvfb-run)";
  if (!qelGtkScreenAvailable()) return "GTK cannot open the display";
  for (const char* tool : tools) {
    if (vnShell(std::string("command -v ") + tool).empty()) return "a tool is missing (xdotool, ImageMagick)";
  }
  return nullptr;
#else
  (void)tools;
  return "built without GTK";
#endif
}

// The shown window titled `title` (UTF-8), waiting for it up to limitMs; empty when none shows.
// xdotool's own name search does not match Japanese titles, so the names are compared here.
inline std::string vnFindWindowNamed(const std::string& title, int limitMs = 10000) {
  for (int waited = 0; waited <= limitMs; waited += 200) {
    const std::string ids = vnShell("timeout 10 xdotool search --onlyvisible --name ''") + "\n";
    for (size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string wid = ids.substr(at, end - at);
      if (!wid.empty() && vnShell("timeout 10 xdotool getwindowname " + wid) == title) return wid;
    }
    usleep(200000);
  }
  return "";
}
