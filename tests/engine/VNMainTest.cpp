/*
 * Covers the startup helpers of VNMain and the built-in resources: the choice of base folder,
 * search-root paths, the accelerator, menu and string tables, and the single-instance check. The
 * base-folder tests swap the file system for fakeIsFile, which answers from the shared set gFiles,
 * so each test fills that set before it calls vnBaseFolder. The startup test spawns the real
 * vnengine binary twice through runEngine, first while it holds the instance lock itself and then
 * after releasing it.
 */
#include "engine/app/VNMain.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/app/QelInstanceLock.h"
#include "resources/VNResources.h"

extern char** environ;

namespace {

// The files fakeIsFile claims exist; each test sets it before use.
std::set<std::string> gFiles;
bool fakeIsFile(const std::string& path) { return gFiles.count(path) != 0; }

TEST(VNBaseFolder, ParentWithSystemDbUnlessThereIsAnUpdateFolder) {
  // The probed path keeps the "..", so vnBaseFolder looks for system.db by appending
  // "../system.db" to the given folder.
  gFiles = {"/games/demo/bin/../system.db"};
  EXPECT_EQ(vnBaseFolder("/games/demo/bin/", false, fakeIsFile), "/games/demo/");
  // With the flag set the given folder is kept even though the parent has system.db.
  EXPECT_EQ(vnBaseFolder("/games/demo/bin/", true, fakeIsFile), "/games/demo/bin/");
  gFiles.clear();
  EXPECT_EQ(vnBaseFolder("/games/demo/bin/", false, fakeIsFile), "/games/demo/bin/");
  // The scan stops at index 1, so a folder directly below the root keeps itself.
  gFiles = {"/bin/../system.db"};
  EXPECT_EQ(vnBaseFolder("/bin/", false, fakeIsFile), "/bin/");
}

TEST(VNSearchRoot, ResolvesRelativeNamesAndPassesAbsoluteOnes) {
  char buf[32];
  EXPECT_STREQ(vnSearchRootResolve(const_cast<char*>("/g/update/"), 0, "cg/a.png", buf, sizeof buf), "/g/update/cg/a.png");
  EXPECT_STREQ(vnSearchRootResolve(const_cast<char*>("/g/"), 0, "", buf, sizeof buf), "/g/");
  const char* absolute[] = {"/etc/x", "\\x\\y", "C:game.db"};
  // EXPECT_EQ compares pointers here, so an absolute name comes back as the very pointer passed
  // in, not as a copy in buf.
  for (const char* name : absolute) EXPECT_EQ(vnSearchRootResolve(const_cast<char*>("/g/"), 0, name, buf, sizeof buf), name);
  // A candidate that does not fit is not offered at all rather than cut to another name.
  EXPECT_EQ(vnSearchRootResolve(const_cast<char*>("/g/"), 0, "a-name-that-is-far-too-long-to-fit.png", buf, sizeof buf), nullptr);
  EXPECT_STREQ(vnSearchRootResolve(const_cast<char*>("/g/"), 0, "12345678901234567890123456.x", buf, sizeof buf),
               "/g/12345678901234567890123456.x");  // 31 bytes and the terminator: fits exactly
}

TEST(VNSearchRoot, CreateAddsTheSeparator) {
  void* root = nullptr;
  // With no base the result starts with some prefix of its own; only its ending is checked.
  ASSERT_EQ(vnSearchRootCreate(nullptr, "update", &root), 0);
  std::string text = static_cast<char*>(root);
  EXPECT_EQ(text.substr(text.size() - 7), "update/");
  vnSearchRootDestroy(root);
  ASSERT_EQ(vnSearchRootCreate(nullptr, "..", &root), 0);
  text = static_cast<char*>(root);
  EXPECT_EQ(text.substr(text.size() - 3), "../");
  vnSearchRootDestroy(root);
  std::string huge(2000, 'a');
  // The 2000-byte name is refused with -1 and root stays null.
  EXPECT_EQ(vnSearchRootCreate(nullptr, huge.c_str(), &root), -1);
  EXPECT_EQ(root, nullptr);
}

TEST(VNResources, AcceleratorTableHasTheFifteenKeys) {
  const QelAccelTable* t = qelResourceFindAccelerators(vnResources(), "ACCELERATOR");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->count, 15u);
  std::set<unsigned> commands;
  for (size_t i = 0; i < t->count; ++i) commands.insert(t->entries[i].command);
  EXPECT_EQ(commands, (std::set<unsigned>{40002, 40003, 40004, 40005, 40010, 40015, 40019, 40020, 40021,
                                           40022, 40030, 40036, 40042, 40043, 40044}));
  const QelMenuResource* menu = qelResourceFindMenu(vnResources(), "MYMENU");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->count, 8u);
  EXPECT_EQ(menu->items[0].kind, QEL_MENU_POPUP);
  EXPECT_EQ(menu->items[0].childCount, 8u);
  EXPECT_EQ(menu->items[1].command, 40030u);
  const QelMenuResource* debug = qelResourceFindMenu(vnResources(), "DBGMENU");
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->count, 9u);
  char text[8];
  // The 8-byte buffer holds 7 characters and the terminator, and the expected count is those 7
  // characters.
  EXPECT_EQ(qelResourceLoadString(vnResources(), VN_STR_ENGINE_VERSION, text, sizeof text), 7);
  EXPECT_STREQ(text, "VNEngin");
}

// Runs the program with stderr captured; returns its exit status.
int runEngine(std::string& err) {
  std::string exe = std::string(VN_BINARY_DIR) + "/vnengine";
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stderr becomes the pipe's write end; the read end is closed there so only the
  // parent reads.
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  char* argv[] = {exe.data(), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or read below would never see end of file after the
  // child exits.
  close(pipeFd[1]);
  if (rc != 0) return -1;
  char buf[256];
  ssize_t n;
  while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) err.append(buf, n);
  close(pipeFd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal, like a failed spawn, reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VNStartup, SecondInstanceEndsAtOnceWithoutStarting) {
  // A lock folder of this test's own, so no other run of the program on the machine interferes.
  char lockDir[] = "/tmp/vnlockXXXXXX";
  ASSERT_NE(mkdtemp(lockDir), nullptr);
  setenv("XDG_RUNTIME_DIR", lockDir, 1);
  // Holding the lock here makes the spawned program the second instance.
  int held = qelInstanceLockAcquire("FERO KOVA QEL/vnengine");
  ASSERT_GE(held, 0);
  std::string err;
  EXPECT_EQ(runEngine(err), 0);
  EXPECT_EQ(err, "");  // nothing ran: no module, no application main
  qelInstanceLockRelease(held);

  err.clear();
  EXPECT_EQ(runEngine(err), 0);
  EXPECT_NE(err.find("system_start"), std::string::npos);  // the application main ran this time
  // The lock file and then the folder are removed; rmdir only succeeds once the folder is empty.
  unlink(qelInstanceLockPath("FERO KOVA QEL/vnengine").c_str());
  rmdir(lockDir);
}

}  // namespace
