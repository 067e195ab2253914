#include "platform/app/QelInstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Room for the name in one folder entry, beside ".lock" and the user id of the /tmp form.
constexpr size_t kLockNameMax = NAME_MAX - 32;

// A name longer than a folder entry takes keeps its start, cut before a UTF-8 character, and ends
// with a hash of the whole name, so that it still names one lock of its own.
std::string fitName(std::string file) {
  if (file.size() <= kLockNameMax) return file;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : file) hash = (hash ^ c) * 1099511628211ull;
  char tail[18];
  std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
  size_t keep = kLockNameMax - (sizeof tail - 1);
  while (keep > 0 && (static_cast<unsigned char>(file[keep]) & 0xC0) == 0x80) --keep;
  file.resize(keep);
  return file + tail;
}

}  // namespace

std::string qelInstanceLockPath(const char* name) {
  std::string file;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    file += (c == '/' || c == ' ' || c == '\\' || c < 0x20) ? '_' : static_cast<char>(c);
  }
  file = fitName(std::move(file));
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
