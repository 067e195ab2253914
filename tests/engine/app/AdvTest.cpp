#include "engine/app/Adv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/common/LogCapture.h"

#include "engine/app/VNMain.h"
#include "platform/app/QelApp.h"
#include "platform/app/QelMessageBox.h"
#include "resources/VNResources.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

class AdvTest : public EngineFixture {
 protected:
  void TearDown() override {
    qelMessageBoxSetHeadlessAnswer(QEL_IDYES);
    EngineFixture::TearDown();
  }
};

class QuietNotifier : public IModeChangeNotifier {
 public:
  void skipModeChanged(bool) override {}
  void autoModeChanged(bool) override {}
};

VNThread* namedThreadLoader(VNEngine* engine, const char* name) { return new EngineThread(engine, name); }

TEST_F(AdvTest, StoresTheFontFaceNames) {
  Adv adv(game_);
  std::string mincho, gothic;
  adv.getUserString("MINCHO", &mincho, "");
  adv.getUserString("GOTHIC", &gothic, "");
  EXPECT_EQ(mincho, "ＭＳ 明朝");
  EXPECT_EQ(gothic, "ＭＳ ゴシック");
}

TEST_F(AdvTest, MenuFollowsTheEngineAndIsTouchedOnlyWhenSomethingChanged) {
  Adv adv(game_);
  RecordingMenu menu;
  static_cast<VNTestDisplay*>(adv.display())->setMenu(&menu);
  tick(adv);
  EXPECT_EQ(menu.calls, (Log{"gray 40004", "gray 40005", "enable 40002", "gray 40022", "gray 40036", "gray 40030",
                             "gray 40021", "enable 40010", "check 40010 0", "gray 40034", "gray 40032", "gray 40038",
                             "redraw"}));
  menu.calls.clear();
  tick(adv);
  EXPECT_TRUE(menu.calls.empty());

  QuietNotifier notifier;
  adv.addNotifier(&notifier);
  adv.setCanSave(true);
  adv.setCanBack(true);
  adv.setAutoMode(true);
  tick(adv);
  EXPECT_EQ(menu.calls, (Log{"enable 40004", "enable 40005", "enable 40002", "enable 40022", "check 40022 1",
                             "gray 40036", "enable 40030", "enable 40021", "enable 40010", "check 40010 0",
                             "gray 40034", "gray 40032", "gray 40038", "redraw"}));
  menu.calls.clear();
  adv.setDialogMode(true);  // busy: save, load and back to title are grayed
  tick(adv);
  EXPECT_EQ(menu.calls[0], "gray 40004");
  EXPECT_EQ(menu.calls[1], "gray 40005");
  EXPECT_EQ(menu.calls[2], "gray 40002");
  adv.removeNotifier(&notifier);
}

TEST_F(AdvTest, WithoutAWindowSurfaceTheMenuIsLeftAlone) {
  Adv adv(game_);
  RecordingMenu menu;
  tick(adv);  // no surface: computed and cached, nothing set
  static_cast<VNTestDisplay*>(adv.display())->setMenu(&menu);
  tick(adv);  // a new surface gets every item although no state changed
  EXPECT_EQ(menu.calls.size(), 13u);
}

TEST_F(AdvTest, SupportNoticeComesOnceBeforeTheFirstMessage) {
  Adv adv(game_);
  LogCapture capture;
  vnPrintMessage(&adv, "first %d", 1);
  vnPrintMessage(&adv, "second");
  const std::string err = capture.text();
  EXPECT_EQ(err, "問題が発生しました。この画面に出ている情報をサポート宛にご連絡下さい。\r\nfirst 1\r\nsecond\r\n");
}

TEST_F(AdvTest, MenuCommandsDriveTheEngine) {
  vnSetScriptLoader(namedThreadLoader);
  Adv adv(game_);
  QuietNotifier notifier;
  adv.addNotifier(&notifier);
  adv.setLineRead(true);
  adv.onMenuCommand(VN_CMD_SKIP);
  EXPECT_TRUE(adv.skipMode());
  adv.onMenuCommand(VN_CMD_AUTO);
  EXPECT_FALSE(adv.autoMode());  // not while skipping
  adv.onMenuCommand(VN_CMD_SKIP);
  adv.onMenuCommand(VN_CMD_AUTO);
  EXPECT_TRUE(adv.autoMode());

  adv.setDialogMode(true);
  adv.onMenuCommand(VN_CMD_SAVE);
  EXPECT_TRUE(adv.running().empty());
  adv.setDialogMode(false);
  adv.onMenuCommand(VN_CMD_LOAD);
  ASSERT_EQ(adv.running().size(), 1u);
  EXPECT_EQ(static_cast<EngineThread*>(adv.running()[0])->name(), "load");
  EXPECT_EQ(adv.exclusiveThread(), adv.running()[0]);
  adv.onMenuCommand(40044);  // the debug accelerators do nothing
  EXPECT_EQ(adv.running().size(), 1u);

  adv.onMenuCommand(VN_CMD_TOGGLE_WINDOWS);
  EXPECT_TRUE(adv.display()->windowsHidden());
  adv.removeNotifier(&notifier);
}

