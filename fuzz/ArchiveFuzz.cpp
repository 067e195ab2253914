// Feeds arbitrary bytes to the archive reader as the archive "a.axr" of a folder, looks members up
// and reads the one it finds whole, so the header checks, the directory and the member streams
// see every damaged form. scripts/fuzz starts it from archives packed by scripts/axrpack holding
// these names, so that runs begin past the header.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "platform/files/QelArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-archive-XXXXXX";
    const char* made = mkdtemp(tmpl);
    return std::string(made ? made : "/tmp");
  }();
  std::string archive = dir + "/a.axr";
  FILE* f = std::fopen(archive.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  void* user = nullptr;
  if (qelArchiveFileSystem.create(&qelArchiveFileSystem, nullptr, &user) == 0) {
    for (const char* member : {"/a/member.bin", "/a/MEMBER.BIN", "/a/zz.txt"}) {
      QelStream* s = qelFileSystemOpen(&qelArchiveFileSystem, (dir + member).c_str(), QEL_FILE_READ, user);
      if (!s) continue;
      char buffer[512];
      s->ops->seek(s, static_cast<int64_t>(s->ops->size(s) / 2), SEEK_SET);
      s->ops->seek(s, 0, SEEK_SET);
      while (s->ops->read(s, buffer, sizeof buffer) > 0) {
      }
      s->ops->close(s);
    }
    qelArchiveFileSystem.destroy(user);
  }
  return 0;
}
