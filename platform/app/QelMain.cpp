// The process entry's work: guard against a second instance, fix the game folder, then run the
// library around the application main.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/app/QelApp.h"
#include "platform/app/QelInstanceLock.h"
#include "platform/files/QelPath.h"
#include "platform/util/QelCp932.h"

int qelWinMain(const QelAppDescriptor* app, int argc, char** argv) {
  // The program is installed once for many games, so the game folder may be named on the command
  // line; otherwise it is the executable's own folder. It also becomes the working directory,
  // which relative paths of the engine are taken from.
  if (argc > 1 && qelPathSetModuleDir(argv[1]) != 0) {
    std::fprintf(stderr, "vnengine: no game folder at %s\n", argv[1]);
    return 1;
  }
  if (qelAppInit(app->resources) != 0) {
    std::fprintf(stderr, "vnengine: the game folder's path cannot be used (too long, or not CP932)\n");
    return 1;
  }
  // The lock belongs to the game, which is known once its folder is.
  const std::string name = app->gameInstanceName ? app->gameInstanceName() : std::string(app->instanceName);
  int lock = qelInstanceLockAcquire(name.c_str(), app->instanceName);
  // A second instance ends at once, before any module starts; the first keeps its window.
  // The status stays 0, as for any start that found nothing wrong; the line tells the player why
  // no window came.
  if (lock == QEL_INSTANCE_ALREADY_RUNNING) {
    std::fprintf(stderr, "vnengine: another instance is already running (lock %s); this one ends\n",
                 qelInstanceLockPath(name.c_str(), app->instanceName).c_str());
    return 0;
  }
  if (lock == QEL_INSTANCE_NO_LOCK) {
    std::fprintf(stderr, "vnengine: no instance lock at %s; running unguarded\n", qelInstanceLockPath(name.c_str(), app->instanceName).c_str());
  }
  // From here on Ctrl+C, kill and a logout end the game in order (the application's main loop
  // reads them), before any module starts: SDL, for one, would take them for itself.
  qelAppCatchQuitSignals();
  int result = 1;
  char dir[QEL_MODULE_DIR_SIZE];
  std::string native = qelCp932ToUtf8(qelPathGetModuleDir(dir, sizeof dir));
  if (chdir(native.c_str()) != 0) {
    std::fprintf(stderr, "vnengine: cannot enter %s: %s\n", native.c_str(), std::strerror(errno));
  } else {
    qelAppSetDescriptor(app);
    result = qelAppRun();
  }
  qelAppRestoreQuitSignals();
  qelInstanceLockRelease(lock);
  // Ended by a signal, the process tells whoever started it so (a shell stops its script on a
  // Ctrl+C): with everything written, the signal's own action ends it.
  if (const int signal = qelAppQuitSignal()) {
    std::fflush(nullptr);
    raise(signal);
  }
  return result;
}
