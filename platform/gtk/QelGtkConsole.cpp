// The GTK view of the log console: a small read-only text window showing the log's tail.
//
// The console calls its view from whatever thread logged, with the log lock held. GTK may only be
// used from the thread that runs its main loop, so each call is run there: at once when the caller
// is that thread, otherwise queued on the main context (and then run by the next pump). The
// record a call returns is ours, not a widget, so it exists before the widget does; state the
// console asks about (visibility) is kept in the record, never read from GTK off the main thread.
#include "platform/gtk/QelGtkConsole.h"

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/app/QelMsg.h"
#include "platform/gtk/QelGtkScreen.h"
#include "platform/log/QelLogConsole.h"
#include "platform/util/QelCp932.h"

namespace {

struct ConsoleWindow {
  GtkWidget* window = nullptr;
  GtkWidget* text = nullptr;
  std::atomic<bool> visible{false};
};

GThread* gGtkThread = nullptr;

gboolean runQueued(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

void onGtkThread(std::function<void()> fn) {
  if (g_thread_self() == gGtkThread) {
    fn();
    return;
  }
  g_main_context_invoke(nullptr, runQueued, new std::function<void()>(std::move(fn)));
}

gboolean onDelete(GtkWidget* w, GdkEvent*, gpointer data) {
  // Closing only hides the console until the next message.
  gtk_widget_hide(w);
  static_cast<ConsoleWindow*>(data)->visible = false;
  return TRUE;
}

gboolean onKey(GtkWidget* w, GdkEventKey* e, gpointer) {
  if (e->keyval != GDK_KEY_Escape) return FALSE;
  gtk_window_iconify(GTK_WINDOW(w));
  return TRUE;
}

void build(ConsoleWindow* c, const std::string& title) {
  c->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(c->window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(c->window), 480, 160);
  gtk_window_set_focus_on_map(GTK_WINDOW(c->window), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(c->window), FALSE);
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
  c->text = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(c->text), FALSE);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(c->text), TRUE);
  gtk_container_add(GTK_CONTAINER(scroll), c->text);
  gtk_container_add(GTK_CONTAINER(c->window), scroll);
  g_signal_connect(c->window, "delete-event", G_CALLBACK(onDelete), c);
  g_signal_connect(c->window, "key-press-event", G_CALLBACK(onKey), nullptr);
}

void* viewCreate(const char*, const char* title) {
  auto* c = new ConsoleWindow;
  std::string t = title ? title : "";
  onGtkThread([c, t] { build(c, t); });
  return c;
}

void viewDestroy(void* window) {
  auto* c = static_cast<ConsoleWindow*>(window);
  onGtkThread([c] {
    if (c->window) gtk_widget_destroy(c->window);
    delete c;
  });
}

void viewSetText(void* window, const char* text, size_t length) {
  auto* c = static_cast<ConsoleWindow*>(window);
  c->visible = true;
  std::string utf8 = qelCp932ToUtf8(std::string_view(text, length));
  onGtkThread([c, utf8] {
    if (!c->window) return;
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->text));
    gtk_text_buffer_set_text(b, utf8.c_str(), static_cast<int>(utf8.size()));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(b, &end);
    GtkTextMark* mark = gtk_text_buffer_create_mark(b, nullptr, &end, FALSE);
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(c->text), mark);
    gtk_text_buffer_delete_mark(b, mark);
    // Shown without taking the focus from the game window.
    if (!gtk_widget_get_visible(c->window)) gtk_widget_show_all(c->window);
  });
}

int viewIsVisible(void* window) { return static_cast<ConsoleWindow*>(window)->visible ? 1 : 0; }

void viewPlaceBehind(void* window, void* mainWindow) {
  auto* c = static_cast<ConsoleWindow*>(window);
  // The game window is resolved now, while the log still names it; the widget is held until the
  // queued call has run.
  auto* top = static_cast<GtkWidget*>(qelGtkWindowWidget(static_cast<QelWindow*>(mainWindow)));
  if (!top) return;
  g_object_ref(top);
  onGtkThread([c, top] {
    GdkWindow* console = c->window ? gtk_widget_get_window(c->window) : nullptr;
    GdkWindow* main = gtk_widget_get_window(top);
    if (console && main && gdk_window_is_visible(main)) gdk_window_restack(console, main, FALSE);
    g_object_unref(top);
  });
}

const QelLogConsoleView kView = {viewCreate, viewDestroy, viewSetText, viewIsVisible, viewPlaceBehind};

}  // namespace

void qelGtkConsoleInstall() {
  gGtkThread = g_thread_self();
  qelLogConsoleSetView(&kView);
}
