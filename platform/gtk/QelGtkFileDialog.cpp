// The GTK file dialog behind qelFileDialog: GtkFileChooserDialog, modal on the game window.
//
// Paths cross the boundary in CP932; a chosen path that does not fit the caller's buffer fails
// the dialog rather than being cut, since a cut path names another file. Several chosen files
// come back as the folder, then each name, each terminated, then an empty text.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/QelFileDialog.h"
#include "platform/gtk/QelGtkModal.h"
#include "platform/gtk/QelGtkScreen.h"
#include "platform/util/QelCp932.h"

namespace {

void addFilters(GtkFileChooser* chooser, const char* filter) {
  // Pairs of texts (caption, pattern) up to an empty text.
  for (const char* p = filter; p && *p;) {
    const char* caption = p;
    const char* pattern = caption + std::strlen(caption) + 1;
    if (!*pattern) break;
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, qelCp932ToUtf8(caption).c_str());
    gtk_file_filter_add_pattern(f, qelCp932ToUtf8(pattern).c_str());
    gtk_file_chooser_add_filter(chooser, f);
    p = pattern + std::strlen(pattern) + 1;
  }
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The save dialog adds the default extension to a name typed without one.
std::string withExtension(std::string path, const char* ext) {
  size_t slash = path.rfind('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (ext && *ext && std::strcmp(ext, "*") != 0 && name.find('.') == std::string::npos) {
    path += ".";
    path += ext;
  }
  return path;
}

bool confirmCreate(GtkWindow* parent, const std::string& path) {
  GtkWidget* ask = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                          "%s does not exist. Create it?", path.c_str());
  bool yes = qelGtkRunModal(GTK_DIALOG(ask), GTK_RESPONSE_NO) == GTK_RESPONSE_YES;
  gtk_widget_destroy(ask);
  return yes;
}

bool store(QelFileDialogRequest* r, const std::string& bytes) {
  if (bytes.size() + 1 > r->pathSize) return false;
  std::memcpy(r->path, bytes.data(), bytes.size());
  r->path[bytes.size()] = '\0';
  return true;
}

int runDialog(QelFileDialogRequest* r) {
  bool save = (r->flags & QEL_FILEDIALOG_SAVE) != 0;
  auto* parent = static_cast<GtkWindow*>(qelGtkScreenWindow(r->owner));
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      qelCp932ToUtf8(r->title ? r->title : "").c_str(), parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
      save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  addFilters(chooser, r->filter);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, (r->flags & QEL_FILEDIALOG_OVERWRITE) != 0);
  if (!save) gtk_file_chooser_set_select_multiple(chooser, (r->flags & QEL_FILEDIALOG_MULTISEL) != 0);
  int result = -1;
  if (qelGtkRunModal(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL) == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    std::vector<std::string> paths;
    for (GSList* f = files; f; f = f->next) {
      paths.emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    if (paths.size() == 1) {
      std::string path = save ? withExtension(paths[0], r->defaultExtension) : paths[0];
      bool ok = !save || !(r->flags & QEL_FILEDIALOG_CREATE) || exists(path) ||
                confirmCreate(GTK_WINDOW(dialog), path);
      if (ok && store(r, qelUtf8ToCp932(path))) result = 0;
    } else if (paths.size() > 1) {
      std::string folder = paths[0].substr(0, paths[0].rfind('/'));
      std::string bytes = qelUtf8ToCp932(folder) + '\0';
      for (const std::string& p : paths) bytes += qelUtf8ToCp932(p.substr(p.rfind('/') + 1)) + '\0';
      if (store(r, bytes)) result = 0;
    }
  }
  gtk_widget_destroy(dialog);
  return result;
}

}  // namespace

void qelGtkFileDialogInstall() { qelFileDialogSetHandler(runDialog); }
