// What the example games' tests share: the game's data folder built by its project script into
// the fixture's game folder, and the engine's modules set up as the program sets them up, on the
// headless screen. The game folder is the program's folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/script/VNLua.h"

#include "platform/app/QelApp.h"
#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/screen/QelScreen.h"
#include "presentation/VNPresentation.h"
#include "resources/VNResources.h"
#include "scenario/scene/VNScenePlayer.h"
#include "scenario/VNScenarioTypes.h"
#include "tests/scenario/sound/SoundGameFixture.h"

class BuiltGame : public SoundGame {
 protected:
  // script: the name of the script in scripts/ that builds the game (make-demo, make-minimal).
  void buildAndStart(const char* script) {
    // The script replaces the folder, which is the working folder: it runs from elsewhere.
    const std::string make = "cd / && '" + std::string(VN_SOURCE_DIR) + "/scripts/" + script + "' '" + game_ + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_EQ(chdir(game_.c_str()), 0);  // the folder was made anew
    qelAppInit(vnResources());
    qelBpixModuleStart();
    qelFontModuleStart();
    qelScreenUseEnv(qelHeadlessScreenEnv);
    vnInstallPresentation();
    vnRegisterScenarioTypes();
  }
  // The picture a save made now would carry: the game's player (its global "player") takes its
  // snapshot of the screen, and this is a copy of it.
  std::vector<uint32_t> savePicture(VNEngine& engine) {
    EXPECT_TRUE(engine.runScript("player.snap();", nullptr, false));
    tick(engine, 0);
    auto* player = dynamic_cast<VNScenePlayer*>(engine.scripting()->getGlobalObject("player"));
    std::vector<uint32_t> pixels;
    if (!player || !player->thumbnail()) {
      ADD_FAILURE() << "no player";
      return pixels;
    }
    QelPixmap* thumb = player->thumbnail();
    for (int y = 0; y < thumb->height; ++y) {
      for (int x = 0; x < thumb->width; ++x) pixels.push_back(thumb->ops->getPixel(thumb, x, y) & 0xFFFFFF);
    }
    return pixels;
  }
  // How many pixels of two pictures of one size differ (-1: the sizes differ).
  static int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }

  void TearDown() override {
    engine_.reset();
    qelFontModuleStop();
    qelScreenUseEnv(nullptr);
    qelAppInit(nullptr);
    SoundGame::TearDown();  // puts back the module and working folders
  }
};
