// Test helpers for the file layer: a scratch folder tree under the build folder that is also the
// module folder while a test runs, archives made with scripts/axrpack, and whole-stream reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/files/files_internal.h"
#include "platform/log/QelLog.h"
#include "tests/common/LogCapture.h"

class FileTestTree {
 public:
  // One folder per test: ctest runs the tests of a binary as parallel processes.
  FileTestTree() : root_(std::string(VN_BINARY_DIR) + "/test-files/" + testName() + "/") {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    qelNativePathForgetCache();
  }
  ~FileTestTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + rel; }

  void write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p(root_ + rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(root_ + rel); }

  // Packs the folder rel into rel.ext with the project's packer; extra goes on its command line.
  void pack(const std::string& rel, const std::string& ext = "axr",
            const std::string& extra = "") const {
    std::string folder = root_ + rel;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const std::string cmd = "timeout 60 python3 '" + std::string(VN_SOURCE_DIR) + "/scripts/axrpack' --ext " +
                            ext + " " + extra + " '" + folder + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  std::string read(const std::string& rel) const {
    std::ifstream in(root_ + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static std::string testName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : n) {
      if (c == '/') c = '_';
    }
    return n;
  }
  std::string root_;
};

// Makes the tree (or any folder) the module folder and the file module freshly started; undoes
// both after.
class FileModuleScope {
 public:
  explicit FileModuleScope(const FileTestTree& tree) : FileModuleScope(tree.root()) {}
  explicit FileModuleScope(const std::string& folder) {
    EXPECT_EQ(qelPathSetModuleDir(folder.c_str()), 0);
    EXPECT_EQ(qelPathInitModuleDir(nullptr), 0);
    EXPECT_EQ(qelFileModuleStart(), 0);
  }
  ~FileModuleScope() {
    qelFileModuleStop();
    qelPathSetModuleDir(nullptr);
    qelPathInitModuleDir(nullptr);
  }
};

inline std::string readStream(QelStream* s, size_t chunk = 4096) {
  std::string out;
  std::string buf(chunk, '\0');
  for (;;) {
    size_t n = s->ops->read(s, buf.data(), chunk);
    if (n == 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

// Reads the whole file name through qelFileOpen; "<missing>" when nothing opens it.
inline std::string readByName(const char* name) {
  QelStream* s = qelFileOpen(name, "rb");
  if (!s) return "<missing>";
  std::string out = readStream(s);
  s->ops->close(s);
  return out;
}
