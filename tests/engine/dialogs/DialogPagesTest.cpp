// The settings pages' rules on controls that only keep their state: what each page shows from the
// settings and the sound system, what reaches them live, on apply and on cancel, and the tables.
#include "engine/dialogs/DialogPages.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/app/QelApp.h"
#include "platform/app/QelResource.h"
#include "platform/font/QelFont.h"
#include "platform/pixmap/QelPixmap.h"
#include "resources/VNResources.h"
#include "tests/common/LogCapture.h"
#include "tests/common/QelTestFont.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

class FakeControls : public IDialogControls {
 public:
  struct Control {
    bool checked = false, enabled = true;
    int low = 0, high = 100, pos = 0;
    std::string text;
    std::vector<std::string> list;
    int selection = -1;
  };
  void check(int id, bool on) override { c[id].checked = on; }
  bool checked(int id) override { return c[id].checked; }
  void enable(int id, bool on) override { c[id].enabled = on; }
  void setTrackRange(int id, int low, int high) override {
    c[id].low = low;
    c[id].high = high;
  }
  void setTrackPos(int id, int pos) override { c[id].pos = std::clamp(pos, c[id].low, c[id].high); }
  int trackPos(int id) override { return c[id].pos; }
  void setText(int id, const char* text) override { c[id].text = text; }
  void addListString(int id, const char* text) override {
    auto& l = c[id].list;
    l.insert(std::upper_bound(l.begin(), l.end(), std::string(text)), text);
  }
  int listCount(int id) override { return static_cast<int>(c[id].list.size()); }
  std::string listText(int id, int index) override { return c[id].list.at(static_cast<size_t>(index)); }
  int listSelection(int id) override { return c[id].selection; }
  void setListSelection(int id, int index) override { c[id].selection = index; }
  void invalidate() override { ++repaints; }
  void endDialog(int result) override { ended = result; }
  // A drawn control of 100 x 80 pixels; `drawing` names the control the window system is drawing.
  bool beginPaint(int id, DialogCanvas* canvas) override {
    if (id != drawing) return false;
    if (!colour) colour.reset(qelPixmapCreate(100, 80, QEL_FORMAT_XRGB32));
    if (!alpha) alpha.reset(qelPixmapCreate(100, 80, QEL_FORMAT_8));
    qelPixmapFill(colour.get(), 0x123456);  // what was there before
    *canvas = DialogCanvas{colour.get(), alpha.get(), 100, 80, 0xC0C0C0, 0x000080};
    return true;
  }
  void endPaint(int id) override { painted.push_back(id); }

  struct PixmapFree {
    void operator()(QelPixmap* p) const { qelPixmapDestroy(p); }
  };
  std::map<int, Control> c;
  int repaints = 0;
  int ended = 0;
  int drawing = 0;
  std::unique_ptr<QelPixmap, PixmapFree> colour, alpha;
  std::vector<int> painted;
};

// The sound system's script methods the sound page calls, recording every change.
class FakeSoundSystem : public VNEngineSound {
 public:
  explicit FakeSoundSystem(VNEngine* engine) : VNEngineSound(engine) {}
  const char* typeName() const override { return "SoundSystem"; }
  void update(bool, bool) override {}
  void invoke(IScriptThread* args, int id) override {
    const int mode = args->argInt(0, 0);
    switch (id) {
      case 3: volume[mode] = args->argInt(1, 0); changes.push_back("volume " + std::to_string(mode) + " " + std::to_string(volume[mode])); break;
      case 4: args->setResultInt(volume.count(mode) ? volume[mode] : 256); break;
      case 5: enabled[mode] = args->argBool(1, true); changes.push_back("enable " + std::to_string(mode) + " " + std::to_string(enabled[mode])); break;
      case 6: args->setResultBool(enabled.count(mode) ? enabled[mode] : true); break;
      case 7: args->setResultInt(256); break;
      default: break;
    }
  }
  static void mergeMethodTables(VNMethodMap& map) {
    static const MethodEntry table[] = {{"setVolume", 3}, {"getVolume", 4}, {"setEnable", 5},
                                        {"getEnable", 6}, {"getDefaultVolume", 7}, {nullptr, 0}};
    VNObject::mergeMethodTables(map);
    vnMergeMethodTable(map, table);
  }
  std::map<int, int> volume;
  std::map<int, bool> enabled;
  std::vector<std::string> changes;
};

FakeSoundSystem* gSound = nullptr;

uintptr_t command(unsigned id, unsigned code = 0) { return id | (code << 16); }

class DialogPagesTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    qelAppInit(vnResources());
    vnRegisterTypeOnce<RegistTypeFactoryNoCreate<FakeSoundSystem>>("SoundSystem");
    vnSetSoundFactory([](VNEngine* e, int, int) -> VNEngineSound* { return gSound = new FakeSoundSystem(e); });
    engine_ = std::make_unique<VNEngine>(game_);
  }
  void TearDown() override {
    engine_.reset();
    gSound = nullptr;
    qelAppInit(nullptr);
    EngineFixture::TearDown();
  }
  VNUserSettings& settings() { return engine_->settings(); }
  std::unique_ptr<VNEngine> engine_;
  FakeControls d;
};

TEST(DialogTablesTest, SpeedsAndVolumePositions) {
  const std::pair<int, int> speeds[] = {{300, 0}, {200, 1}, {100, 2}, {33, 3}, {10, 4}, {0, 5}, {2, 2}, {50, 2}};
  for (auto [speed, index] : speeds) EXPECT_EQ(vnTextSpeedIndex(speed), index) << speed;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(vnTextSpeedIndex(vnTextSpeedOfIndex(i)), i);
  const int volumes[12] = {1, 24, 47, 70, 93, 116, 140, 163, 186, 209, 232, 255};
  for (int p = 0; p < 12; ++p) EXPECT_EQ(vnSoundTrackVolume(p), volumes[p]) << p;
  const std::pair<int, int> positions[] = {{0, 0}, {23, 0}, {24, 1}, {255, 11}, {256, 11}, {128, 5}};
  for (auto [volume, pos] : positions) EXPECT_EQ(vnSoundTrackPos(volume), pos) << volume;
}

TEST(DialogResourcesTest, TemplatesAndTheVersionPictureAreInTheResources) {
  for (unsigned id : {115u, 117u, 119u, 120u}) EXPECT_NE(qelResourceFindData(vnResources(), "DIALOG", id), nullptr) << id;
  const QelDataResource* picture = qelResourceFindData(vnResources(), "BITMAP", 116);
  ASSERT_NE(picture, nullptr);
  ASSERT_GT(picture->size, 24u);
  EXPECT_EQ(std::string(picture->bytes, 8), "\x89PNG\r\n\x1a\n");
  auto be32 = [&](size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(picture->bytes) + at;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  };
  EXPECT_EQ(be32(16), 338u);  // the header's width and height: the width of the box
  EXPECT_EQ(be32(20), 96u);
}

TEST_F(DialogPagesTest, SystemPageKeepsTheEffectBitsWhileEffectsAreOff) {
  settings().eachEffectFlag = 0x5;
  settings().fastText = false;
  DialogSystem page(engine_.get());
  page.dialogProc(&d, DLG_WM_INITDIALOG, 0, 0);
  EXPECT_FALSE(d.checked(1024));
  EXPECT_TRUE(d.checked(1040));
  EXPECT_TRUE(d.checked(1043));
  EXPECT_FALSE(d.checked(1044));
  EXPECT_TRUE(d.checked(1045));
  page.dialogProc(&d, DLG_WM_COMMAND, command(1041), 0);
  for (int id = 1043; id <= 1048; ++id) {
    EXPECT_FALSE(d.checked(id)) << id;
    EXPECT_FALSE(d.c[id].enabled) << id;
  }
  page.dialogProc(&d, DLG_WM_COMMAND, command(1040), 0);
  EXPECT_TRUE(d.checked(1043));
  EXPECT_TRUE(d.checked(1045));
  EXPECT_TRUE(d.c[1043].enabled);
  d.check(1044, true);  // the click checks the box, the page toggles its bit
  page.dialogProc(&d, DLG_WM_COMMAND, command(1044), 0);
  d.check(1024, true);
  page.dialogProc(&d, DLG_WM_NOTIFY, 0, DLG_PSN_APPLY);
  EXPECT_EQ(settings().eachEffectFlag, 0x7);
  EXPECT_TRUE(settings().fastText);
  EXPECT_FALSE(settings().noEffect);
  // Defaults change the controls only, until an apply.
  page.dialogProc(&d, DLG_WM_COMMAND, command(1102), 0);
  EXPECT_EQ(settings().eachEffectFlag, 0x7);
  page.dialogProc(&d, DLG_WM_COMMAND, command(1), 0);
  EXPECT_EQ(settings().eachEffectFlag, 0xffff);
  EXPECT_EQ(d.ended, 1);  // run alone, command 1 ends it with OK
}

