// The dialog service's platform-independent half: without a window back end no dialog opens.
#include "platform/app/QelDialog.h"

#include "platform/log/QelLog.h"

const QelDialogEnv* gsQelDialogEnv = nullptr;

int qelDialogRun(QelWindow* owner, const QelDialogPage* page) {
  // A null page answers 2, as a cancelled dialog, without a log line.
  if (!page) return 2;
  if (!gsQelDialogEnv) {
    qelLogPrintf(0, "no dialogs: dialog %d not shown\n", page->templateId);
    return 2;
  }
  return gsQelDialogEnv->run(owner, page);
}

int qelDialogSheet(QelWindow* owner, const char* caption, const QelDialogPage* pages, int count, int startPage) {
  // A sheet without pages answers 0, as cancelled, and reaches no handler.
  if (!pages || count <= 0) return 0;
  if (!gsQelDialogEnv) {
    qelLogPrintf(0, "no dialogs: property sheet of %d pages not shown\n", count);
    return 0;
  }
  // A start page out of range opens the first: startPage 5 with count 3 opens page 0.
  if (startPage < 0 || startPage >= count) startPage = 0;
  return gsQelDialogEnv->sheet(owner, caption, pages, count, startPage);
}
