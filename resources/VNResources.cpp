/*
 * Declares the program's resources as constant tables: one accelerator table, two menus built from
 * shared item lists, one string, and the embedded SQL, dialog and picture data. All of them are
 * gathered into one resource set that vnResources hands out.
 */
#include "resources/VNResources.h"

#include <iterator>

#include "VNSqlResources.inc"

namespace {

// V marks a virtual-key entry; VA is the same key with Alt held.
constexpr uint8_t V = QEL_ACCEL_VIRTKEY;
constexpr uint8_t VA = QEL_ACCEL_VIRTKEY | QEL_ACCEL_ALT;

// Each entry is flags, key and the command it sends; the letter keys need Alt, the function keys
// do not, and Alt with Enter switches the screen mode.
const QelAccelEntry kAccelerators[] = {
    {VA, 'T', VN_CMD_BACK_TO_TITLE},   {VA, 'Q', VN_CMD_EXIT},
    {V, 0x72 /*F3*/, VN_CMD_SAVE},     {V, 0x71 /*F2*/, VN_CMD_LOAD},
    {V, 0x76 /*F7*/, VN_CMD_TOGGLE_WINDOWS}, {V, 0x70 /*F1*/, VN_CMD_VERSION},
    {VA, 0x0D /*Enter*/, VN_CMD_SCREEN_MODE}, {V, 0x77 /*F8*/, VN_CMD_BACKLOG},
    {V, 0x74 /*F5*/, VN_CMD_AUTO},     {V, 0x73 /*F4*/, VN_CMD_REPLAY_VOICE},
    {V, 0x75 /*F6*/, VN_CMD_SKIP},     {V, 0x78 /*F9*/, VN_CMD_SCENE_PANEL},
    {V, 0x79 /*F10*/, VN_CMD_COMMAND_PANEL}, {V, 0x7A /*F11*/, VN_CMD_SETTINGS_PANEL},
    {V, 0x7B /*F12*/, VN_CMD_SCRIPT_START},
};

// The table is found by the name ACCELERATOR, with its count taken from the array.
const QelAccelTable kAccelTables[] = {
    {"ACCELERATOR", kAccelerators, std::size(kAccelerators)},
};

// A command item carries its id and caption and no submenu.
constexpr QelMenuItem cmd(uint16_t id, const char* caption) {
  return QelMenuItem{QEL_MENU_COMMAND, id, caption, nullptr, 0};
}
constexpr QelMenuItem kSeparator = {QEL_MENU_SEPARATOR, 0, nullptr, nullptr, 0};
// popup takes its item count from the array's size, so a submenu can't be given a wrong length.
template <size_t N>
constexpr QelMenuItem popup(const char* caption, const QelMenuItem (&items)[N]) {
  return QelMenuItem{QEL_MENU_POPUP, 0, caption, items, N};
}

// Captions carry no mnemonics: Alt+T and Alt+Q belong to the accelerators.
const QelMenuItem kFileMenu[] = {
    cmd(VN_CMD_LOAD, "ロード\tF2"),
    cmd(VN_CMD_SAVE, "セーブ\tF3"),
    kSeparator,
    cmd(VN_CMD_BEHAVIOUR_SETTINGS, "動作設定"),
    cmd(VN_CMD_SCREEN_MODE, "画面モード切替\tAlt+Enter"),
    kSeparator,
    cmd(VN_CMD_BACK_TO_TITLE, "タイトルに戻る\tAlt+T"),
    cmd(VN_CMD_EXIT, "終了\tAlt+Q"),
};

// In captions, the part after a tab names the accelerator key of the same command, as in the file
// menu; the update items have no key.
const QelMenuItem kUpdateMenu[] = {
    cmd(VN_CMD_RUN_UPDATE, "アップデート実行"),
    cmd(VN_CMD_UPDATE_SETTINGS, "アップデート設定"),
};

const QelMenuItem kHelpMenu[] = {
    cmd(VN_CMD_WEB_SITE, "ホームページ"),
    kSeparator,
    cmd(VN_CMD_VERSION, "バージョン情報\tF1"),
};

// One list of items serves both top-level menus, so the debug menu always begins with exactly the
// main menu's items.
#define VN_MAIN_MENU_ITEMS                                 \
  popup("ファイル", kFileMenu),                            \
      cmd(VN_CMD_REPLAY_VOICE, "ボイス再生"),              \
      cmd(VN_CMD_AUTO, "オート"),                          \
      cmd(VN_CMD_SKIP, "スキップ"),                        \
      cmd(VN_CMD_TOGGLE_WINDOWS, "ウィンドウ消去"),        \
      cmd(VN_CMD_BACKLOG, "バックログ"),                   \
      popup("アップデート", kUpdateMenu),                  \
      popup("ヘルプ", kHelpMenu)

const QelMenuItem kMainMenu[] = {VN_MAIN_MENU_ITEMS};

const QelMenuItem kMemoryMenu[] = {
    cmd(VN_CMD_MEMORY_FILE, "ファイル出力"),
    cmd(VN_CMD_MEMORY_REFERENCE, "基準時間設定"),
    cmd(VN_CMD_MEMORY_ANALYSIS, "メモリ解析"),
};

const QelMenuItem kReadOrderMenu[] = {
    cmd(VN_CMD_READ_ARCHIVE_THEN_FOLDER, "アーカイブ→サブフォルダ"),
    cmd(VN_CMD_READ_FOLDER_THEN_ARCHIVE, "サブフォルダ→アーカイブ"),
    cmd(VN_CMD_READ_ARCHIVE_ONLY, "アーカイブのみ"),
    cmd(VN_CMD_READ_FOLDER_ONLY, "サブフォルダのみ"),
};

const QelMenuItem kDebugMenu[] = {
    cmd(VN_CMD_SCENE_PANEL, "シーンコントロールパネル\tF9"),
    cmd(VN_CMD_COMMAND_PANEL, "コマンドパネル\tF10"),
    cmd(VN_CMD_SETTINGS_PANEL, "設定パネル\tF11"),
    cmd(VN_CMD_SCRIPT_START, "スクリプト起動\tF12"),
    cmd(VN_CMD_DEVELOPER_HELP, "開発者ヘルプ"),
    cmd(VN_CMD_SCREEN_SAVE, "画面保存"),
    popup("メモリ表示", kMemoryMenu),
    popup("ファイル読み込み順", kReadOrderMenu),
};

// The debug menu repeats the main menu and adds the Debug popup; the program never loads it.
const QelMenuItem kDebugMainMenu[] = {VN_MAIN_MENU_ITEMS, popup("デバッグ", kDebugMenu)};

#undef VN_MAIN_MENU_ITEMS

// Menus are looked up by these names.
const QelMenuResource kMenus[] = {
    {"MYMENU", kMainMenu, std::size(kMainMenu)},
    {"DBGMENU", kDebugMainMenu, std::size(kDebugMainMenu)},
};

// The one string resource, under its id.
const QelStringResource kStrings[] = {
    {VN_STR_ENGINE_VERSION, "VNEngine version 4.10"},
};

// The SQL texts, the dialog templates and the pictures, without their terminating NUL.
const QelDataResource kData[] = {
    {"SQL", VN_SQL_SCENE_SCHEMA, kSql_scene, sizeof kSql_scene - 1},
    {"SQL", VN_SQL_IMAGE_SCHEMA, kSql_image, sizeof kSql_image - 1},
    {"SQL", VN_SQL_ENV_SCHEMA, kSql_env, sizeof kSql_env - 1},
    {"SQL", VN_SQL_WEATHER_SCHEMA, kSql_weather, sizeof kSql_weather - 1},
    {"DIALOG", 115, kUi_dialog115, sizeof kUi_dialog115 - 1},
    {"DIALOG", 117, kUi_dialog117, sizeof kUi_dialog117 - 1},
    {"DIALOG", 119, kUi_dialog119, sizeof kUi_dialog119 - 1},
    {"DIALOG", 120, kUi_dialog120, sizeof kUi_dialog120 - 1},
    {"BITMAP", 116, kPng_bitmap116, sizeof kPng_bitmap116 - 1},
};

// Every count is taken with std::size, so each table stays in step with its array.
const QelResourceSet kResources = {
    kAccelTables, std::size(kAccelTables), kMenus, std::size(kMenus),
    kStrings,     std::size(kStrings),     kData,  std::size(kData),
};

}  // namespace

// Returns the address of the static set, which stays valid for the whole run.
QelInstance vnResources() { return &kResources; }
