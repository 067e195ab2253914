#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/app/VNMain.h"
#include "engine/core/VNEngine.h"
#include "engine/object/VNTypeRegistry.h"
#include "platform/files/QelFile.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Scripts on a real engine over a game folder that is the working directory, as at start-up.
class VNEngineFilesTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    vnRegisterAllTypes();
    std::filesystem::create_directories(game_ + "saves");
    std::filesystem::create_directories(game_ + "extra.d");
    std::ofstream(game_ + "alpha.txt") << "hello";
    std::ofstream(game_ + "beta.dat") << "x";
    useGameFolder();
  }
  // Runs inline script text (the line end makes it text, not a script name) that leaves its
  // answer in the user variable "r".
  std::string run(VNEngine& engine, const std::string& code) {
    EXPECT_TRUE(engine.runScript((code + "\n").c_str(), nullptr, false));
    tick(engine, 0);
    std::string out;
    engine.getUserString("r", &out, "<unset>");
    return out;
  }
};

TEST_F(VNEngineFilesTest, FindListsFoldersByNameAndFilesWithoutExtension) {
  VNEngine engine(game_);
  const char* collect =
      "local names = ''\n"
      "engine.findFirst(PATTERN)\n"
      "while true do local n = engine.findNext(); if not n then break end; names = names .. n .. ',' end\n"
      "engine.setUserVariable('r', names)\n";
  auto with = [&](const char* pattern) {
    std::string code = collect;
    code.replace(code.find("PATTERN"), 7, std::string("'") + pattern + "'");
    return run(engine, code);
  };
  EXPECT_EQ(with("*"), "alpha,beta,extra.d,saves,");
  EXPECT_EQ(with("*.d"), "extra.d,");  // a folder keeps its dot; a file is matched without it
  EXPECT_EQ(with("?eta"), "beta,");
  EXPECT_EQ(run(engine, "engine.setUserVariable('r', tostring(engine.findNext()))"), "nil");
}

TEST_F(VNEngineFilesTest, ExistenceSizeTimeAndExpand) {
  VNEngine engine(game_);
  EXPECT_EQ(run(engine, "engine.setUserVariable('r', tostring(engine.isExist('alpha.txt')) .. "
                        "tostring(engine.isExist('missing.txt')) .. engine.getFileSize('alpha.txt') .. "
                        "tostring(engine.getFileSize('missing.txt')))"),
            "truefalse5nil");
  const std::string year = run(engine, "engine.setUserVariable('r', engine.getFileTime('alpha.txt', '%Y'))");
  EXPECT_EQ(year.size(), 4u);
  EXPECT_EQ(run(engine, "engine.setUserVariable('r', tostring(engine.getFileTime('missing.txt')))"), "nil");

  // Copies go into the game folder (relative names) or the user folder; the copy is a file of its
  // own with a new file's mode.
  run(engine, "engine.expand('alpha.txt', 'copy.txt')");
  run(engine, "engine.expand('alpha.txt', engine.getUserPath() .. 'copy.txt')");
  for (const std::string& copy : {game_ + "copy.txt", engine.userPath() + "copy.txt"}) {
    EXPECT_EQ(readFile(copy), "hello") << copy;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(std::filesystem::status(copy).permissions()) & 0777, 0644 & ~mask) << copy;
  }
}

