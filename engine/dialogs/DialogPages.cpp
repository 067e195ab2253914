// The settings pages in order: shared helpers, the system page, the text page, the sound page, the
// dialogs run alone (version box and pages), the sheet's start page. Every change a page makes
// goes to the engine's settings in memory (written to user.db when the engine goes) or to the
// sound system, and apply ends with the reconfig of every object a script holds.
#include "engine/dialogs/DialogPages.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "engine/core/VNEngine.h"
#include "engine/core/VNEngineServices.h"
#include "engine/object/VNCallArgs.h"
#include "engine/script/VNLua.h"
#include "platform/app/QelApp.h"
#include "platform/app/QelResource.h"
#include "platform/font/QelFont.h"
#include "platform/pixmap/QelPixmap.h"
#include "resources/VNResources.h"

namespace {

// These are the results a procedure returns. kTrue tells the dialog layer that the message was
// handled.
constexpr intptr_t kTrue = 1;
constexpr intptr_t kFalse = 0;

// A command's wParam carries the control id in its low 16 bits and the notification code in its
// high 16. For example, code 1 from control 1034 arrives as (1 << 16) | 1034.
unsigned commandId(uintptr_t wParam) { return static_cast<unsigned>(wParam & 0xFFFF); }
unsigned commandCode(uintptr_t wParam) { return static_cast<unsigned>((wParam >> 16) & 0xFFFF); }

void reconfigAll(VNEngine* engine) {
  if (engine && engine->scripting()) engine->scripting()->reconfigAll();
}

DialogPageProc gLastActivePageProc = nullptr;  // the page that became active last
// This is the index of the page the next sheet opens on. vnSheetClosed updates it and
// vnSheetStartPage checks it against the page count.
int gSheetStartPage = 0;

// Notifications shared by the pages; true when the message was one.
bool pageNotify(unsigned message, intptr_t lParam, DialogPageProc self, void (*onActive)(IDialogControls*),
                void (*onApply)(), void (*onCancel)(), IDialogControls* dialog) {
  // Every notify message counts as handled, even one with a code not listed here. The notification
  // code is lParam itself.
  if (message != DLG_WM_NOTIFY) return false;
  switch (static_cast<int>(lParam)) {
    case DLG_PSN_SETACTIVE:
      gLastActivePageProc = self;
      if (onActive) onActive(dialog);
      break;
    case DLG_PSN_APPLY:
      if (onApply) onApply();
      break;
    case DLG_PSN_QUERYCANCEL:
      if (onCancel) onCancel();
      break;
    default: break;
  }
  return true;
}

// ---- the system page -------------------------------------------------------------------------

VNEngine* gSystemEngine = nullptr;
int gEffectsChoice = 0;  // 0 effects used, 1 not used
int gEffectFlags = 0;    // the working eachEffectFlag
IDialogControls* gSystemDialog = nullptr;

enum {
  ID_FAST_TEXT = 1024,
  ID_SKIP_ALL = 1025,
  ID_SYNC_TEXT = 1026,
  ID_SYNC_CODE = 1027,
  ID_HIDE_WITH_VOICE = 1028,
  ID_SKIP_EFFECT = 1030,
  ID_EFFECTS_USED = 1040,
  ID_EFFECTS_NOT_USED = 1041,
  ID_EFFECT_FIRST = 1043,  // six boxes, bits 0..5
  ID_DEFAULTS = 1102,
};

// When effects are not used, all six boxes are shown unchecked and disabled, but gEffectFlags is
// kept. Choosing "used" again shows the earlier boxes.
void showEffectBoxes(IDialogControls* d) {
  for (int i = 0; i < 6; ++i) {
    d->check(ID_EFFECT_FIRST + i, gEffectsChoice == 1 ? false : (gEffectFlags >> i) & 1);
    d->enable(ID_EFFECT_FIRST + i, gEffectsChoice != 1);
  }
}

void checkEffectsRadio(IDialogControls* d) {
  d->check(ID_EFFECTS_USED, gEffectsChoice == 0);
  d->check(ID_EFFECTS_NOT_USED, gEffectsChoice == 1);
}

// The effect choice and flags come from the globals rather than the boxes, because disabled boxes
// do not show the flags. The flags are written even when effects are not used.
void systemApply() {
  IDialogControls* d = gSystemDialog;
  if (!d || !gSystemEngine) return;
  VNUserSettings& s = gSystemEngine->settings();
  s.fastText = d->checked(ID_FAST_TEXT);
  s.skipAllText = d->checked(ID_SKIP_ALL);
  s.skipEffect = d->checked(ID_SKIP_EFFECT);
  s.noEffect = gEffectsChoice != 0;
  s.eachEffectFlag = gEffectFlags;
  s.syncVoiceText = d->checked(ID_SYNC_TEXT);
  s.syncVoiceCode = d->checked(ID_SYNC_CODE);
  s.noDispMsgWinWithVoice = d->checked(ID_HIDE_WITH_VOICE);
  reconfigAll(gSystemEngine);
}

// The text page can clear syncVoiceText while the sheet is open, so this box is read from the
// settings again each time this page becomes active.
void systemActive(IDialogControls* d) {
  if (gSystemEngine) d->check(ID_SYNC_TEXT, gSystemEngine->settings().syncVoiceText);
}

// This changes only the controls and the globals; the settings change when apply runs. The value
// 0xffff sets all six shown bits, along with higher bits that no box shows.
void systemDefaults(IDialogControls* d) {
  d->check(ID_FAST_TEXT, true);
  d->check(ID_SKIP_ALL, false);
  d->check(ID_SKIP_EFFECT, true);
  gEffectsChoice = 0;
  checkEffectsRadio(d);
  gEffectFlags = 0xffff;
  showEffectBoxes(d);
  d->check(ID_SYNC_TEXT, false);
  d->check(ID_SYNC_CODE, true);
  d->check(ID_HIDE_WITH_VOICE, false);
}

// ---- the text page ---------------------------------------------------------------------------

struct SpeedRow {
  int textSpeed;
  const char* name;
};
// The trackbar position 0..5 indexes this table. textSpeed is the value written to the settings,
// and name is the text shown beside the trackbar.
const SpeedRow kSpeeds[6] = {{300, "超低速"}, {200, "低速"}, {100, "標準"}, {33, "高速"}, {10, "超高速"}, {0, "瞬間表示"}};

VNEngine* gTextEngine = nullptr;
IDialogControls* gTextDialog = nullptr;
int gSpeedIndex = 2;
int gWaitAdd = 0, gWaitMul = 0, gWaitAddNoVoice = 0, gWaitMulNoVoice = 0;  // ms
int gTextMethod = 1;
int gOpacityStep = 10;  // 1..10
bool gFaceUnlisted = false;  // the stored face is not in the list; the selection stands in for it

enum {
  ID_SPEED = 1060,
  ID_SPEED_NAME = 1080,
  ID_WAIT_ADD = 1061,
  ID_WAIT_ADD_TEXT = 1081,
  ID_WAIT_MUL = 1063,
  ID_WAIT_MUL_TEXT = 1083,
  ID_WAIT_ADD_NV = 1064,
  ID_WAIT_ADD_NV_TEXT = 1084,
  ID_WAIT_MUL_NV = 1065,
  ID_WAIT_MUL_NV_TEXT = 1085,
  ID_OPACITY = 1062,
  ID_OPACITY_TEXT = 1082,
  ID_METHOD_FIRST = 1050,  // 1050..1055
  ID_FACE_LIST = 1034,
  ID_PREVIEW = 1030,
};

constexpr int kPreviewChar = 0x82A0;  // "あ"

// The method each radio id 1050..1055 stands for.
const int kMethodOfRadio[6] = {0, 2, 4, 1, 3, 5};

// Shows milliseconds as seconds with one decimal, so 1100 becomes "1.1秒".
void setSeconds(IDialogControls* d, int id, int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f秒", ms * 0.001);
  d->setText(id, text);
}
void setMs(IDialogControls* d, int id, int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%dms", ms);
  d->setText(id, text);
}

// The wait-add trackbars move in steps of 100 ms, so 1100 ms sits at position 11. The multiplier
// trackbars show milliseconds directly. The opacity step is shown as a percentage, so 7 appears as
// "70%".
void textRefresh(IDialogControls* d) {
  d->setText(ID_SPEED_NAME, kSpeeds[gSpeedIndex].name);
  d->setTrackPos(ID_SPEED, gSpeedIndex);
  setSeconds(d, ID_WAIT_ADD_TEXT, gWaitAdd);
  d->setTrackPos(ID_WAIT_ADD, gWaitAdd / 100);
  setMs(d, ID_WAIT_MUL_TEXT, gWaitMul);
  d->setTrackPos(ID_WAIT_MUL, gWaitMul);
  setSeconds(d, ID_WAIT_ADD_NV_TEXT, gWaitAddNoVoice);
  d->setTrackPos(ID_WAIT_ADD_NV, gWaitAddNoVoice / 100);
  setMs(d, ID_WAIT_MUL_NV_TEXT, gWaitMulNoVoice);
  d->setTrackPos(ID_WAIT_MUL_NV, gWaitMulNoVoice);
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", gOpacityStep * 10);
  d->setText(ID_OPACITY_TEXT, text);
  d->setTrackPos(ID_OPACITY, gOpacityStep);
}

// Method 1 is found at radio 3, so only 1053 is checked. A method that is not in kMethodOfRadio
// leaves every radio as it was.
void checkMethodRadio(IDialogControls* d, int method) {
  for (int i = 0; i < 6; ++i) {
    if (kMethodOfRadio[i] != method) continue;
    for (int j = 0; j < 6; ++j) d->check(ID_METHOD_FIRST + j, j == i);
    return;
  }
}

// False when the face is not in the list and the first entry stands in for it.
bool selectFace(IDialogControls* d, const char* face) {
  const int count = d->listCount(ID_FACE_LIST);
  for (int i = 0; i < count; ++i) {
    // Face names are matched without regard to letter case.
    if (strcasecmp(d->listText(ID_FACE_LIST, i).c_str(), face) == 0) {
      d->setListSelection(ID_FACE_LIST, i);
      return true;
    }
  }
  // When the list is empty, nothing is selected and the result is false.
  if (count > 0) d->setListSelection(ID_FACE_LIST, 0);
  return false;
}

// The faces come from script calls on the display object. If the count call fails the list stays
// empty, and a name that comes back null is skipped.
void fillFaces(IDialogControls* d) {
  VNObject* display = gTextEngine ? gTextEngine->display() : nullptr;
  VNCallArgs countArgs;
  if (!vnCallMethod(display, "getFontNumber", countArgs)) return;
  const int count = countArgs.resultInt();
  for (int i = 0; i < count; ++i) {
    VNCallArgs nameArgs({VNCallArgs::n(i)});
    vnCallMethod(display, "getFontName", nameArgs);
    if (const char* name = nameArgs.resultString()) d->addListString(ID_FACE_LIST, name);
  }
}

void textApply() {
  IDialogControls* d = gTextDialog;
  if (!d || !gTextEngine) return;
  VNUserSettings& s = gTextEngine->settings();
  s.textSpeed = kSpeeds[gSpeedIndex].textSpeed;
  s.autoWaitAdd = gWaitAdd;
  s.autoWaitMul = gWaitMul;
  s.autoWaitAddNoVoice = gWaitAddNoVoice;
  s.autoWaitMulNoVoice = gWaitMulNoVoice;
  s.textMethod = gTextMethod;
  // The step runs from 1 to 10, so textTrans is stored as 10 to 100.
  s.textTrans = gOpacityStep * 10;
  // A stored face the list does not hold stays until the player picks one: the entry shown in its
  // place was never chosen.
  if (int selected = d->listSelection(ID_FACE_LIST); selected >= 0 && !gFaceUnlisted) {
    s.fontFace = d->listText(ID_FACE_LIST, selected);
  }
  reconfigAll(gTextEngine);
}

// The face preview: "あ" in the chosen face, 80 % of the box high, centred in the box.
void paintPreview(IDialogControls* d) {
  DialogCanvas canvas{};
  // When painting cannot begin, nothing is drawn and endPaint is not called.
  if (!d->beginPaint(ID_PREVIEW, &canvas)) return;
  qelPixmapFill(canvas.colour, canvas.buttonFace);
  const int selected = d->listSelection(ID_FACE_LIST);
  // For example, a box 50 high gives h 40, and the character is drawn at x (width - 40) / 2 and y
  // 5.
  const int h = canvas.height * 80 / 100;
  if (selected >= 0 && h > 0) {
    const std::string face = d->listText(ID_FACE_LIST, selected);
    // The font is created for each paint and destroyed right after drawing.
    if (QelFont* font = qelFontCreate(h, QEL_FONT_FACE_TEXT, face.c_str())) {
      qelFontDrawChar(font, canvas.colour, canvas.alpha, canvas.buttonText, (canvas.width - h) / 2,
                      (canvas.height - h) / 2, kPreviewChar);
      qelFontDestroy(font);
    }
  }
  d->endPaint(ID_PREVIEW);
}

void textDefaults(IDialogControls* d) {
  gSpeedIndex = 2;
  gWaitAdd = 0;
  gWaitMul = 0;
  gWaitAddNoVoice = 1100;
  gWaitMulNoVoice = 10;
  gOpacityStep = 10;
  textRefresh(d);
  gTextMethod = 1;
  checkMethodRadio(d, gTextMethod);
  selectFace(d, "ＭＳ 明朝");
  // Clearing gFaceUnlisted lets the next apply store the selected entry, even when the default
  // face was not found and the first entry stands in for it.
  gFaceUnlisted = false;
  d->invalidate();
}

// ---- the sound page --------------------------------------------------------------------------

VNEngine* gSoundEngine = nullptr;
IDialogControls* gSoundDialog = nullptr;
const int kPageModes[3] = {1, 2, 9999};  // the modes of the three check boxes and trackbars
// The enable states, volumes and hero-voice flag read when the page opens. soundCancel puts them
// back.
bool gSavedEnable[3] = {true, true, true};
int gSavedVolume[3] = {256, 256, 256};
bool gSavedVoice = true;

enum {
  ID_MUSIC = 1017,
  ID_EFFECTS = 1018,
  ID_VOICES = 1023,
  ID_MUSIC_VOLUME = 1070,
  ID_EFFECTS_VOLUME = 1071,
  ID_VOICES_VOLUME = 1072,
  ID_HERO_VOICE = 1105,
};
const int kEnableIds[3] = {ID_MUSIC, ID_EFFECTS, ID_VOICES};
const int kVolumeIds[3] = {ID_MUSIC_VOLUME, ID_EFFECTS_VOLUME, ID_VOICES_VOLUME};

VNObject* soundSystem() { return gSoundEngine ? gSoundEngine->soundSystem() : nullptr; }

// Answers 0 when the call fails.
int soundQuery(const char* method, int mode) {
  VNCallArgs args({VNCallArgs::n(mode)});
  return vnCallMethod(soundSystem(), method, args) ? args.resultInt() : 0;
}
void setEnable(int mode, bool on) {
  VNCallArgs args({VNCallArgs::n(mode), VNCallArgs::b(on)});
  vnCallMethod(soundSystem(), "setEnable", args);
}
void setVolume(int mode, int volume) {
  VNCallArgs args({VNCallArgs::n(mode), VNCallArgs::n(volume)});
  vnCallMethod(soundSystem(), "setVolume", args);
}

// The modes a page row stands for: the effects row also sets mode 3.
void setRowEnable(int row, bool on) {
  setEnable(kPageModes[row], on);
  // Row 1 is the effects row.
  if (row == 1) setEnable(3, on);
}
void setRowVolume(int row, int volume) {
  setVolume(kPageModes[row], volume);
  if (row == 1) setVolume(3, volume);
}

// A volume trackbar can be used only while its row's check box is checked.
void enableTrackbars(IDialogControls* d) {
  for (int row = 0; row < 3; ++row) d->enable(kVolumeIds[row], d->checked(kEnableIds[row]));
}

void soundApply() {
  IDialogControls* d = gSoundDialog;
  if (!d || !gSoundEngine) return;
  for (int row = 0; row < 3; ++row) setRowEnable(row, d->checked(kEnableIds[row]));
  gSoundEngine->setUserBoolean("voice_ky", d->checked(ID_HERO_VOICE));
  // Each trackbar position is turned back into a volume with vnSoundTrackVolume.
  for (int row = 0; row < 3; ++row) setRowVolume(row, vnSoundTrackVolume(d->trackPos(kVolumeIds[row])));
  reconfigAll(gSoundEngine);
}

// Clicking a check box and finishing a drag already change the sound system while the page is
// open. Cancel undoes those changes with the values saved at INITDIALOG.
void soundCancel() {
  if (!gSoundEngine) return;
  for (int row = 0; row < 3; ++row) setRowEnable(row, gSavedEnable[row]);
  for (int row = 0; row < 3; ++row) setRowVolume(row, gSavedVolume[row]);
  gSoundEngine->setUserBoolean("voice_ky", gSavedVoice);
}

// Only the controls change here. The default volumes reach the sound system at apply or at the
// next finished drag.
void soundDefaults(IDialogControls* d) {
  for (int row = 0; row < 3; ++row) {
    d->check(kEnableIds[row], true);
    d->setTrackPos(kVolumeIds[row], vnSoundTrackPos(soundQuery("getDefaultVolume", kPageModes[row])));
  }
  d->check(ID_HERO_VOICE, true);
  enableTrackbars(d);
}

}  // namespace

