#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/core/VNEngine.h"
#include "engine/object/VNTypeRegistry.h"
#include "platform/files/QelFile.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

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

  const std::string copy = (dir_ / "copy.txt").string();
  run(engine, "engine.expand('alpha.txt', '" + copy + "')");
  std::ifstream in(copy);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "hello");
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
