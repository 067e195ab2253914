// Message boxes as a replaceable service: the GTK back end shows a modal dialog; without a display
// the text goes to the log and the box answers with a preset button, so headless runs and tests
// never block.
#pragma once
#include "platform/app/QelMsg.h"

enum : unsigned {
  QEL_MB_OK = 0x00,
  QEL_MB_YESNO = 0x04,
  QEL_MB_ICONERROR = 0x10,
  QEL_MB_ICONQUESTION = 0x20,
  QEL_MB_ICONWARNING = 0x30,
  QEL_MB_ICONINFORMATION = 0x40,
};

enum : int { QEL_IDOK = 1, QEL_IDCANCEL = 2, QEL_IDYES = 6, QEL_IDNO = 7 };

struct QelMessageBoxEnv {
  const char* name;
  // text and title are CP932; returns the button pressed.
  int (*show)(QelWindow* owner, const char* text, const char* title, unsigned flags);
};

extern const QelMessageBoxEnv qelHeadlessMessageBoxEnv;
extern const QelMessageBoxEnv* gsQelMessageBoxEnv;

int qelMessageBox(QelWindow* owner, const char* text, const char* title, unsigned flags);

// The button the headless box answers a Yes/No question with (QEL_IDYES unless set).
void qelMessageBoxSetHeadlessAnswer(int answer);
