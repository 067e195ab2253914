// What the example games' tests share: the game's data folder built by its project script into
// the fixture's game folder, and the engine's modules set up as the program sets them up, on the
// headless screen. The game folder is the program's folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/app/QelApp.h"
#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/screen/QelScreen.h"
#include "presentation/VNPresentation.h"
#include "resources/VNResources.h"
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
  void TearDown() override {
    engine_.reset();
    qelFontModuleStop();
    qelScreenUseEnv(nullptr);
    qelAppInit(nullptr);
    SoundGame::TearDown();  // puts back the module and working folders
  }
};
