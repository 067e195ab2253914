// Ctrl+C, kill and a logout end the program as the menu's exit does, without its question: the
// settings made during the run are written to user.db before the program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/common/ProgramRun.h"
#include "tests/engine/TestTempDir.h"

TEST(VNQuitSignal, EachQuitSignalEndsTheSilentHeadlessGameInOrder) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::filesystem::path dir = vnTestTempDir("vn_quit_signal_");
    vnExpectSignalEndsTheGameInOrder(dir, signal, {"QEL_SCREEN=headless", "QEL_SOUND=null"});
    std::filesystem::remove_all(dir);
  }
}