TEST_F(DialogPagesTest, TextPageShowsAndStoresTheTablesValues) {
  settings().autoWaitAdd = 5000;
  settings().autoWaitAddNoVoice = 1150;
  settings().textTrans = 0;
  settings().syncVoiceText = true;
  DialogFont page(engine_.get());
  page.dialogProc(&d, DLG_WM_INITDIALOG, 0, 0);
  EXPECT_EQ(d.c[1080].text, "標準");  // the default textSpeed 2 is not in the table
  EXPECT_EQ(d.c[1060].pos, 2);
  EXPECT_EQ(d.c[1061].pos, 30);
  EXPECT_EQ(d.c[1081].text, "5.0秒");  // the label shows the value itself
  EXPECT_EQ(d.c[1064].pos, 11);
  EXPECT_EQ(d.c[1084].text, "1.2秒");  // 1150 x 0.001 printed with one decimal
  EXPECT_EQ(d.c[1082].text, "100%");
  EXPECT_TRUE(d.checked(1053));  // method 1
  page.dialogProc(&d, DLG_WM_HSCROLL, 5, 1062);  // any scroll reads every trackbar
  EXPECT_TRUE(settings().syncVoiceText);          // the speed did not move
  page.dialogProc(&d, DLG_WM_NOTIFY, 0, DLG_PSN_APPLY);
  EXPECT_EQ(settings().textSpeed, 100);
  EXPECT_EQ(settings().autoWaitAdd, 3000);
  EXPECT_EQ(settings().autoWaitAddNoVoice, 1100);
  EXPECT_EQ(settings().textTrans, 100);
  d.c[1060].pos = 4;
  page.dialogProc(&d, DLG_WM_HSCROLL, 5, 1060);
  EXPECT_FALSE(settings().syncVoiceText);  // at once, before any apply
  EXPECT_EQ(d.c[1080].text, "超高速");
  page.dialogProc(&d, DLG_WM_COMMAND, command(1051), 0);
  EXPECT_TRUE(d.checked(1051));
  EXPECT_FALSE(d.checked(1053));
  page.dialogProc(&d, DLG_WM_COMMAND, command(1), 0);
  EXPECT_EQ(settings().textSpeed, 10);
  EXPECT_EQ(settings().textMethod, 2);
}

// OK stores the face the player sees chosen: the stored one when it is listed, the picked one, or
// the defaults' "ＭＳ 明朝"; a stored face the list does not hold is kept until the player picks
// another, although the first entry is shown in its place.
TEST_F(DialogPagesTest, TheTextPageStoresTheFaceThePlayerChose) {
  struct Case {
    const char* stored;
    int pick;       // the entry the player clicks, -1 none
    bool defaults;  // "Restore defaults" first
    int selected;   // the list's selection at init
    const char* expected;
  };
  const Case cases[] = {
      {"ＭＳ 明朝", -1, false, 1, "ＭＳ 明朝"},
      {"ＭＳ ゴシック", -1, false, 0, "ＭＳ ゴシック"},
      {"IPAGothic", -1, false, 0, "IPAGothic"},
      {"IPAGothic", 0, false, 0, "ＭＳ ゴシック"},
      {"IPAGothic", -1, true, 0, "ＭＳ 明朝"},
      {"ＭＳ 明朝", 0, false, 1, "ＭＳ ゴシック"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " pick " + std::to_string(c.pick) + (c.defaults ? " defaults" : ""));
    FakeControls controls;
    controls.addListString(1034, "ＭＳ 明朝");
    controls.addListString(1034, "ＭＳ ゴシック");
    settings().fontFace = c.stored;
    DialogFont page(engine_.get());
    page.dialogProc(&controls, DLG_WM_INITDIALOG, 0, 0);
    ASSERT_EQ(controls.listCount(1034), 2);
    EXPECT_EQ(controls.listSelection(1034), c.selected);
    if (c.defaults) page.dialogProc(&controls, DLG_WM_COMMAND, command(1102), 0);
    if (c.pick >= 0) {
      controls.setListSelection(1034, c.pick);
      page.dialogProc(&controls, DLG_WM_COMMAND, command(1034, DLG_LBN_SELCHANGE), 0);
    }
    page.dialogProc(&controls, DLG_WM_COMMAND, command(1), 0);
    EXPECT_EQ(settings().fontFace, c.expected);
    page.dialogProc(&controls, DLG_WM_DESTROY, 0, 0);
  }
}

