// The open boxes and their answer to a quit signal (see QelGtkModal.h).
#include "platform/gtk/QelGtkModal.h"

#include <algorithm>
#include <vector>

#include "platform/app/QelApp.h"

namespace {

struct OpenBox {
  GtkDialog* dialog;
  int cancelResponse;
  const std::function<void()>* cancel;
  bool cancelled;
};

// The boxes whose loops run now, the innermost last. Main thread only, as GTK is.
std::vector<OpenBox*> gOpen;

void cancelBox(OpenBox* box) {
  if (box->cancelled) return;
  box->cancelled = true;
  if (*box->cancel) (*box->cancel)();
  gtk_dialog_response(box->dialog, box->cancelResponse);
}

bool ours(GtkWidget* widget) {
  return std::any_of(gOpen.begin(), gOpen.end(), [&](const OpenBox* b) { return GTK_WIDGET(b->dialog) == widget; });
}

}  // namespace

int qelGtkRunModal(GtkDialog* dialog, int cancelResponse, const std::function<void()>& cancel) {
  OpenBox box{dialog, cancelResponse, &cancel, false};
  // Listed before the signal is asked for: one that comes after the question makes the quit fd
  // readable, and the box's loop then answers it through the watch.
  gOpen.push_back(&box);
  int response = cancelResponse;
  if (qelAppQuitSignal() != 0) {
    cancelBox(&box);
  } else {
    response = gtk_dialog_run(dialog);
  }
  gOpen.erase(std::find(gOpen.begin(), gOpen.end(), &box));
  return box.cancelled ? cancelResponse : response;
}

void qelGtkCancelModals() {
  const std::vector<OpenBox*> open = gOpen;
  for (auto it = open.rbegin(); it != open.rend(); ++it) cancelBox(*it);
  // Held while they are answered: a response may destroy its dialog, or another.
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) g_object_ref(w->data);
  for (GList* w = windows; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (GTK_IS_DIALOG(widget) && gtk_window_get_modal(GTK_WINDOW(widget)) && gtk_widget_get_visible(widget) &&
        !ours(widget)) {
      gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    }
  }
  g_list_free_full(windows, g_object_unref);
}
