// Scopes for the state a test shares with every other test of its binary: the working folder, the
// module folder (what relative game names are resolved against), the file layer and environment
// variables. Each puts back what it found when it ends, also when an assertion ends the test
// early, so that a whole binary runs in one process in any order.
#pragma once
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"

// Environment variables set or removed for a while; the earlier values (or their absence) come
// back in reverse order.
class EnvScope {
 public:
  EnvScope() = default;
  EnvScope(const char* name, const char* value) { set(name, value); }
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

  // Null removes the variable.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The process's working folder moved for a while.
class WorkingFolderScope {
 public:
  explicit WorkingFolderScope(const std::string& folder) {
    char old[PATH_MAX];
    if (getcwd(old, sizeof old)) old_ = old;
    EXPECT_FALSE(old_.empty()) << "the working folder cannot be read";
    EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
  }
  ~WorkingFolderScope() {
    if (!old_.empty()) {
      EXPECT_EQ(chdir(old_.c_str()), 0) << old_;
    }
  }
  WorkingFolderScope(const WorkingFolderScope&) = delete;
  WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

 private:
  std::string old_;
};

// Puts the module folder back to `old` (as qelPathGetModuleDir gave it); when that is empty or
// gone, to the executable's folder, which is what the program's start-up leaves when no game
// folder was chosen. A forgotten module folder keeps its text, so "forget" alone is not enough.
inline void vnRestoreModuleDir(const std::string& old) {
  std::error_code error;
  if (!old.empty() && std::filesystem::is_directory(old, error) && qelPathSetModuleDir(old.c_str()) == 0) return;
  qelPathSetModuleDir(nullptr);
  qelPathInitModuleDir(nullptr);
}

// The module folder set to `folder` for a while.
class ModuleDirScope {
 public:
  explicit ModuleDirScope(const std::string& folder) {
    char old[QEL_MODULE_DIR_SIZE];
    old_ = qelPathGetModuleDir(old, sizeof old);
    EXPECT_EQ(qelPathSetModuleDir(folder.c_str()), 0) << folder;
  }
  ~ModuleDirScope() { vnRestoreModuleDir(old_); }
  ModuleDirScope(const ModuleDirScope&) = delete;
  ModuleDirScope& operator=(const ModuleDirScope&) = delete;

 private:
  std::string old_;
};

// The game folder as the program's start makes it: the module folder that relative names are
// found in, the working folder, and the file layer started on plain files. Undone in reverse.
class GameFolderScope {
 public:
  explicit GameFolderScope(const std::string& game) : module_(game), working_(game) {
    EXPECT_EQ(qelFileModuleStart(), 0);
  }
  ~GameFolderScope() { qelFileModuleStop(); }
  GameFolderScope(const GameFolderScope&) = delete;
  GameFolderScope& operator=(const GameFolderScope&) = delete;

 private:
  ModuleDirScope module_;
  WorkingFolderScope working_;
};
