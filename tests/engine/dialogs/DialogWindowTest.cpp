// The dialogs on a real display: keys sent with xdotool reach the page procedures through the
// GTK widgets, OK applies to the settings, and the sheet's tabs decide where it opens next.
// Skips without a display; run under xvfb-run (the dialogs_under_xvfb test does). With
// VN_DIALOG_SHOTS set to a folder, the version box is also saved there as a PNG.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "engine/dialogs/DialogPages.h"
#include "platform/app/QelApp.h"
#include "platform/gtk/QelGtkScreen.h"
#include "resources/VNResources.h"
#include "tests/common/XShell.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

const auto shell = vnShell;

// Window names are UTF-8; the sources are compiled to CP932, so the names are written as UTF-8.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Waits for the window titled `title`, gives it the focus, saves it as dialog-<shotName>.png when
// VN_DIALOG_SHOTS names a folder and shotName is given, then sends the keys one by one.
std::thread drive(const std::string& title, const std::vector<std::string>& keys, const std::string& shotName = "") {
  return std::thread([title, keys, shotName] {
    const std::string wid = vnFindWindowNamed(title);
    if (wid.empty()) return;
    shell("timeout 10 xdotool windowfocus --sync " + wid);
    usleep(300000);
    const char* dir = std::getenv("VN_DIALOG_SHOTS");
    if (dir && !shotName.empty()) shell("timeout 20 import -window " + wid + " '" + dir + "/dialog-" + shotName + ".png'");
    for (const std::string& key : keys) {
      shell("timeout 10 xdotool key " + key);
      usleep(200000);
    }
  });
}

class DialogWindowTest : public EngineFixture {
 protected:
  void SetUp() override {
    if (const char* reason = vnWindowTestSkipReason({"xdotool"})) GTEST_SKIP() << reason;
    EngineFixture::SetUp();
    qelAppInit(vnResources());
    engine_ = std::make_unique<VNEngine>(game_);
  }
  void TearDown() override {
    if (!engine_) return;
    engine_.reset();
    qelAppInit(nullptr);
    EngineFixture::TearDown();
  }
  std::unique_ptr<VNEngine> engine_;
};

TEST_F(DialogWindowTest, OkOnThePageAloneAppliesWhatWasClicked) {
  engine_->settings().fastText = false;
  DialogSystem page(engine_.get());
  // The first check box (1024, already-read text fast) has the focus: space ticks it, Enter is OK.
  std::thread keys = drive(utf8(u8"システム"), {"space", "Return"});
  EXPECT_EQ(page.doModal(nullptr), 1);
  keys.join();
  EXPECT_TRUE(engine_->settings().fastText);
}

TEST_F(DialogWindowTest, EscapeCancelsThePageAlone) {
  engine_->settings().fastText = false;
  DialogSystem page(engine_.get());
  std::thread keys = drive(utf8(u8"システム"), {"space", "Escape"});
  EXPECT_EQ(page.doModal(nullptr), 2);
  keys.join();
  EXPECT_FALSE(engine_->settings().fastText);
}

TEST_F(DialogWindowTest, TheVersionBoxEndsOnEnter) {
  DialogVersion box(engine_.get());
  std::thread keys = drive(utf8(u8"バージョン情報"), {"Return"}, "version");
  EXPECT_EQ(box.doModal(nullptr), 1);
  keys.join();
}

TEST_F(DialogWindowTest, TheSheetReopensOnTheTabLastShown) {
  DialogSystem system(engine_.get());
  DialogFont text(engine_.get());
  DialogSound sound(engine_.get());
  DialogSheet sheet("Settings");
  sheet.addPage(&system);
  sheet.addPage(&text);
  sheet.addPage(&sound);
  const int start = vnSheetStartPage(3);
  std::vector<std::string> toSound;
  for (int i = start; i < 2; ++i) toSound.push_back("ctrl+Page_Down");
  toSound.push_back("Escape");
  std::thread keys = drive("Settings", toSound);
  EXPECT_EQ(sheet.show(nullptr), 0);
  keys.join();
  EXPECT_EQ(vnSheetStartPage(3), 2);
  keys = drive("Settings", {"ctrl+Page_Up", "Escape"});
  EXPECT_EQ(sheet.show(nullptr), 0);
  keys.join();
  EXPECT_EQ(vnSheetStartPage(3), 1);
}

}  // namespace
