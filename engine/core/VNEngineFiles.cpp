// The engine's file helpers for scripts: folder listings matched against a pattern, copying a file
// out of the file layer, and time formatting.
#include <ctime>
#include <string>

#include "engine/core/VNEngine.h"
#include "engine/core/VNGameFiles.h"
#include "platform/files/QelDir.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelFileReplace.h"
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
  // The bytes come from inside the game or its user folder and go back into one of them: a
  // game's script copies neither the player's files in nor its own files out.
  std::string bytes;
  bool read = false;
  if (!vnGameRead(this, file, "expand", [&] { read = qelFileReadWhole(file, bytes); }) || !read) return;
  std::string resolved;
  if (!vnGameWritePath(this, destination, "expand", &resolved)) return;
  qelLogPrintf(2, "%s\r\n", resolved.c_str());
  // A native file at the resolved place, never an archive member. It is replaced whole, so a link
  // or another name of the old file at that place is never written through.
  if (qelFileReplace(resolved.c_str(), bytes.data(), bytes.size()) != 0) qelLogWrite(2, "fopenerror\r\n");
}

std::string vnFormatTime(const char* format, int64_t time) {
  time_t t = static_cast<time_t>(time);
  struct tm local;
  if (!localtime_r(&t, &local)) return std::string();
  char text[100];
  size_t n = strftime(text, sizeof text, format ? format : "%T", &local);
  return std::string(text, n);
}
