// The open/save file dialog. The dialog itself belongs to the screen back end, which installs its
// handler; without one (headless runs, tests) every dialog fails as a cancelled one does.
#pragma once
#include <cstddef>

struct QelScreen;

constexpr int QEL_FILEDIALOG_SAVE = 1;        // the save dialog; else the open dialog
constexpr int QEL_FILEDIALOG_CREATE = 2;      // save: ask before creating a new file
constexpr int QEL_FILEDIALOG_OVERWRITE = 4;   // save: ask before overwriting
constexpr int QEL_FILEDIALOG_MUSTEXIST = 8;   // open: the file must exist
constexpr int QEL_FILEDIALOG_MULTISEL = 0x10; // open: several files

// What the back end shows. filter holds two pairs of zero-terminated texts (a caption and its
// pattern: "xxx files (*.xxx)", "*.xxx", "all files (*.*)", "*.*"), then an empty text.
struct QelFileDialogRequest {
  QelScreen* owner;          // the dialog's parent window; null for none
  int flags;
  const char* title;         // CP932
  const char* defaultExtension;
  const char* filter;
  char* path;                // the chosen path (CP932), starts empty
  size_t pathSize;
};

// Returns 0 when the user chose a path (written into request->path), -1 when cancelled or failed.
using QelFileDialogHandler = int (*)(QelFileDialogRequest* request);
void qelFileDialogSetHandler(QelFileDialogHandler handler);

// 0 with the chosen path in outPath; -1 when cancelled or failed, outPath untouched.
int qelFileDialog(QelScreen* screen, int flags, const char* title, const char* defaultExtension,
                  char* outPath, size_t outSize);