// The index is clamped first, so -3 gives 300 and 9 gives 0.
int vnTextSpeedOfIndex(int index) { return kSpeeds[index < 0 ? 0 : index > 5 ? 5 : index].textSpeed; }

int vnTextSpeedIndex(int textSpeed) {
  for (int i = 0; i < 6; ++i) {
    if (kSpeeds[i].textSpeed == textSpeed) return i;
  }
  // A speed missing from kSpeeds maps to the 100 row. For example, 50 shows as index 2, and the
  // next apply stores 100.
  return 2;
}

// Maps a volume to a trackbar position from 0 to 11, truncating. For example, 128 gives 5 and 256
// gives 11.
int vnSoundTrackPos(int volume) { return volume * 11 / 255; }

// The reverse mapping: position 5 gives 116, which maps back to 5; position 11 gives 255; position
// 0 gives 1.
int vnSoundTrackVolume(int pos) { return pos == 11 ? 255 : pos * 255 / 11 + 1; }

intptr_t vnSystemPageProc(IDialogControls* d, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (pageNotify(message, lParam, vnSystemPageProc, systemActive, systemApply, nullptr, d)) return kTrue;
  switch (message) {
    case DLG_WM_INITDIALOG: {
      gSystemDialog = d;
      // Without an engine the controls keep their template state, and systemApply returns early.
      if (!gSystemEngine) return kTrue;
      const VNUserSettings& s = gSystemEngine->settings();
      d->check(ID_FAST_TEXT, s.fastText);
      d->check(ID_SKIP_ALL, s.skipAllText);
      d->check(ID_SKIP_EFFECT, s.skipEffect);
      gEffectsChoice = s.noEffect ? 1 : 0;
      checkEffectsRadio(d);
      gEffectFlags = s.eachEffectFlag;
      showEffectBoxes(d);
      d->check(ID_SYNC_TEXT, s.syncVoiceText);
      d->check(ID_SYNC_CODE, s.syncVoiceCode);
      d->check(ID_HIDE_WITH_VOICE, s.noDispMsgWinWithVoice);
      return kTrue;
    }
    case DLG_WM_COMMAND: {
      const unsigned id = commandId(wParam);
      if (id == 1) {
        systemApply();
      } else if (id == ID_EFFECTS_USED || id == ID_EFFECTS_NOT_USED) {
        gEffectsChoice = id == ID_EFFECTS_USED ? 0 : 1;
        checkEffectsRadio(d);
        showEffectBoxes(d);
      } else if (id >= ID_EFFECT_FIRST && id < ID_EFFECT_FIRST + 6) {
        // Each box toggles one bit. For example, 1045 toggles bit 2, the value 4.
        gEffectFlags ^= 1 << (id - ID_EFFECT_FIRST);
        showEffectBoxes(d);
      } else if (id == ID_DEFAULTS) {
        systemDefaults(d);
      }
      return kTrue;
    }
    case DLG_WM_DESTROY:
      // The pointer is cleared only if it still names this dialog.
      if (gSystemDialog == d) gSystemDialog = nullptr;
      return kFalse;
    default: return kFalse;
  }
}

