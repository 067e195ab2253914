#include "platform/files/QelFileReplace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"

namespace {

QelFileReplaceHook gReplaceHook = nullptr;

bool writeAll(int fd, const void* data, size_t length) {
  const auto* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The folder's entry of the renamed file reaches the disk only when the folder is synced too.
void syncFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Makes a new temporary file beside the target: name + "." + six random letters + ".tmp", created
// exclusively and never through a link, so that whatever already lies in the folder (a stale
// temporary, a link the game shipped under a likely name) is neither followed nor emptied. Its
// mode is 0644 less the umask, as a file the program makes anywhere else. -1 with errno set when
// no fresh name could be made.
int createTemporary(const std::string& native, std::string& temporary) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string suffix = ".";
    for (unsigned char r : random) suffix += kLetters[r % (sizeof kLetters - 1)];
    temporary = native + suffix + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void qelFileSetReplaceHook(QelFileReplaceHook hook) { gReplaceHook = hook; }

int qelFileReplace(const char* name, const void* data, size_t length) {
  if (!name || !*name || (!data && length)) {
    qelLogPrintf(1, "file replace: no file name or data\n");
    return -1;
  }
  std::string native;
  qelFileNativePath(name, true, native);
  std::string temporary;
  const int fd = createTemporary(native, temporary);
  if (fd < 0) {
    qelLogPrintf(1, "%s: can't create the file: %s\n", temporary.c_str(), std::strerror(errno));
    return -1;
  }
  const bool written = writeAll(fd, data, length);
  const int writeErrno = errno;
  const bool synced = written && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !synced || !closed) {
    qelLogPrintf(1, "%s: can't write the file: %s\n", temporary.c_str(),
                 std::strerror(!written ? writeErrno : errno));
    ::unlink(temporary.c_str());
    return -1;
  }
  if (gReplaceHook) gReplaceHook(temporary.c_str());
  if (::rename(temporary.c_str(), native.c_str()) != 0) {
    qelLogPrintf(1, "%s: can't replace the file: %s\n", native.c_str(), std::strerror(errno));
    ::unlink(temporary.c_str());
    return -1;
  }
  syncFolder(native);
  return 0;
}
