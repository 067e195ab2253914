// The file dialog's platform-independent half: the request block and the filter text. The window
// back end installs the handler that shows the dialog.
#include "platform/files/QelFileDialog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<QelFileDialogHandler> gHandler{nullptr};

// The bytes of the answer, terminators included. One path ends at its terminator; several files
// (the folder, then each name, each terminated) end at an empty text. A list that does not fit
// loses its last, cut name, so that it still ends with the empty text.
size_t chosenLength(std::string& chosen, int flags) {
  size_t used = std::strlen(chosen.c_str()) + 1;
  if ((flags & QEL_FILEDIALOG_SAVE) || !(flags & QEL_FILEDIALOG_MULTISEL) || used == 1) return used;
  size_t last = 0;
  while (used < chosen.size() && chosen[used] != '\0') {
    last = used;
    used += std::strlen(chosen.c_str() + used) + 1;
  }
  if (used < chosen.size()) return used + 1;
  if (last == 0) return used;  // only the one path, filling the buffer
  chosen[last] = '\0';
  return last + 1;
}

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
  std::memcpy(outPath, chosen.data(), chosenLength(chosen, flags));
  return 0;
}