intptr_t vnTextPageProc(IDialogControls* d, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (pageNotify(message, lParam, vnTextPageProc, nullptr, textApply, nullptr, d)) return kTrue;
  switch (message) {
    case DLG_WM_INITDIALOG: {
      gTextDialog = d;
      if (!gTextEngine) return kTrue;
      const VNUserSettings& s = gTextEngine->settings();
      gSpeedIndex = vnTextSpeedIndex(s.textSpeed);
      gWaitAdd = s.autoWaitAdd;
      gWaitMul = s.autoWaitMul;
      gWaitAddNoVoice = s.autoWaitAddNoVoice;
      gWaitMulNoVoice = s.autoWaitMulNoVoice;
      gTextMethod = s.textMethod;
      // A stored 55 gives step 5, and the next apply stores 50. A value of 0 or 150 falls back to
      // step 10.
      gOpacityStep = s.textTrans / 10;
      if (gOpacityStep <= 0 || gOpacityStep > 10) gOpacityStep = 10;
      // The ranges are set before textRefresh positions the trackbars in them.
      d->setTrackRange(ID_SPEED, 0, 5);
      d->setTrackRange(ID_WAIT_ADD, 0, 30);
      d->setTrackRange(ID_WAIT_MUL, 0, 50);
      d->setTrackRange(ID_WAIT_ADD_NV, 0, 30);
      d->setTrackRange(ID_WAIT_MUL_NV, 0, 50);
      d->setTrackRange(ID_OPACITY, 1, 10);
      textRefresh(d);
      // The list has to be filled before selectFace can search it.
      fillFaces(d);
      gFaceUnlisted = !selectFace(d, s.fontFace.c_str());
      checkMethodRadio(d, gTextMethod);
      return kTrue;
    }
    case DLG_WM_HSCROLL: {
      // Every scroll reads all six trackbars again, not just the one that moved.
      const int speed = d->trackPos(ID_SPEED);
      // Another speed no longer matches the voice, so text and voice stop being kept in step.
      if (speed != gSpeedIndex && gTextEngine) gTextEngine->settings().syncVoiceText = false;
      gSpeedIndex = speed < 0 ? 0 : speed > 5 ? 5 : speed;
      gWaitAdd = d->trackPos(ID_WAIT_ADD) * 100;
      gWaitMul = d->trackPos(ID_WAIT_MUL);
      gWaitAddNoVoice = d->trackPos(ID_WAIT_ADD_NV) * 100;
      gWaitMulNoVoice = d->trackPos(ID_WAIT_MUL_NV);
      gOpacityStep = d->trackPos(ID_OPACITY);
      textRefresh(d);
      return kTrue;
    }
    case DLG_WM_COMMAND: {
      const unsigned id = commandId(wParam);
      if (id == ID_FACE_LIST) {
        if (commandCode(wParam) == DLG_LBN_SELCHANGE) {
          gFaceUnlisted = false;
          d->invalidate();
        }
        textApply();
      } else if (id == 1) {
        textApply();
      } else if (id >= ID_METHOD_FIRST && id < ID_METHOD_FIRST + 6) {
        gTextMethod = kMethodOfRadio[id - ID_METHOD_FIRST];
        // The clicked radio is matched by its control id, so no lookup through kMethodOfRadio is
        // needed.
        for (int j = 0; j < 6; ++j) d->check(ID_METHOD_FIRST + j, ID_METHOD_FIRST + j == static_cast<int>(id));
      } else if (id == ID_DEFAULTS) {
        textDefaults(d);
      }
      return kTrue;
    }
    case DLG_WM_PAINT:
      paintPreview(d);
      return kFalse;
    // Close is handled here with no action. DialogPage::dialogProc is what ends a dialog run
    // alone.
    case DLG_WM_CLOSE: return kTrue;
    case DLG_WM_DESTROY:
      if (gTextDialog == d) gTextDialog = nullptr;
      return kFalse;
    default: return kFalse;
  }
}

