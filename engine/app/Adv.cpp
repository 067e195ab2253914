/*
 * Implements the application engine. The constructor reads the web-site variable and checks for
 * the updater, and onMenuCommand maps each menu id to a script, a mode toggle, a dialog page or
 * the updater. Once per frame, onFrame computes ten menu states and compares them, together with
 * the menu surface, with a cache. It rewrites the items only when something changed.
 */
#include "engine/app/Adv.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/VNEngineServices.h"
#include "engine/app/VNMain.h"
#include "engine/dialogs/DialogPages.h"
#include "platform/app/QelMessageBox.h"
#include "platform/app/QelShellOpen.h"
#include "platform/log/QelLog.h"
#include "resources/VNResources.h"

namespace {

// Only a web address goes to the desktop's opener: a game's text must not make it open a local
// file or start a program.
bool isWebAddress(const std::string& address) {
  const bool web = strncasecmp(address.c_str(), "https://", 8) == 0 || strncasecmp(address.c_str(), "http://", 7) == 0;
  return web && std::none_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

Adv::Adv(std::string baseFolder) : VNEngine(std::move(baseFolder)) {
  // -1 marks each state unknown, so the first onFrame finds the cache unlike the 0 or 1 states it
  // computes and writes every item.
  for (int& state : menuCache_) state = -1;
  setUserString("MINCHO", "ＭＳ 明朝");
  setUserString("GOTHIC", "ＭＳ ゴシック");
  // With no such variable the default leaves webSite_ empty, and the web-site item is gray.
  getSystemString("webSite", &webSite_, "");
  if (!webSite_.empty() && !isWebAddress(webSite_)) {
    qelLogPrintf(2, "system variable webSite is no http or https address; the web-site item stays gray: %s\n",
                 webSite_.c_str());
    webSite_.clear();
  }
  std::error_code error;
  // The error_code overload turns a missing or unreadable file into false instead of throwing from
  // the constructor.
  hasUpdater_ = std::filesystem::is_regular_file(basePath() + "updater.exe", error);
}

Adv::~Adv() = default;

void Adv::printMessageV(const char* format, va_list args) {
  // The notice is written only once per engine, before the first message reaches the base
  // printMessageV.
  if (!noticeShown_) {
    qelLogWrite(2, "問題が発生しました。この画面に出ている情報をサポート宛にご連絡下さい。\r\n");
    noticeShown_ = true;
  }
  VNEngine::printMessageV(format, args);
}

void Adv::onMenuCommand(unsigned id) {
  // With no display the owner is null, so boxes and dialogs open without an owner window.
  QelWindow* const owner = display() ? display()->gameWindow() : nullptr;
  switch (id) {
    case VN_CMD_BACK_TO_TITLE: confirmTitle(); break;
    case VN_CMD_EXIT: confirmExit(); break;
    case VN_CMD_SAVE: runScript("save", nullptr, true); break;
    case VN_CMD_LOAD: runScript("load", nullptr, true); break;
    case VN_CMD_TOGGLE_WINDOWS: if (display()) display()->setDispMode(nullptr, !display()->windowsHidden()); break;
    case VN_CMD_SCREEN_MODE: if (display()) display()->setScreenMode(!display()->fullScreen()); break;
    case VN_CMD_BACKLOG: runScript("logmode", nullptr, true); break;
    case VN_CMD_AUTO: setAutoMode(!autoMode()); break;
    case VN_CMD_REPLAY_VOICE: runScript("replayVoice", nullptr, false); break;
    case VN_CMD_SKIP: setSkipMode(!skipMode()); break;
    case VN_CMD_RUN_UPDATE:
      // Without an updater the command does nothing, even if it arrives while its item is gray.
      if (!hasUpdater_) break;
      if (qelMessageBox(owner, "システムをアップデートするにはゲームを終了する必要があります。\nよろしいですか？", "終了確認",
                        QEL_MB_YESNO | QEL_MB_ICONQUESTION) == QEL_IDYES) {
        // The flag is set before exit so that vnMain starts the updater once the run loop has
        // ended.
        vnRequestUpdate();
        exit();
      }
      break;
    case VN_CMD_UPDATE_SETTINGS:
      if (hasUpdater_) vnRunUpdaterConfig(basePath().c_str());
      break;
    case VN_CMD_SYSTEM_PAGE: {
      DialogSystem page(this);
      page.doModal(owner);
      break;
    }
    case VN_CMD_TEXT_PAGE: {
      DialogFont page(this);
      page.doModal(owner);
      break;
    }
    case VN_CMD_SOUND_PAGE: {
      DialogSound page(this);
      page.doModal(owner);
      break;
    }
    case VN_CMD_VERSION: {
      DialogVersion box(this);
      box.doModal(owner);
      break;
    }
    case VN_CMD_BEHAVIOUR_SETTINGS: {
      DialogSystem system(this);
      DialogFont text(this);
      DialogSound sound(this);
      // addPage takes the pages' addresses, so the three pages must stay alive while the sheet is
      // shown; they live until this block ends.
      DialogSheet sheet("動作設定");
      sheet.addPage(&system);
      sheet.addPage(&text);
      sheet.addPage(&sound);
      sheet.show(owner);
      break;
    }
    case VN_CMD_WEB_SITE:
      // The game's web page in the desktop's browser.
      if (!webSite_.empty()) qelShellOpen(owner, webSite_.c_str());
      break;
    default:
      break;
  }
}

void Adv::onFrame() {
  VNEngineDisplay* screen = display();
  if (!screen) return;
  // Hidden windows count only while not exiting, so during exit the hidden check clears and the
  // toggle depends on canDisp alone.
  const bool hidden = screen->windowsHidden() && !exiting();
  const int states[kMenuStates] = {
      canBack(),                          // scene playing
      canAuto(),                          // auto possible
      canSkip(),                          // skip possible
      screen->canDisp() || hidden,        // display toggle possible
      canSave() && !exclusiveBusy(),      // save possible
      autoMode(),
      skipMode(),
      hidden,                             // display-hidden check
      screen->fullScreen(),
      exclusiveBusy(),                    // busy
  };
  const IVNMenu* surface = screen->menu();
  // A different menu surface forces a full rewrite even when every state matches the cache.
  bool same = surface == menuSurface_;
  for (int i = 0; i < kMenuStates; ++i) same = same && states[i] == menuCache_[i];
  if (same) return;
  for (int i = 0; i < kMenuStates; ++i) menuCache_[i] = states[i];
  menuSurface_ = surface;

  auto enableOrGray = [this](unsigned id, bool enable) {
    if (enable) {
      enableMenuItem(id);
    } else {
      disableMenuItem(id);
    }
  };
  enableOrGray(VN_CMD_SAVE, states[4]);
  enableOrGray(VN_CMD_LOAD, states[4]);
  enableOrGray(VN_CMD_BACK_TO_TITLE, !states[9]);
  enableOrGray(VN_CMD_AUTO, states[1]);
  // The check mark is set only while the item is enabled, so a gray item keeps its last mark.
  if (states[1]) checkMenuItem(VN_CMD_AUTO, states[5]);
  enableOrGray(VN_CMD_SKIP, states[2]);
  if (states[2]) checkMenuItem(VN_CMD_SKIP, states[6]);
  enableOrGray(VN_CMD_REPLAY_VOICE, states[0]);
  enableOrGray(VN_CMD_BACKLOG, states[0]);
  enableOrGray(VN_CMD_TOGGLE_WINDOWS, states[3]);
  if (states[3]) checkMenuItem(VN_CMD_TOGGLE_WINDOWS, states[7]);
  // These three items are rewritten on every change, though their inputs are fixed once the
  // constructor ends.
  enableOrGray(VN_CMD_WEB_SITE, !webSite_.empty());
  enableOrGray(VN_CMD_RUN_UPDATE, hasUpdater_);
  enableOrGray(VN_CMD_UPDATE_SETTINGS, hasUpdater_);
  redrawMenuBar();
}
