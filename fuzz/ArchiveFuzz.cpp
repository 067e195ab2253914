// Feeds arbitrary bytes to the archive reader as the archive "a.axr" of a folder and looks a member
// up, so the directory and header checks see every damaged form.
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
    qelArchiveFileSystem.exists((dir + "/a/member.bin").c_str(), QEL_FILE_READ, user);
    qelArchiveFileSystem.destroy(user);
  }
  return 0;
}