intptr_t vnSoundPageProc(IDialogControls* d, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (pageNotify(message, lParam, vnSoundPageProc, nullptr, soundApply, soundCancel, d)) return kTrue;
  switch (message) {
    case DLG_WM_INITDIALOG: {
      gSoundDialog = d;
      if (!gSoundEngine) return kTrue;
      for (int row = 0; row < 3; ++row) {
        // The saved state comes from the sound system, not from the settings.
        gSavedEnable[row] = soundQuery("getEnable", kPageModes[row]) != 0;
        d->check(kEnableIds[row], gSavedEnable[row]);
      }
      gSoundEngine->getUserBoolean("voice_ky", &gSavedVoice, true);
      d->check(ID_HERO_VOICE, gSavedVoice);
      for (int row = 0; row < 3; ++row) {
        // The range 0..11 matches the positions vnSoundTrackPos produces.
        d->setTrackRange(kVolumeIds[row], 0, 11);
        gSavedVolume[row] = soundQuery("getVolume", kPageModes[row]);
        d->setTrackPos(kVolumeIds[row], vnSoundTrackPos(gSavedVolume[row]));
      }
      enableTrackbars(d);
      return kTrue;
    }
    case DLG_WM_COMMAND: {
      const unsigned id = commandId(wParam);
      if (id == 1) {
        soundApply();
      } else if (id == 2) {
        soundCancel();
      } else if (id == ID_DEFAULTS) {
        soundDefaults(d);
      } else {
        // Clicking a row's check box changes the sound system at once and enables or disables its
        // trackbar.
        for (int row = 0; row < 3; ++row) {
          if (static_cast<int>(id) != kEnableIds[row]) continue;
          const bool on = d->checked(kEnableIds[row]);
          d->enable(kVolumeIds[row], on);
          setRowEnable(row, on);
        }
      }
      return kTrue;
    }
    case DLG_WM_HSCROLL:
      // Only the end of a drag sets a volume, and lParam names the trackbar that was dragged.
      if (wParam != DLG_TB_ENDTRACK) return kTrue;
      for (int row = 0; row < 3; ++row) {
        if (static_cast<int>(lParam) == kVolumeIds[row]) setRowVolume(row, vnSoundTrackVolume(d->trackPos(kVolumeIds[row])));
      }
      return kTrue;
    case DLG_WM_CLOSE: return kTrue;
    case DLG_WM_DESTROY:
      if (gSoundDialog == d) gSoundDialog = nullptr;
      return kTrue;
    default: return kFalse;
  }
}

