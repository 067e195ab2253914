// The engine's file helpers for scripts: folder listings matched against a pattern, copying a file
// out of the file layer, and time formatting.
#include <ctime>
#include <string>

#include "engine/core/VNEngine.h"
#include "platform/files/QelDir.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"

bool VNEngine::findFirst(const char* pattern, bool inUserFolder) {
  if (findListing_) findListing_->ops->close(findListing_);
  findListing_ = qelDirOpen((inUserFolder ? userPath_ : basePath_).c_str(), QEL_DIR_SKIP_DOTS);
  findPattern_ = pattern ? pattern : "";
  return findListing_ != nullptr;
}

bool VNEngine::findNext(std::string* out) {
  if (!findListing_) return false;
  while (const char* name = findListing_->ops->next(findListing_)) {
    std::string candidate = name;
    // Files are matched, and answered, without their extension.
    if (!findListing_->isDirectory) {
      if (const char* dot = qelPathFindLastDot(name)) candidate.resize(dot - name);
    }
    if (qelPathMatchWildcard(findPattern_.c_str(), candidate.c_str())) {
      *out = candidate;
      return true;
    }
  }
  findListing_->ops->close(findListing_);
  findListing_ = nullptr;
  return false;
}

void VNEngine::expand(const char* file, const char* destination) {
  if (!file || !destination) return;
  std::string bytes;
  if (!qelFileReadWhole(file, bytes)) return;
  char buffer[1024];
  const char* resolved = qelPathResolve(destination, QEL_FILE_WRITE, buffer, sizeof buffer);
  if (!resolved) {
    qelLogWrite(2, "fopenerror");
    return;
  }
  qelLogPrintf(2, "%s", resolved);
  // A native file at the resolved place, never an archive member.
  QelStream* out = qelFileSystemOpen(&qelStdioFileSystem, resolved, QEL_FILE_WRITE, nullptr);
  if (!out) {
    qelLogWrite(2, "fopenerror");
    return;
  }
  if (!bytes.empty()) out->ops->write(out, bytes.data(), bytes.size());
  out->ops->close(out);
}

std::string vnFormatTime(const char* format, int64_t time) {
  time_t t = static_cast<time_t>(time);
  struct tm local;
  if (!localtime_r(&t, &local)) return std::string();
  char text[100];
  size_t n = strftime(text, sizeof text, format ? format : "%T", &local);
  return std::string(text, n);
}