TEST_F(AdvTest, ExitAsksWhenThereIsNoEndCheckScript) {
  Adv adv(game_);
  qelMessageBoxSetHeadlessAnswer(QEL_IDNO);
  adv.onMenuCommand(VN_CMD_EXIT);
  EXPECT_FALSE(adv.quitRequested());
  qelMessageBoxSetHeadlessAnswer(QEL_IDYES);
  adv.onMenuCommand(VN_CMD_EXIT);
  EXPECT_TRUE(adv.quitRequested());
}

TEST_F(AdvTest, DialogCommandsOpenNoDialogWithoutAWindowSystem) {
  Adv adv(game_);
  const struct {
    unsigned command;
    const char* line;
  } cases[] = {
      {VN_CMD_SYSTEM_PAGE, "no dialogs: dialog 117 not shown"},
      {VN_CMD_TEXT_PAGE, "no dialogs: dialog 120 not shown"},
      {VN_CMD_SOUND_PAGE, "no dialogs: dialog 119 not shown"},
      {VN_CMD_VERSION, "no dialogs: dialog 115 not shown"},
      {VN_CMD_BEHAVIOUR_SETTINGS, "no dialogs: property sheet of 3 pages not shown"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    adv.onMenuCommand(c.command);
    EXPECT_NE(log.text().find(c.line), std::string::npos) << c.command << ": " << log.text();
  }
}

// The web-site item opens the game's own page, and only a web address; without one it is gray
// and does nothing.
TEST_F(AdvTest, WebSiteOpensTheGamesOwnAddressOrIsGray) {
  const struct {
    const char* value;  // the system variable webSite, or null for none
    const char* opened;  // what reaches the desktop's opener, or null
  } cases[] = {
      {"https://game.example.org/", "https://game.example.org/"},
      {"HTTP://game.example.org/a?b=1", "HTTP://game.example.org/a?b=1"},
      {nullptr, nullptr},
      {"", nullptr},
      {"file:///etc/passwd", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"https://game.example.org/ --new-window", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    std::filesystem::remove(game_ + "system.db");
    writeSystemDb(c.value ? std::string("insert into VariableTable values ('webSite', '") + c.value + "');" : "");
    Adv adv(game_);
    RecordingMenu menu;
    static_cast<VNTestDisplay*>(adv.display())->setMenu(&menu);
    tick(adv);
    const bool shown = c.opened != nullptr;
    EXPECT_NE(std::find(menu.calls.begin(), menu.calls.end(), std::string(shown ? "enable" : "gray") + " 40034"),
              menu.calls.end());
    LogCapture log;
    adv.onMenuCommand(VN_CMD_WEB_SITE);
    // Without a desktop nothing is started; the opener logs what it was asked to open.
    if (shown) {
      EXPECT_EQ(log.text(), std::string("no desktop: ") + c.opened + " not opened\n");
    } else {
      EXPECT_EQ(log.text().find("no desktop"), std::string::npos) << log.text();
    }
  }
}

// The Update items start the updater beside the game: without one they are gray and do nothing
// (no question, no end of the game, no failed start).
TEST_F(AdvTest, UpdateItemsAreGrayAndIdleWithoutAnUpdater) {
  for (bool withUpdater : {false, true}) {
    SCOPED_TRACE(withUpdater);
    if (withUpdater) {
      std::ofstream(game_ + "updater.exe") << "#!/bin/sh\n";
      std::filesystem::permissions(game_ + "updater.exe", std::filesystem::perms::owner_all);
    }
    Adv adv(game_);
    RecordingMenu menu;
    static_cast<VNTestDisplay*>(adv.display())->setMenu(&menu);
    tick(adv);
    const std::string state = withUpdater ? "enable" : "gray";
    for (const char* item : {" 40032", " 40038"}) {
      EXPECT_NE(std::find(menu.calls.begin(), menu.calls.end(), state + item), menu.calls.end()) << item;
    }
    // With an updater the question comes (answered No, so the process keeps no update request);
    // without one not even a Yes would end the game.
    qelMessageBoxSetHeadlessAnswer(withUpdater ? QEL_IDNO : QEL_IDYES);
    LogCapture log;
    adv.onMenuCommand(VN_CMD_RUN_UPDATE);
    EXPECT_FALSE(adv.quitRequested());
    EXPECT_FALSE(vnUpdateRequested());
    if (withUpdater) {
      EXPECT_NE(log.text().find("アップデート"), std::string::npos) << log.text();
    } else {
      adv.onMenuCommand(VN_CMD_UPDATE_SETTINGS);
      EXPECT_EQ(log.text(), "");  // neither asked nor started
    }
  }
}

}  // namespace