// ---- the dialogs run alone -------------------------------------------------------------------

DialogSystem::DialogSystem(VNEngine* engine) { gSystemEngine = engine; }
// Each constructor sets the engine its page uses. A later dialog of the same kind replaces it, and
// destroying either dialog clears it.
DialogFont::DialogFont(VNEngine* engine) { gTextEngine = engine; }
DialogSound::DialogSound(VNEngine* engine) { gSoundEngine = engine; }
// The page state outlives the dialog; the engine it names may not.
DialogSystem::~DialogSystem() { gSystemEngine = nullptr; }
DialogFont::~DialogFont() { gTextEngine = nullptr; }
DialogSound::~DialogSound() { gSoundEngine = nullptr; }

intptr_t DialogPage::dialogProc(IDialogControls* d, unsigned message, uintptr_t wParam, intptr_t lParam) {
  // The page procedure runs first, so OK applies and id 2 cancels before the dialog ends. Ending
  // with 1 means OK, and ending with 2 means cancel or close.
  const intptr_t result = pageProc()(d, message, wParam, lParam);
  if (message == DLG_WM_CLOSE) d->endDialog(2);
  if (message == DLG_WM_COMMAND && commandId(wParam) == 1) d->endDialog(1);
  if (message == DLG_WM_COMMAND && commandId(wParam) == 2) d->endDialog(2);
  return result;
}

