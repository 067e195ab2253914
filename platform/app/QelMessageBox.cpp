/*
 * The headless box logs the title and text and answers at once; qelMessageBox hands each box to
 * whichever service is installed.
 */
#include "platform/app/QelMessageBox.h"

#include <atomic>

#include "platform/log/QelLog.h"

namespace {

std::atomic<int> gHeadlessAnswer{QEL_IDYES};

int headlessShow(QelWindow*, const char* text, const char* title, unsigned flags) {
  qelLogPrintf(2, "[%s] %s\n", title ? title : "", text ? text : "");
  // The low four bits pick the buttons: 0x24 (Yes/No with a question icon) gives 0x04 and the
  // preset answer; any other set answers OK.
  return (flags & 0x0F) == QEL_MB_YESNO ? gHeadlessAnswer.load() : QEL_IDOK;
}

}  // namespace

const QelMessageBoxEnv qelHeadlessMessageBoxEnv = {"headless", headlessShow};
const QelMessageBoxEnv* gsQelMessageBoxEnv = &qelHeadlessMessageBoxEnv;

int qelMessageBox(QelWindow* owner, const char* text, const char* title, unsigned flags) {
  return gsQelMessageBoxEnv->show(owner, text, title, flags);
}

void qelMessageBoxSetHeadlessAnswer(int answer) { gHeadlessAnswer.store(answer); }
