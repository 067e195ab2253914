// The boxes that hold the player until answered (message boxes, the dialogs and the settings
// sheet, the file dialog and its questions) each run a loop of their own inside the game's. A
// quit signal (Ctrl+C, kill, a logout) must still end the game in order while one is open, so
// every box of the back end runs through qelGtkRunModal, and the quit signal's watch answers the
// open ones as cancelled: each loop returns, its caller goes on as after a cancel, and the game's
// main loop then reads the signal and ends the game.
#pragma once
#include <gtk/gtk.h>

#include <functional>

// Runs dialog as gtk_dialog_run does and returns its response. A quit signal answers it as
// cancelled: cancel runs first when given (the box's own cancel, as its Escape key would), then the
// box gets cancelResponse. A quit signal that came before the call answers it so at once, without
// showing it, so a caller that goes on to another box after a cancel is not held either.
int qelGtkRunModal(GtkDialog* dialog, int cancelResponse, const std::function<void()>& cancel = {});

// Answers every open box as cancelled: those run by qelGtkRunModal, newest first, then any other
// shown modal dialog (GTK's own questions, such as a file dialog's overwrite question) as its
// close box would. The quit signal's watch calls it once a signal came.
void qelGtkCancelModals();
