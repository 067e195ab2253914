// The settings sheet as the player reaches it: the game window's menu opened with xdotool under a
// virtual X display, one setting changed on each page, OK. The new values are in force at once (a
// message window's text speed, a mode's volume) and in user.db once the engine has gone. Skips
// without a display; the dialog_sheet_under_xvfb test runs it. With VN_DIALOG_SHOTS set to a
// folder, each page is saved there as dialog-<page>.png.
#if ENGINE_GTK
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Adv.h"
#include "engine/app/VNInputListener.h"
#include "engine/app/VNMain.h"
#include "engine/db/Database.h"
#include "engine/db/Variable.h"
#include "engine/dialogs/DialogPages.h"
#include "engine/object/VNTypeRegistry.h"
#include "engine/script/VNLua.h"
#include "platform/app/QelApp.h"
#include "platform/blit/QelBpix.h"
#include "platform/files/QelFile.h"
#include "platform/font/QelFont.h"
#include "platform/gtk/QelGtkScreen.h"
#include "platform/headless/QelNullSound.h"
#include "platform/screen/QelEvent.h"
#include "platform/screen/QelScreen.h"
#include "platform/sound/QelMixer.h"
#include "platform/util/QelCp932.h"
#include "presentation/VNPresentation.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/widget/VNMessageWindow.h"
#include "resources/VNResources.h"
#include "scenario/sound/VNSoundSystem.h"
#include "tests/common/XShell.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

const auto shell = vnShell;

void keys(const std::vector<std::string>& sequence) {
  for (const std::string& key : sequence) {
    shell("timeout 10 xdotool key " + key);
    usleep(250000);
  }
}

// The shown window, saved as dialog-<name>.png when VN_DIALOG_SHOTS names a folder.
void shot(const std::string& wid, const std::string& name) {
  if (const char* dir = std::getenv("VN_DIALOG_SHOTS")) shell("timeout 20 import -window " + wid + " '" + dir + "/dialog-" + name + ".png'");
}

class SettingsSheetWindowTest : public EngineFixture {
 protected:
  void SetUp() override {
    if (const char* reason = vnWindowTestSkipReason({"xdotool"})) GTEST_SKIP() << reason;
    EngineFixture::SetUp();
    qelAppInit(vnResources());
    qelFileModuleStart();
    qelBpixModuleStart();
    qelFontModuleStart();
    qelScreenUseEnv(qelGtkScreenEnv);
    qelSoundUseEnv(&qelNullSoundEnv);
    vnRegisterAllTypes();
    vnInstallPresentation();
    vnInstallSound();
    writeSystemDb(
        "create table soundMode (mode INTEGER PRIMARY KEY, folder TEXT, skipLevel INTEGER, playMode INTEGER,"
        " volume INTEGER, name TEXT);"
        "insert into soundMode values (1, 'bgm', 0, 0, NULL, 'music');"
        "insert into soundMode values (2, 'se', 2, 1, NULL, 'effects');"
        "insert into soundMode values (3, 'se', 2, 1, NULL, 'system');"
        "insert into soundMode values (9999, 'voice', 1, 2, NULL, 'voice');");
    engine_.reset(vnCreateEngine(game_.c_str()));
    ASSERT_EQ(qelEventAddHook(vnInputListener, kVnInputListenerMask, static_cast<VNEngine*>(engine_.get())), 0);
  }
  void TearDown() override {
    if (!engine_) return;
    endEngine();
    qelSoundUseEnv(nullptr);
    qelScreenUseEnv(nullptr);
    qelFontModuleStop();
    qelFileModuleStop();
    qelAppInit(nullptr);
    EngineFixture::TearDown();
  }
  void endEngine() {
    qelEventRemoveHook(vnInputListener);
    engine_.reset();
  }
  // Ticks the engine and runs the window's messages until done() holds; false after limitMs.
  bool runUntil(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; waited <= limitMs; waited += 10) {
      tick(*engine_, 10);
      qelAppPumpMessages();
      QelMsg m;
      while (qelAppPeekMessage(&m)) qelAppDispatchMessage(&m);
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }
  std::unique_ptr<Adv> engine_;
};

