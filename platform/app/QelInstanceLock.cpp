#include "platform/app/QelInstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

std::string qelInstanceLockPath(const char* name, const char* program) {
  const size_t programLength = program ? std::strlen(program) : 0;
  const bool games = program && std::strncmp(name, program, programLength) == 0 && name[programLength] == '/';
  std::string file;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    const bool plain = c == '/' || c == ' ' || c == '\\' || c < 0x20;
    if (games && p >= name + programLength && c != '/' && (plain || c == '_' || c == '%')) {
      // Past the program's name, a '_' stands only for a '/': the game's own names that would
      // read alike (a blank or a separator in another place) keep lock files apart.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      file += escaped;
    } else {
      file += plain ? '_' : static_cast<char>(c);
    }
  }
  file = fitName(std::move(file));
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/" + file + ".lock";
  return "/tmp/" + file + "-" + std::to_string(getuid()) + ".lock";
}

int qelInstanceLockAcquire(const char* name, const char* program) {
  std::string path = qelInstanceLockPath(name, program);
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