// The path expand writes to, and the failure to open it, are lines of their own in the log.
TEST_F(VNEngineFilesTest, ExpandLogLinesEndTheirLine) {
  VNEngine engine(game_);
  LogCapture log;
  run(engine, "engine.expand('alpha.txt', 'copy.txt')");
  // The first write's line alone, before the second can stand in for it.
  const std::string first = log.text();
  EXPECT_NE(first.find("copy.txt\r\n"), std::string::npos) << first;
  run(engine, "engine.expand('alpha.txt', 'no-such-folder/copy.txt')");
  const std::string text = log.text();
  EXPECT_NE(text.find("no-such-folder/copy.txt\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("fopenerror\r\n"), std::string::npos) << text;
}

// A downloaded game's scripts reach only the game folder (with its archives) and its user folder:
// every other name, spelled out, climbing with "..", found through the search root above the game
// or through a link the game ships, is logged, refused and answered as a missing file.
TEST_F(VNEngineFilesTest, ScriptsReachOnlyTheGameAndUserFolders) {
  const std::string outside = (dir_ / "outside").string() + "/";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "secret.txt") << "secret";
  std::filesystem::create_symlink(outside, game_ + "leak");
  std::filesystem::create_symlink(outside + "secret.txt", game_ + "leak.txt");
  std::filesystem::create_symlink(outside + "dangling", game_ + "dangle");
  // The search roots of a game without an update folder: the game folder, then the one above it.
  ASSERT_EQ(qelFileAddSearchPath(&vnSearchRoots, ".."), 0);
  ASSERT_EQ(qelFileAddSearchPath(&vnSearchRoots, ""), 0);
  VNEngine engine(game_);
  const std::string user = engine.userPath();
  ASSERT_NE(user, game_);
  auto answer = [&](const std::string& call) { return run(engine, "engine.setUserVariable('r', tostring(" + call + "))"); };
  const std::string reads[] = {outside + "secret.txt", "../outside/secret.txt", "outside/secret.txt",
                               "leak/secret.txt", "leak.txt", user + "../../outside/secret.txt",
                               game_ + "..\\\\outside\\\\secret.txt"};  // twice escaped: C++, then Lua
  for (const std::string& name : reads) {
    LogCapture log;
    EXPECT_EQ(answer("engine.isExist('" + name + "')"), "false") << name;
    EXPECT_EQ(answer("engine.getFileSize('" + name + "')"), "nil") << name;
    EXPECT_EQ(answer("engine.getFileTime('" + name + "')"), "nil") << name;
    run(engine, "engine.expand('" + name + "', 'key.txt')");
    EXPECT_FALSE(std::filesystem::exists(game_ + "key.txt")) << name;
    if (name.find("..") != std::string::npos || name[0] == '/') {
      EXPECT_NE(log.text().find("outside the user and game folders; refused"), std::string::npos) << name << log.text();
    }
  }
  // Two folders up is the shared temporary folder: the name there is this test's own.
  const std::string above = dir_.filename().string() + "-x";
  const std::string writes[] = {outside + "x",           "../outside/x",     "../../" + above, user + "../x",
                                game_ + "../outside/x", "leak/x",           "leak.txt", "dangle",
                                (user.substr(0, user.size() - 1) + "x/y")};
  for (const std::string& name : writes) {
    LogCapture log;
    run(engine, "engine.expand('alpha.txt', '" + name + "')");
    EXPECT_EQ(answer("engine.existOrCreateDir('" + name + "')"), "0") << name;
    EXPECT_NE(log.text().find("outside the user and game folders; refused"), std::string::npos) << name << log.text();
  }
  EXPECT_EQ(readFile(outside + "secret.txt"), "secret");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);  // still only the secret
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / above));
  std::filesystem::remove_all(dir_.parent_path() / above);  // when the test fails
  EXPECT_FALSE(std::filesystem::exists(user.substr(0, user.size() - 1) + "x"));
  EXPECT_TRUE(std::filesystem::is_symlink(game_ + "leak.txt"));

  // Inside, everything answers as before.
  EXPECT_EQ(answer("engine.existOrCreateDir('saves/new')"), "1");
  EXPECT_EQ(answer("engine.existOrCreateDir(engine.getUserPath() .. 'saves')"), "1");
  EXPECT_TRUE(std::filesystem::is_directory(game_ + "saves/new"));
  EXPECT_TRUE(std::filesystem::is_directory(user + "saves"));
  run(engine, "engine.expand('alpha.txt', engine.getUserPath() .. 'saves/a.txt')");
  EXPECT_EQ(answer("engine.isExist(engine.getUserPath() .. 'saves/a.txt')"), "true");
  EXPECT_EQ(answer("engine.getFileSize(engine.getUserPath() .. 'saves/a.txt')"), "5");
  run(engine, "engine.expand(engine.getUserPath() .. 'saves/a.txt', '" + game_ + "saves/b.txt')");
  EXPECT_EQ(readFile(game_ + "saves/b.txt"), "hello");
  EXPECT_EQ(answer("engine.isExist('saves/b.txt')"), "true");
}

TEST_F(VNEngineFilesTest, RandomStaysBelowNAndTheClockFormats) {
  VNEngine engine(game_);
  EXPECT_EQ(run(engine,
                "local ok = true\n"
                "for i = 1, 500 do local v = engine.random(10); if v < 0 or v > 9 then ok = false end end\n"
                "engine.setUserVariable('r', tostring(ok) .. engine.random(0) .. engine.random())"),
            "true00");
  EXPECT_EQ(run(engine, "engine.setUserVariable('r', string.len(engine.getCurrentTime()))"), "8");  // hh:mm:ss
}

TEST(VNFormatTime, FormatsTheLocalTime) {
  {
    EnvScope utc("TZ", "UTC");
    tzset();
    EXPECT_EQ(vnFormatTime(nullptr, 3661), "01:01:01");
    EXPECT_EQ(vnFormatTime("%Y-%m-%d", 86400 * 365), "1971-01-01");
  }
  tzset();  // the time zone of the run again
}

}  // namespace

namespace {

TEST_F(VNEngineFilesTest, EvalScriptRunsInlineTextOnceAndAnswersAnInt) {
  VNEngine engine(game_);
  EXPECT_EQ(engine.evalScript("return 1 + 2"), 3);
  EXPECT_EQ(engine.evalScript("return 2 > 1"), 1);
  EXPECT_EQ(engine.evalScript("return '42'"), 42);
  EXPECT_EQ(engine.evalScript("seen = (seen or 0) + 1"), 0);  // no result
  EXPECT_EQ(engine.evalScript("return seen"), 1);
  std::filesystem::create_directories(game_ + "script");
  std::ofstream(game_ + "script/cond.lua") << "return 7\n";
  engine.evalScript("function cond() return 9 end");
  EXPECT_EQ(engine.evalScript("cond"), 0);  // never a function or a script file
  EXPECT_EQ(engine.evalScript("return ("), 0);
  EXPECT_TRUE(engine.running().empty());
}

}  // namespace
