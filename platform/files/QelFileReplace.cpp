#include "platform/files/QelFileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"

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
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kRandomLetters = 6;
const char kTemporaryEnd[] = ".tmp";

int createTemporary(const std::string& native, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kRandomLetters];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string suffix = ".";
    for (unsigned char r : random) suffix += kLetters[r % (sizeof kLetters - 1)];
    temporary = native + suffix + kTemporaryEnd;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Whether entry is a temporary file name of target: target + "." + six of the letters + ".tmp".
bool isTemporaryOf(const char* entry, const std::string& target) {
  const size_t length = std::strlen(entry);
  const size_t tail = sizeof kTemporaryEnd - 1;
  if (length != target.size() + 1 + kRandomLetters + tail) return false;
  if (target.compare(0, target.size(), entry, target.size()) != 0 || entry[target.size()] != '.') return false;
  for (size_t i = target.size() + 1; i < target.size() + 1 + kRandomLetters; ++i) {
    if (!std::strchr(kLetters, entry[i])) return false;
  }
  return std::strcmp(entry + length - tail, kTemporaryEnd) == 0;
}

// Removes what a replace of native killed half way left behind: its temporary files older than
// kStaleSeconds, which no live replace can still be writing. Only regular files go, looked at
// without following a link; removing takes away the name only, so a link that took the name's
// place since never leads to its target.
constexpr time_t kStaleSeconds = 60;

void removeStaleTemporaries(const std::string& native) {
  const size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  const std::string target = slash == std::string::npos ? native : native.substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int fd = ::dirfd(dir);
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryOf(entry->d_name, target)) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime > now - kStaleSeconds) continue;  // a replace may be writing it now
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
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
    const int createErrno = errno;
    qelLogPrintf(1, "%s: can't create the file: %s\n", qelUtf8ToCp932(temporary).c_str(), std::strerror(createErrno));
    return -1;
  }
  const bool written = writeAll(fd, data, length);
  const int writeErrno = errno;
  const bool synced = written && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !synced || !closed) {
    const int failure = !written ? writeErrno : errno;
    qelLogPrintf(1, "%s: can't write the file: %s\n", qelUtf8ToCp932(temporary).c_str(), std::strerror(failure));
    ::unlink(temporary.c_str());
    return -1;
  }
  if (gReplaceHook) gReplaceHook(temporary.c_str());
  if (::rename(temporary.c_str(), native.c_str()) != 0) {
    const int renameErrno = errno;
    qelLogPrintf(1, "%s: can't replace the file: %s\n", qelUtf8ToCp932(native).c_str(), std::strerror(renameErrno));
    ::unlink(temporary.c_str());
    return -1;
  }
  syncFolder(native);
  removeStaleTemporaries(native);
  return 0;
}
