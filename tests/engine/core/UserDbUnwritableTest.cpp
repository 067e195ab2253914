// A player's user.db on a disk that cannot take a write (full, or read-only): the stored settings
// and user variables are still read, the player is told once that this run's changes will not be
// kept, and the stored file comes out of the run byte for byte as it went in, never kept aside as
// damaged. The disk is a real small tmpfs, filled or remounted read-only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/VNEngine.h"
#include "tests/common/LogCapture.h"
#include "tests/common/SmallDisk.h"
#include "tests/engine/VNEngineFixture.h"

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

class UserDbUnwritableTest : public EngineFixture {};

TEST_F(UserDbUnwritableTest, StoredSettingsAreReadTheLossIsToldOnceAndTheFileIsKept) {
  const struct {
    const char* disk;
    bool full;  // else read-only
  } cases[] = {{"full", true}, {"read-only", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    SmallDisk disk(dir_ / "docs", 512);
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
    {
      VNEngine engine(game_);
      engine.settings().textSpeed = 77;
      engine.setUserString("route", "A");
    }
    const std::string stored = bytesOf(userDbPath());
    ASSERT_FALSE(stored.empty());
    if (c.full) {
      disk.fill();
    } else {
      ASSERT_TRUE(disk.makeReadOnly());
    }

    LogCapture log;
    {
      VNEngine engine(game_);
      EXPECT_EQ(engine.settings().textSpeed, 77);
      std::string route;
      engine.getUserString("route", &route, "");
      EXPECT_EQ(route, "A");
      // The player goes on changing things, none of which can be kept.
      engine.settings().textSpeed = 5;
      engine.setUserString("route", "B");
      engine.setUserInt("chapter", 3);
    }
    EXPECT_EQ(countOf(log.text(), "user.db cannot be written"), 1u) << log.text();
    EXPECT_EQ(bytesOf(userDbPath()), stored);
    for (const auto& entry : fs::directory_iterator(fs::path(userDbPath()).parent_path()))
      EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
  }
}

TEST_F(UserDbUnwritableTest, AFirstRunOnAFullDiskIsToldOnceThatNothingWillBeKept) {
  SmallDisk disk(dir_ / "docs", 256);
  if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
  disk.fill();
  LogCapture log;
  {
    VNEngine engine(game_);
    EXPECT_EQ(engine.settings().textSpeed, 2);
    engine.setUserInt("chapter", 3);
    engine.setUserInt("chapter", 4);
  }
  EXPECT_EQ(countOf(log.text(), "user.db cannot be written"), 1u) << log.text();
}
