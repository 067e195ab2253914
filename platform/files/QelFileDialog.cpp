// The file dialog's platform-independent half: the request block and the filter text. The window
// back end installs the handler that shows the dialog.
#include "platform/files/QelFileDialog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<QelFileDialogHandler> gHandler{nullptr};

}  // namespace

void qelFileDialogSetHandler(QelFileDialogHandler handler) { gHandler.store(handler); }

int qelFileDialog(QelScreen* screen, int flags, const char* title, const char* defaultExtension,
                  char* outPath, size_t outSize) {
  QelFileDialogHandler handler = gHandler.load();
  if (!handler || !outPath || outSize == 0) return -1;
  // A missing extension would be undefined in the filter's format; the scripts' default is "*".
  const char* ext = defaultExtension ? defaultExtension : "*";
  char filter[1024];
  std::snprintf(filter, sizeof filter - 1, "%.3s files (*.%.3s)\n*.%.3s\nall files (*.*)\n*.*\n",
                ext, ext, ext);
  filter[sizeof filter - 1] = '\0';
  for (char* p = filter; *p; ++p) {
    if (*p == '\n') *p = '\0';
  }
  std::string titleCopy = title ? title : "";
  std::string extCopy = ext;
  std::string chosen(outSize, '\0');
  QelFileDialogRequest request{screen, flags, titleCopy.c_str(), extCopy.c_str(), filter,
                               chosen.data(), outSize};
  if (handler(&request) != 0) return -1;
  chosen[outSize - 1] = '\0';
  std::memcpy(outPath, chosen.c_str(), std::strlen(chosen.c_str()) + 1);
  return 0;
}
