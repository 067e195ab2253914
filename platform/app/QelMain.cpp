// The process entry's work: guard against a second instance, then run the library around the
// application main.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/app/QelApp.h"
#include "platform/app/QelInstanceLock.h"
#include "platform/log/QelLog.h"

namespace {

// The game folder: the one named on the command line, else the executable's own folder. Relative
// paths of the engine (databases, the user folder fallback) are taken from there.
std::string gameFolder(int argc, char** argv) {
  if (argc > 1 && argv[1][0]) return argv[1];
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::string path(exe, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

int qelWinMain(const QelAppDescriptor* app, int argc, char** argv) {
  std::string folder = gameFolder(argc, argv);
  if (chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "vnengine: cannot enter the game folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  int lock = qelInstanceLockAcquire(app->instanceName);
  // A second instance ends at once, before any module starts; the first keeps its window.
  if (lock == QEL_INSTANCE_ALREADY_RUNNING) return 0;
  if (lock == QEL_INSTANCE_NO_LOCK) {
    std::fprintf(stderr, "vnengine: no instance lock at %s; running unguarded\n",
                 qelInstanceLockPath(app->instanceName).c_str());
  }
  qelAppSetDescriptor(app);
  qelAppInit(app->resources);
  int result = qelAppRun();
  qelInstanceLockRelease(lock);
  return result;
}
