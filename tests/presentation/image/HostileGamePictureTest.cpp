// A downloaded game names pictures, sounds and movies of its own choosing: every such name is read
// from the game folder (its search roots and archives) or its user folder (the save pictures the
// load menu shows), and from nowhere else, whichever road it takes to the file layer.
#include <gtest/gtest.h>

#include <thread>

#include "engine/app/VNMain.h"
#include "presentation/image/ImageSource.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/image/ImageTestGame.h"

namespace {

class HostileGamePictureTest : public ImageTestGame {
 protected:
  // What a name shows: "RRGGBB" of the picture found, or "none".
  std::string shown(const std::string& name) {
    std::unique_ptr<ImageSource> s(vnLoadImageSource(engine(), name.c_str(), false));
    if (!s || !s->image()) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "%06X", pixelOf(s->image()));
    return text;
  }
  static void put(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(HostileGamePictureTest, PicturesComeOnlyFromTheGameAndUserFolders) {
  writeTables("");
  // The search roots of a game without an update folder: the game folder, then the one above it.
  ASSERT_EQ(qelFileAddSearchPath(&vnSearchRoots, ".."), 0);
  ASSERT_EQ(qelFileAddSearchPath(&vnSearchRoots, ""), 0);
  const std::string outside = (dir_ / "outside").string() + "/";
  put(outside + "secret.png", solidPng(1, 1, 0x5EC4E7));
  put(outside + "secret.ogg", "OggS");
  put(dir_ / "cg" / "above.png", solidPng(1, 1, 0xAB0FE0));  // only in the folder above the game
  writeFile("cg/own.png", solidPng(1, 1, 0x000111));
  std::filesystem::create_symlink(outside + "secret.png", game_ + "cg/leak.png");
  std::filesystem::create_symlink(outside, game_ + "cg/out");
  std::filesystem::create_symlink(outside + "secret.png", game_ + "here.png");
  const std::string user = engine()->userPath();
  const std::string alike = user.substr(0, user.size() - 1) + "x/";  // a sibling named like the user folder
  put(alike + "shot.png", solidPng(1, 1, 0x5EC4E7));
  put(user + "save01.png", solidPng(1, 1, 0x0005A1));

  struct Case {
    std::string name;
    bool logged;  // refused by its text, with a line; a link or root leading out is just not found
  };
  const Case refused[] = {
      {outside + "secret.png", true},
      {outside + "secret", true},
      {"../outside/secret.png", true},
      {"cg/../../outside/secret.png", true},
      {game_ + "../outside/secret.png", true},
      {user + "../../../outside/secret.png", true},
      {alike + "shot.png", true},
      {"leak", false},
      {"cg/out/secret", false},
      {"./here.png", false},
      {"above", false},
  };
  for (const Case& c : refused) {
    LogCapture log;
    EXPECT_EQ(shown(c.name), "none") << c.name;
    EXPECT_FALSE(vnGetImageFileSize(c.name.c_str(), nullptr, nullptr)) << c.name;
    EXPECT_FALSE(vnImageFileExists(c.name.c_str())) << c.name;
    if (c.logged) {
      EXPECT_NE(log.text().find(c.name), std::string::npos) << log.text();
      EXPECT_NE(log.text().find(": outside the user and game folders; refused"), std::string::npos) << log.text();
    }
  }
  // Sound streams open on threads of their own, and are judged there too.
  bool opened = true;
  std::thread([&] {
    QelStream* s = qelFileOpen((outside + "secret.ogg").c_str(), "rb");
    opened = s != nullptr;
    if (s) s->ops->close(s);
  }).join();
  EXPECT_FALSE(opened);

  // The game's own pictures, and the save pictures in its user folder, show as before.
  EXPECT_EQ(shown("own"), "000111");
  EXPECT_EQ(shown("cg/own.png"), "000111");
  EXPECT_EQ(shown(game_ + "cg/own.png"), "000111");
  EXPECT_EQ(shown(user + "save01.png"), "0005A1");
}

TEST_F(HostileGamePictureTest, ArchivedPicturesStillShow) {
  writeTables("");
  writeFile("cg/packed.png", solidPng(2, 2, 0xA0B0C0));
  const std::string cmd = "timeout 60 python3 '" + std::string(VN_SOURCE_DIR) + "/scripts/axrpack' '" + game_ + "cg'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  removeFile("cg");
  EXPECT_EQ(shown("packed"), "A0B0C0");
}

}  // namespace
