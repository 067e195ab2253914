// The quit signals in a child process of their own: a first one is recorded and wakes the wait,
// a second ends the process by the signal's own action, and a signal the program was started to
// ignore stays ignored.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/app/QelApp.h"
#include "platform/app/QelClock.h"

namespace {

// The wait status of a child that runs body and exits with what it returns.
int inChild(int (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

bool fdReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

}  // namespace

TEST(QelQuitSignals, TheFirstSignalIsRecordedAndTheSecondEndsTheProcess) {
  const int status = inChild([] {
    qelAppCatchQuitSignals();
    if (qelAppQuitSignal() != 0 || fdReadable(qelAppQuitSignalFd())) return 10;
    raise(SIGTERM);
    if (qelAppQuitSignal() != SIGTERM) return 11;
    if (!fdReadable(qelAppQuitSignalFd())) return 12;
    // The idle wait ends at once for it, with no message queued.
    const uint32_t before = qelClockNow();
    qelAppWaitMessages(10000);
    if (qelClockNow() - before >= 5000) return 15;
    qelAppDrainQuitSignalFd();
    if (fdReadable(qelAppQuitSignalFd()) || qelAppQuitSignal() != SIGTERM) return 13;
    raise(SIGINT);  // the player insists
    return 14;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
}

TEST(QelQuitSignals, AnIgnoredSignalStaysIgnoredAndRestoreGivesBackTheOldActions) {
  const int status = inChild([] {
    signal(SIGHUP, SIG_IGN);
    qelAppCatchQuitSignals();
    raise(SIGHUP);
    if (qelAppQuitSignal() != 0) return 10;
    qelAppRestoreQuitSignals();
    raise(SIGINT);  // the default action again
    return 11;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
}