std::string vnVersionText(VNEngine* engine) {
  int version = 0;
  std::string title;
  engine->getSystemInt("version", &version, 0);
  engine->getSystemString("title", &title, "");
  char entry[256] = {};
  qelResourceLoadString(qelAppGetInstance(), VN_STR_ENGINE_VERSION, entry, sizeof entry);
  char text[256];
  // The version is read as hundredths, so 123 shows as "1.23" and 105 as "1.05".
  std::snprintf(text, sizeof text, "%s version %d.%02d     %s", title.c_str(), version / 100, version % 100, entry);
  return text;
}

intptr_t DialogVersion::dialogProc(IDialogControls* d, unsigned message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case DLG_WM_INITDIALOG: d->setText(1006, vnVersionText(engine_).c_str()); return kTrue;
    case DLG_WM_CLOSE: d->endDialog(2); return kTrue;
    case DLG_WM_COMMAND:
      if (commandId(wParam) == 1) d->endDialog(1);
      if (commandId(wParam) == 2) d->endDialog(2);
      return kTrue;
    case DLG_WM_LBUTTONUP:
    // Releasing either mouse button closes the box as OK.
    case DLG_WM_RBUTTONUP: d->endDialog(1); return kTrue;
    default: return kFalse;
  }
}

// ---- the sheet's start page ------------------------------------------------------------------

