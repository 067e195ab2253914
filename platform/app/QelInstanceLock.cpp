#include "platform/app/QelInstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

std::string qelInstanceLockPath(const char* name) {
  std::string file;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    file += (c == '/' || c == ' ' || c == '\\' || c < 0x20) ? '_' : static_cast<char>(c);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/" + file + ".lock";
  return "/tmp/" + file + "-" + std::to_string(getuid()) + ".lock";
}

int qelInstanceLockAcquire(const char* name) {
  std::string path = qelInstanceLockPath(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return QEL_INSTANCE_NO_LOCK;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? QEL_INSTANCE_ALREADY_RUNNING : QEL_INSTANCE_NO_LOCK;
  }
  return fd;
}

void qelInstanceLockRelease(int handle) {
  if (handle >= 0) close(handle);
}