TEST_F(DialogPagesTest, TheTextPageDrawsTheChosenFaceInItsPreview) {
  qelFontModuleStart();  // its stop closes the faces the preview opened
  const std::string fontFile = qelTestFontInstall();
  DialogFont page(engine_.get());
  page.dialogProc(&d, DLG_WM_INITDIALOG, 0, 0);
  d.c[1034].list = {"QelBox"};
  d.c[1034].selection = -1;
  EXPECT_EQ(page.dialogProc(&d, DLG_WM_PAINT, 0, 0), 0);
  EXPECT_TRUE(d.painted.empty());  // nothing to repaint: no drawing
  d.drawing = 1030;
  // Without a selection the box is only filled.
  EXPECT_EQ(page.dialogProc(&d, DLG_WM_PAINT, 0, 0), 0);
  EXPECT_EQ(d.painted, std::vector<int>{1030});
  auto pixel = [this](int x, int y) {
    uint32_t word;
    std::memcpy(&word, qelPixmapAt(d.colour.get(), x, y), 4);
    return word & 0xFFFFFF;
  };
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(pixel(x, y), 0xC0C0C0u) << x << "," << y;
  // "あ" of the test face is a box x 1/8..7/8 of the size, 1/8..7/8 down from the cell's top. The
  // size is 80 % of 80 = 64, the cell at ((100 - 64) / 2, (80 - 64) / 2) = (18, 8).
  d.c[1034].selection = 0;
  page.dialogProc(&d, DLG_WM_PAINT, 0, 0);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool ink = x >= 26 && x < 74 && y >= 16 && y < 64;
      ASSERT_EQ(pixel(x, y), ink ? 0x000080u : 0xC0C0C0u) << x << "," << y;
    }
  qelFontModuleStop();
  std::filesystem::remove(fontFile);
}

TEST_F(DialogPagesTest, SoundPageChangesLiveAndCancelRestoresModeThreeFromModeTwo) {
  gSound->volume = {{1, 0}, {2, 200}, {3, 50}, {9999, 256}};
  gSound->enabled = {{2, false}};
  DialogSound page(engine_.get());
  page.dialogProc(&d, DLG_WM_INITDIALOG, 0, 0);
  EXPECT_EQ(d.c[1070].pos, 0);
  EXPECT_EQ(d.c[1071].pos, 8);
  EXPECT_EQ(d.c[1072].pos, 11);
  EXPECT_FALSE(d.checked(1018));
  EXPECT_FALSE(d.c[1071].enabled);
  EXPECT_TRUE(d.checked(1105));  // voice_ky defaults to true
  page.dialogProc(&d, DLG_WM_HSCROLL, DLG_TB_ENDTRACK, 1070);  // released at 0: volume 1, never 0
  page.dialogProc(&d, DLG_WM_HSCROLL, 5, 1072);                // not the end of the track: nothing
  d.check(1018, true);
  page.dialogProc(&d, DLG_WM_COMMAND, command(1018), 0);
  EXPECT_TRUE(d.c[1071].enabled);
  EXPECT_EQ(gSound->changes, (std::vector<std::string>{"volume 1 1", "enable 2 1", "enable 3 1"}));
  gSound->changes.clear();
  d.check(1105, false);
  page.dialogProc(&d, DLG_WM_NOTIFY, 0, DLG_PSN_QUERYCANCEL);
  EXPECT_EQ(gSound->changes, (std::vector<std::string>{"enable 1 1", "enable 2 0", "enable 3 0", "enable 9999 1",
                                                       "volume 1 0", "volume 2 200", "volume 3 200", "volume 9999 256"}));
  gSound->changes.clear();
  d.check(1105, false);
  page.dialogProc(&d, DLG_WM_COMMAND, command(1), 0);
  bool voice = true;
  engine_->getUserBoolean("voice_ky", &voice, true);
  EXPECT_FALSE(voice);
  EXPECT_EQ(gSound->volume[9999], 255);  // the default 256 shows as 11 and applies as 255
}

TEST_F(DialogPagesTest, TheSheetStartsOnThePageLastActive) {
  const DialogPageProc pages[3] = {vnSystemPageProc, vnTextPageProc, vnSoundPageProc};
  DialogSystem system(engine_.get());
  DialogSound sound(engine_.get());
  vnSoundPageProc(&d, DLG_WM_INITDIALOG, 0, 0);
  vnSoundPageProc(&d, DLG_WM_NOTIFY, 0, DLG_PSN_SETACTIVE);
  vnSheetClosed(pages, 3);
  EXPECT_EQ(vnSheetStartPage(3), 2);
  EXPECT_EQ(vnSheetStartPage(2), 0);  // out of range for a smaller sheet
  vnSheetClosed(pages, 2);             // the last active page is not in it: kept
  EXPECT_EQ(vnSheetStartPage(3), 2);
  vnSystemPageProc(&d, DLG_WM_NOTIFY, 0, DLG_PSN_SETACTIVE);
  vnSheetClosed(pages, 3);
  EXPECT_EQ(vnSheetStartPage(3), 0);
}

