// The shell's "open" on this desktop: the address or file goes to the default program the
// desktop has for its scheme or type (GIO's default handlers, set through mimeapps.list).
#include <gtk/gtk.h>

#include <string>

#include "platform/app/QelShellOpen.h"
#include "platform/gtk/QelGtkScreen.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"

namespace {

int gtkOpen(QelWindow* owner, const char* target) {
  const std::string text = qelCp932ToUtf8(target);
  // A plain file name becomes a file address; an address keeps its scheme.
  gchar* scheme = g_uri_parse_scheme(text.c_str());
  std::string uri = text;
  if (!scheme) {
    GFile* file = g_file_new_for_path(text.c_str());
    gchar* fileUri = g_file_get_uri(file);
    uri = fileUri;
    g_free(fileUri);
    g_object_unref(file);
  }
  g_free(scheme);
  auto* widget = static_cast<GtkWidget*>(qelGtkWindowWidget(owner));
  GdkDisplay* display = widget ? gtk_widget_get_display(widget) : gdk_display_get_default();
  GdkAppLaunchContext* context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), context ? G_APP_LAUNCH_CONTEXT(context) : nullptr, &error);
  if (context) g_object_unref(context);
  if (!ok) {
    qelLogPrintf(2, "open %s: %s\n", target, qelUtf8ToCp932(error ? error->message : "no program for it").c_str());
    if (error) g_error_free(error);
    return 0;
  }
  return 1;
}

const QelShellOpenEnv kGtkShellOpen = {"gtk", gtkOpen};

}  // namespace

void qelGtkShellOpenInstall() { gsQelShellOpenEnv = &kGtkShellOpen; }