int vnSheetStartPage(int pageCount) { return gSheetStartPage >= 0 && gSheetStartPage < pageCount ? gSheetStartPage : 0; }

// Remembers the index of the page made active last. When no page matches it, the earlier start
// page is kept.
void vnSheetClosed(const DialogPageProc* pages, int pageCount) {
  for (int i = 0; i < pageCount; ++i) {
    if (pages[i] && pages[i] == gLastActivePageProc) {
      gSheetStartPage = i;
      return;
    }
  }
}

namespace {

// object is the DialogBase that doModal passed in.
intptr_t runDialogProc(void* object, IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam) {
  return static_cast<DialogBase*>(object)->dialogProc(dialog, message, wParam, lParam);
}

// A sheet page is driven by its plain procedure alone; the object only names it.
struct SheetPage {
  DialogPageProc proc;
};

intptr_t runPageProc(void* object, IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam) {
  DialogPageProc proc = static_cast<SheetPage*>(object)->proc;
  // A page with no procedure answers 0 to every message.
  return proc ? proc(dialog, message, wParam, lParam) : 0;
}

}  // namespace

int DialogBase::doModal(QelWindow* parent) {
  parent_ = parent;
  // This passes the dialog itself as the object and returns whatever qelDialogRun returns.
  QelDialogPage page{templateId(), runDialogProc, this};
  return qelDialogRun(parent_, &page);
}

int DialogSheet::show(QelWindow* parent) {
  parent_ = parent;
  // With no pages the sheet is not shown at all, and the result is 0.
  if (pages_.empty()) return 0;
  std::vector<SheetPage> procs;
  std::vector<DialogPageProc> order;
  // The reserve prevents reallocation while pages are added, so the pointers into procs that the
  // records hold stay valid until qelDialogSheet returns.
  procs.reserve(pages_.size());
  for (DialogBase* page : pages_) {
    procs.push_back({page->pageProc()});
    order.push_back(page->pageProc());
  }
  std::vector<QelDialogPage> records;
  for (size_t i = 0; i < pages_.size(); ++i) records.push_back({pages_[i]->templateId(), runPageProc, &procs[i]});
  const int count = static_cast<int>(records.size());
  // A null caption falls back to "設定". The sheet opens on the page that was active when the last
  // sheet closed.
  const int result = qelDialogSheet(parent_, caption_ ? caption_ : "設定", records.data(), count, vnSheetStartPage(count));
  vnSheetClosed(order.data(), count);
  return result;
}
