// The quit signals. A handler may run on any thread (the sound threads among them) and between
// any two instructions of the main thread, so it only stores the signal number and writes the
// eventfd; everything else happens when the main loop reads the number.
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/app/QelApp.h"

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t gQuitSignal = 0;
int gQuitFd = -1;  // never closed

void onQuitSignal(int signal) {
  if (gQuitSignal != 0) {
    // The game is already ending in order and the player insists: the default action, now. The
    // signal is blocked while its handler runs, so it arrives as this handler returns.
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  gQuitSignal = signal;
  const int saved = errno;
  const uint64_t one = 1;
  if (gQuitFd >= 0) {
    while (write(gQuitFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  errno = saved;
}

struct sigaction gPrevious[std::size(kQuitSignals)];  // what each signal did before the handlers came
bool gInstalled = false;

}  // namespace

void qelAppCatchQuitSignals() {
  qelAppQuitSignalFd();
  gQuitSignal = 0;
  qelAppDrainQuitSignalFd();
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  // Whatever the main thread was blocked in (a file read, a poll) goes on; the eventfd ends the
  // idle wait.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    struct sigaction& previous = gPrevious[i];
    if (!gInstalled) sigaction(kQuitSignals[i], nullptr, &previous);
    // A signal the program was started to ignore (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(kQuitSignals[i], &action, nullptr);
  }
  gInstalled = true;
}

void qelAppRestoreQuitSignals() {
  if (!gInstalled) return;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
  gInstalled = false;
}

int qelAppQuitSignal() { return gQuitSignal; }

// Made on first use on the main thread (the handler only writes it): by the process entry before
// the handlers come, or by a back end that watches it.
int qelAppQuitSignalFd() {
  if (gQuitFd < 0) gQuitFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return gQuitFd;
}

void qelAppDrainQuitSignalFd() {
  uint64_t count;
  if (gQuitFd >= 0) {
    while (read(gQuitFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
}
