// The program on SDL audio (its dummy driver: no sound card is needed) still ends in order on
// Ctrl+C, kill and a logout: SDL's events, which its audio brings up, must not take the signals.
#if ENGINE_SDL_AUDIO
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/common/ProgramRun.h"
#include "tests/engine/TestTempDir.h"

TEST(SdlQuitSignal, EachQuitSignalEndsTheGameInOrderOnSdlAudio) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::filesystem::path dir = vnTestTempDir("qel_sdl_quit_");
    vnExpectSignalEndsTheGameInOrder(dir, signal, {"QEL_SCREEN=headless", "QEL_SOUND=sdl", "SDL_AUDIODRIVER=dummy"},
                                     [](const VnProgramRun& run) {
                                       EXPECT_TRUE(vnProgramMaps(run, "libSDL2")) << "not on SDL:\n" << run.err();
                                     });
    std::filesystem::remove_all(dir);
  }
}
#endif
