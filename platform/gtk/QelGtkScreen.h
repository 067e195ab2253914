// The GTK 3 screen back end. This header is GTK-free, so the back-end table can name it.
#pragma once

struct QelScreenEnv;
struct QelScreen;

extern const QelScreenEnv* const qelGtkScreenEnv;
// Opens the display (once); 1 when GTK can show windows.
int qelGtkScreenAvailable();
// The screen's GtkWindow, for dialogs and hosted views; null without a window.
void* qelGtkScreenWindow(QelScreen* screen);
// Root-window coordinates of the client area's origin (where game pixel 0,0 is shown in a
// window); 0, or -1 without a window.
int qelGtkScreenClientOrigin(QelScreen* screen, int* x, int* y);
// The GtkWindow of a window of the installed GTK screen env, or null (a stale or foreign window
// gives null only while the window is alive; callers pass live windows).
void* qelGtkWindowWidget(struct QelWindow* window);
// The GtkOverlay over the game picture that hosted views are placed in; null without a window.
void* qelGtkScreenOverlay(QelScreen* screen);
// A rectangle of game pixels as the overlay shows it (scaled and placed as the picture is):
// out[0..3] = x, y, width, height in widget pixels. 0, or -1 without a window.
int qelGtkScreenMapRect(QelScreen* screen, int x, int y, int width, int height, int* out);
// The entry of the window module (vnengine-gtk.so): the env when GTK can show windows, else null.
extern "C" const QelScreenEnv* qelGtkModuleScreenEnv();
// Installs the WebKitGTK web views as the web view env; a build without WebKitGTK installs none.
void qelGtkWebViewInstall();
// Installs the GTK file dialog as the handler of qelFileDialog.
void qelGtkFileDialogInstall();
// Installs the GTK dialogs and property sheet as the dialog service.
void qelGtkDialogInstall();
// Installs the desktop's default programs as the handler of qelShellOpen.
void qelGtkShellOpenInstall();