TEST_F(DialogPagesTest, TheVersionBoxNamesTheEngine) {
  DialogVersion box(engine_.get());
  box.dialogProc(&d, DLG_WM_INITDIALOG, 0, 0);
  EXPECT_EQ(d.c[1006].text, " version 0.00     VNEngine version 4.10");
  box.dialogProc(&d, DLG_WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(d.ended, 1);
}

// A dialog service that plays a fixed run of the window system over FakeControls: each dialog
// opens, then a dialog alone gets OK; a sheet shows its start page, switches to `switchTo` and
// is cancelled there.
struct ScriptedDialogs {
  static inline std::vector<int> templates;
  static inline int startPage = -1;
  static inline int switchTo = 0;
  static inline FakeControls* controls = nullptr;
  static int run(QelWindow*, const QelDialogPage* page) {
    templates.push_back(page->templateId);
    controls->ended = 0;
    page->proc(page->object, controls, DLG_WM_INITDIALOG, 0, 0);
    page->proc(page->object, controls, DLG_WM_COMMAND, command(1), 0);
    return controls->ended;
  }
  static int sheet(QelWindow*, const char*, const QelDialogPage* pages, int count, int start) {
    startPage = start;
    for (int i = 0; i < count; ++i) {
      templates.push_back(pages[i].templateId);
      pages[i].proc(pages[i].object, controls, DLG_WM_INITDIALOG, 0, 0);
    }
    pages[start].proc(pages[start].object, controls, DLG_WM_NOTIFY, 0, DLG_PSN_SETACTIVE);
    pages[switchTo].proc(pages[switchTo].object, controls, DLG_WM_NOTIFY, 0, DLG_PSN_SETACTIVE);
    pages[switchTo].proc(pages[switchTo].object, controls, DLG_WM_NOTIFY, 0, DLG_PSN_QUERYCANCEL);
    return 0;
  }
};
const QelDialogEnv kScriptedDialogs = {"scripted", ScriptedDialogs::run, ScriptedDialogs::sheet};

TEST_F(DialogPagesTest, WithoutAWindowSystemNoDialogOpensAndTheLogSaysSo) {
  LogCapture log;
  DialogSystem page(engine_.get());
  EXPECT_EQ(page.doModal(nullptr), 2);
  EXPECT_NE(log.taken().find("no dialogs: dialog 117 not shown"), std::string::npos);
  DialogSheet sheet(nullptr);
  EXPECT_EQ(sheet.show(nullptr), 0);
  EXPECT_EQ(log.taken(), "");  // a sheet without pages does not open at all
  sheet.addPage(&page);
  EXPECT_EQ(sheet.show(nullptr), 0);
  EXPECT_NE(log.taken().find("no dialogs: property sheet of 1 pages not shown"), std::string::npos);
}

TEST_F(DialogPagesTest, TheSheetRunsThePagesInOrderAndReopensOnTheLastActive) {
  ScriptedDialogs::controls = &d;
  ScriptedDialogs::templates.clear();
  gsQelDialogEnv = &kScriptedDialogs;
  {
    DialogSystem system(engine_.get());
    DialogFont text(engine_.get());
    DialogSound sound(engine_.get());
    EXPECT_EQ(system.doModal(nullptr), 1);  // OK alone applies and ends with 1
    DialogSheet sheet("x");
    sheet.addPage(&system);
    sheet.addPage(&text);
    sheet.addPage(&sound);
    ScriptedDialogs::switchTo = 2;
    EXPECT_EQ(sheet.show(nullptr), 0);
    const int first = ScriptedDialogs::startPage;
    ScriptedDialogs::switchTo = 1;
    sheet.show(nullptr);
    EXPECT_EQ(ScriptedDialogs::startPage, 2);  // closed on the sound page last time
    sheet.show(nullptr);
    EXPECT_EQ(ScriptedDialogs::startPage, 1);
    EXPECT_GE(first, 0);
  }
  gsQelDialogEnv = nullptr;
  const std::vector<int> expected = {117, 117, 120, 119, 117, 120, 119, 117, 120, 119};
  EXPECT_EQ(ScriptedDialogs::templates, expected);
}

}  // namespace