TEST_F(SettingsSheetWindowTest, TheSheetFromTheMenuChangesEachPageAndTheChangesLast) {
  engine_->settings().fastText = false;
  ASSERT_TRUE(engine_->runScript("m = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, 10)\n"
                                 "headless = tostring(display.isHeadless())\n",
                                 nullptr, false));
  runUntil([] { return false; }, 300);
  EXPECT_EQ(scriptGlobal(*engine_, "headless"), "false");  // a player sees this window
  auto* message = dynamic_cast<VNMessageWindow*>(engine_->scripting()->getGlobalObject("m"));
  ASSERT_NE(message, nullptr);
  VNSoundSystem* sound = vnSoundSystemOf(engine_.get());
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(vnTextSpeedIndex(engine_->settings().textSpeed), 2);  // the default speed shows as "標準"
  EXPECT_EQ(sound->getVolume(1), 256);
  int x = 0, y = 0;
  ASSERT_EQ(qelGtkScreenClientOrigin(vnDisplayOf(engine_.get())->screen(), &x, &y), 0);
  const int start = vnSheetStartPage(3);

  std::atomic<bool> driven{false};
  std::string sheetFound;
  std::thread player([&] {
    // The File menu is the first on the bar, just above the game picture; load and save are
    // grayed (nothing can be saved yet), so its first item that takes the keyboard is the sheet.
    shell("timeout 10 xdotool mousemove " + std::to_string(x + 20) + " " + std::to_string(y - 10) + " click 1");
    usleep(400000);
    keys({"Down", "Return"});
    // The sources are compiled to CP932; window names are UTF-8.
    sheetFound = vnFindWindowNamed(qelCp932ToUtf8("動作設定"));
    if (sheetFound.empty()) {
      keys({"Escape", "Escape"});  // whatever did open must not hold the test
      driven = true;
      return;
    }
    shell("timeout 10 xdotool windowfocus --sync " + sheetFound);
    usleep(300000);
    // The focus starts on the tab of the start page; arrows on a tab go to the next tab.
    for (int i = 0; i < start; ++i) keys({"Left"});
    shot(sheetFound, "system");
    keys({"Tab", "space"});          // system: the first box, already-read text shown fast
    keys({"shift+Tab", "Right"});    // back on the tabs, on to the text page
    shot(sheetFound, "text");
    keys({"Tab", "Right"});          // text: the speed one step faster
    keys({"shift+Tab", "Right"});    // the sound page
    shot(sheetFound, "sound");
    keys({"Tab", "Tab", "Left"});    // sound: the music volume one step down
    keys({"Return"});                // OK
    driven = true;
  });
  const bool ended = runUntil([&] { return driven.load(); }, 40000);
  player.join();
  ASSERT_TRUE(ended);
  ASSERT_FALSE(sheetFound.empty()) << "the sheet did not open from the menu";
  runUntil([] { return false; }, 200);

  // In force at once: the settings, the message window's speed, the music's volume.
  EXPECT_TRUE(engine_->settings().fastText);
  EXPECT_EQ(engine_->settings().textSpeed, 33);
  EXPECT_EQ(message->waitPerChar(), 33);
  EXPECT_EQ(sound->getVolume(1), 232);
  EXPECT_EQ(engine_->settings().fontFace, "ＭＳ 明朝");  // the face list was not touched
  EXPECT_EQ(vnSheetStartPage(3), 2);  // the next sheet opens on the sound page

  // Written when the engine goes.
  endEngine();
  const std::string userFolder = std::filesystem::path(userDbPath()).parent_path().string();
  Database user(userFolder.c_str(), "user.db");
  Variable vars(&user);
  int speed = 0, volume = 0;
  bool fast = false;
  vars.getInt("textSpeed", &speed, -1);
  vars.getBoolean("fastText", &fast, false);
  vars.getInt("soundVolume1", &volume, -1);
  std::string face;
  vars.getString("fontFace", &face, "");
  EXPECT_EQ(speed, 33);
  EXPECT_TRUE(fast);
  EXPECT_EQ(volume, 232);
  EXPECT_EQ(face, "ＭＳ 明朝");
}

}  // namespace
#endif
