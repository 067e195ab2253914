// The program in its real window under a virtual X display: while the game runs with its window
// in front, the X server's screen saver stays off (no session bus answers here), and kill ends
// the game in order, its settings written.
#if ENGINE_GTK && ENGINE_XSS
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/common/ProgramRun.h"
#include "tests/common/XShell.h"
#include "tests/engine/TestTempDir.h"
#include "tests/common/XScreenSaverProbe.h"  // last: Xlib's macros

TEST(GameWindowTest, TheScreenSaverStaysOffWhileTheGameRunsAndKillEndsItInOrder) {
  if (const char* why = vnWindowTestSkipReason({"xdotool"})) GTEST_SKIP() << why;
  XScreenSaverProbe saver;
  if (!saver.ok()) GTEST_SKIP() << "the X server has no screen-saver extension";
  const std::filesystem::path dir = vnTestTempDir("vn_game_window_");
  // No bus: the address is empty and the runtime folder has no bus socket.
  vnExpectSignalEndsTheGameInOrder(
      dir, SIGTERM, {"QEL_SCREEN=gtk", "QEL_SOUND=null", "DBUS_SESSION_BUS_ADDRESS="}, [&](const VnProgramRun& run) {
        // The game's window, not the log window its debug line opened.
        const std::string pid = std::to_string(run.pid());
        const std::string wid = vnShell("for w in $(xdotool search --onlyvisible --pid " + pid + "); do "
                                        "[ \"$(xdotool getwindowname $w)\" = 'Log Window' ] || echo $w; done | head -1");
        ASSERT_FALSE(wid.empty()) << run.err();
        vnShell("xdotool windowfocus --sync " + wid);
        saver.reset();
        bool cameOn = false;
        vnPollUntil([] {}, [&] { return (cameOn = saver.on()); }, 3000);
        EXPECT_FALSE(cameOn) << "the screen saver came on over the game\n" << run.err();
      });
  std::filesystem::remove_all(dir);
}
#endif
