// engine/dialogs: the settings pages (system, text, sound), the version box and the property
// sheet's choice of start page.
//
// Each page is a plain dialog procedure over the dialog's controls, addressed by the control ids
// of its template, so one procedure serves a page shown alone and a page of the sheet. A page
// keeps its engine and working values in file-static state (one dialog of each kind at a time).
// The window system stands behind IDialogControls; the procedures never touch it otherwise.
//
// Messages keep the dialog manager's numbers. WM_COMMAND carries the control id in the low word
// of wParam and the notification in the high word; WM_HSCROLL the scroll code in wParam and the
// trackbar's id in lParam; WM_NOTIFY the notification code in lParam.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/app/QelDialog.h"

class VNEngine;
struct QelWindow;

using DialogPageProc = intptr_t (*)(IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

intptr_t vnSystemPageProc(IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);
intptr_t vnTextPageProc(IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);
intptr_t vnSoundPageProc(IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

// The dialogs, as the menu commands make them on their own stack.
class DialogBase {
 public:
  virtual ~DialogBase() = default;
  // The handler when the dialog runs alone: the page procedure, then the ending rules.
  virtual intptr_t dialogProc(IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual DialogPageProc pageProc() const = 0;  // null when it cannot be a sheet page
  virtual int templateId() const = 0;

  // Runs the dialog alone over parent (the game window, may be null); the value it ended with
  // (1 OK, 2 Cancel; 2 when no dialog can be shown).
  int doModal(QelWindow* parent);

 private:
  QelWindow* parent_ = nullptr;
};

class DialogVersion : public DialogBase {
 public:
  explicit DialogVersion(VNEngine* engine) : engine_(engine) {}
  intptr_t dialogProc(IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam) override;
  DialogPageProc pageProc() const override { return nullptr; }
  int templateId() const override { return 115; }

 private:
  VNEngine* engine_;
};

// A settings page: its constructor hands the engine to the page procedure's state.
class DialogPage : public DialogBase {
 public:
  intptr_t dialogProc(IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam) override;
};

class DialogSystem : public DialogPage {
 public:
  explicit DialogSystem(VNEngine* engine);
  ~DialogSystem() override;
  DialogPageProc pageProc() const override { return vnSystemPageProc; }
  int templateId() const override { return 117; }
};

class DialogFont : public DialogPage {
 public:
  explicit DialogFont(VNEngine* engine);
  ~DialogFont() override;
  DialogPageProc pageProc() const override { return vnTextPageProc; }
  int templateId() const override { return 120; }
};

class DialogSound : public DialogPage {
 public:
  explicit DialogSound(VNEngine* engine);
  ~DialogSound() override;
  DialogPageProc pageProc() const override { return vnSoundPageProc; }
  int templateId() const override { return 119; }
};

// The version line of the version box: title, version / 100, version % 100 and the engine's
// version text, cut to 255 bytes.
std::string vnVersionText(VNEngine* engine);

// The text page's speed table: textSpeed (ms per character) by index 0..5, and the index of a
// textSpeed (2 for a value not in the table).
int vnTextSpeedOfIndex(int index);
int vnTextSpeedIndex(int textSpeed);
// The sound page's trackbar position (0..11) of a volume, and the volume of a position.
int vnSoundTrackPos(int volume);
int vnSoundTrackVolume(int pos);

// The sheet's start page, kept for the whole process: the index to open on for a sheet of
// pageCount pages, and the bookkeeping when a sheet closes (pages' procedures in sheet order).
int vnSheetStartPage(int pageCount);
void vnSheetClosed(const DialogPageProc* pages, int pageCount);

// The property sheet over pages added in order; it does not own them.
class DialogSheet {
 public:
  explicit DialogSheet(const char* caption) : caption_(caption) {}
  void addPage(DialogBase* page) { pages_.push_back(page); }
  // 0 without pages (nothing shown); else the sheet's result (1 after OK, 0 after Cancel).
  int show(QelWindow* parent);

 private:
  QelWindow* parent_ = nullptr;
  std::vector<DialogBase*> pages_;
  const char* caption_;
};
