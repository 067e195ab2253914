// Hosted web views on WebKitGTK: a WebKitWebView in the game window's overlay (placed and scaled
// with the picture) or in a GtkWindow of its own.
//
// window.external is a user script injected at document start into the top frame of pages of
// the view's external origin. Page script expects its results at once, so each call is a
// synchronous request to the "vnext" scheme, which WebKit hands to this process's main loop; the
// reply is the engine's answer. A request is served only when it comes from the view's own
// document of that origin (the Origin header, the view's address) and carries the view's secret,
// which only the injected script knows, so no other page and no frame of another origin can call
// the engine.
//
// This file is the web view module of its own (vnengine-webview.so), opened the first time a game
// shows a page; the GTK screen functions it calls are the executable's.
#include "platform/gtk/QelGtkScreen.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "platform/log/QelLog.h"
#include "platform/screen/QelWebView.h"

namespace {

constexpr const char* kScheme = "vnext";
constexpr gsize kMaxRequest = 1 << 20;

struct ViewRect {
  int x = 0, y = 0, width = 0, height = 0;
};

}  // namespace

struct QelWebView {
  QelScreen* screen = nullptr;      // for a child view; null once the game window is gone
  GtkWidget* window = nullptr;      // a view of its own: its GtkWindow (one reference)
  GtkWidget* overlay = nullptr;     // a child view: the game window's overlay
  GtkWidget* web = nullptr;         // one reference; null once destroyed
  WebKitUserContentManager* content = nullptr;
  QelWebViewOptions options{};
  QelWebViewEvents events{};
  std::string origin;               // empty: no page gets window.external
  std::string secret;
  ViewRect rect;                    // a child view: game pixels
  bool placed = false;
  bool alive = true;
};

namespace {

std::map<WebKitWebView*, QelWebView*>& registry() {
  static std::map<WebKitWebView*, QelWebView*> views;
  return views;
}

std::string makeSecret() {
  std::random_device device;
  char text[33];
  for (int i = 0; i < 4; ++i) std::snprintf(text + i * 8, 9, "%08x", static_cast<unsigned>(device()));
  return text;
}

// A JavaScript string literal of an ASCII text (origins and secrets are ASCII).
std::string jsString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The page's window.external: names of the four built-in calls run at once; any other name is
// a function that runs the script of that name, whose members (fetched once) are the methods of
// the engine object of the Lua global of that name.
const char* const kExternalScript = R"JS(
(function () {
  if (location.origin !== ORIGIN) return;
  var address = "vnext://external/" + SECRET;
  function post(request, wait) {
    var x = new XMLHttpRequest();
    x.open("POST", address, !wait);
    x.send(JSON.stringify(request));
    return x;
  }
  var handles = new WeakMap();
  var registry = typeof FinalizationRegistry === "function" ?
      new FinalizationRegistry(function (h) { try { post({op: "release", handle: h}, false); } catch (e) {} }) : null;
  function encode(v) {
    var t = typeof v;
    if (t === "boolean" || t === "number" || t === "string") return v;
    if (v !== null && (t === "object" || t === "function") && handles.has(v)) return {handle: handles.get(v)};
    return null;
  }
  function send(request) {
    var x = post(request, true);
    if (x.status !== 200) throw new Error("window.external: no answer");
    var reply = JSON.parse(x.responseText);
    if ("error" in reply) throw new Error("window.external: " + reply.error);
    var v = reply.value;
    return v !== null && typeof v === "object" ? objectOf(v.handle) : v;
  }
  function args(list) { return Array.prototype.map.call(list, encode); }
  function objectOf(h) {
    var p = new Proxy({}, {
      get: function (target, name) {
        if (typeof name !== "string" || name === "then") return undefined;
        return function () { return send({op: "call", handle: h, name: name, args: args(arguments)}); };
      }
    });
    handles.set(p, h);
    if (registry) registry.register(p, h);
    return p;
  }
  function external(name, flags, list) {
    return send({op: "external", name: name, flags: flags, args: args(list)});
  }
  function named(name) {
    var object;
    return new Proxy(function () { return external(name, 1, arguments); }, {
      get: function (target, member) {
        if (typeof member !== "string" || member === "then") return undefined;
        if (object === undefined) object = external(name, 2, []);
        return object === null || object === undefined ? undefined : object[member];
      }
    });
  }
  var builtIn = {reload: 1, close: 1, open: 1, getDocument: 1};
  var ext = new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== "string" || name === "then") return undefined;
      if (builtIn.hasOwnProperty(name)) return function () { return external(name, 1, arguments); };
      return named(name);
    }
  });
  Object.defineProperty(window, "external", {value: ext, configurable: false, writable: false});
})();
)JS";

std::string externalScript(const QelWebView* view) {
  std::string source = kExternalScript;
  auto put = [&source](const std::string& key, const std::string& value) {
    size_t at = source.find(key);
    if (at != std::string::npos) source.replace(at, key.size(), value);
  };
  put("ORIGIN", jsString(view->origin));
  put("SECRET", jsString(view->secret));
  return source;
}

void refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

bool startsWith(const char* text, const std::string& prefix) {
  return text && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// A call of window.external.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request);
  auto found = registry().find(web);
  QelWebView* view = found == registry().end() ? nullptr : found->second;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!view || !view->events.external || view->origin.empty() || !method || std::strcmp(method, "POST") != 0 ||
      !origin || view->origin != origin || !startsWith(webkit_web_view_get_uri(web), view->origin + "/") || !uri ||
      std::string(uri) != std::string(kScheme) + "://external/" + view->secret) {
    qelLogPrintf(2, "Browser: a call of window.external from %s was refused\n", origin ? origin : "a page");
    refuse(request);
    return;
  }
  std::string body;
  if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
    char buffer[4096];
    gssize got;
    while ((got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0 && body.size() < kMaxRequest) {
      body.append(buffer, static_cast<size_t>(got));
    }
    g_object_unref(stream);
  }
  std::string reply;
  if (body.size() <= kMaxRequest) view->events.external(view->events.user, body, &reply);
  if (reply.empty()) reply = "{\"error\":\"bad request\",\"status\":0}";
  gchar* data = g_strndup(reply.data(), reply.size());
  GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(reply.size()), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(out, "Access-Control-Allow-Origin", view->origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response, out);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void registerScheme() {
  static bool done = false;
  if (done) return;
  done = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, onSchemeRequest, nullptr, nullptr);
  // Pages of the engine's server call the scheme from their own origin.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), kScheme);
}

// ---- signals ----

void onTitle(GObject*, GParamSpec*, gpointer data) {
  auto* view = static_cast<QelWebView*>(data);
  const char* title = view->web ? webkit_web_view_get_title(WEBKIT_WEB_VIEW(view->web)) : nullptr;
  if (view->window) gtk_window_set_title(GTK_WINDOW(view->window), title ? title : "");
  if (view->events.titleChanged) view->events.titleChanged(view->events.user, title ? title : "");
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* view = static_cast<QelWebView*>(data);
  if (event == WEBKIT_LOAD_STARTED && view->events.documentStarted) view->events.documentStarted(view->events.user);
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  return static_cast<QelWebView*>(data)->options.contextMenu ? FALSE : TRUE;
}

void showWindow(WebKitWebView* web, gpointer) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(web));
  if (gtk_widget_is_toplevel(window)) gtk_widget_show_all(window);
}

void closeWindow(WebKitWebView* web, gpointer) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(web));
  if (gtk_widget_is_toplevel(window)) gtk_widget_destroy(window);
}

// A window a link or page script opens: a plain window of its own, which gets no
// window.external (it is no view of ours).
GtkWidget* onCreate(WebKitWebView* web, WebKitNavigationAction*, gpointer data) {
  if (!static_cast<QelWebView*>(data)->options.newWindows) return nullptr;
  GtkWidget* related = webkit_web_view_new_with_related_view(web);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), related);
  g_signal_connect(related, "ready-to-show", G_CALLBACK(showWindow), nullptr);
  g_signal_connect(related, "close", G_CALLBACK(closeWindow), nullptr);
  return related;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* view = static_cast<QelWebView*>(data);
  if (view->events.closeRequested) view->events.closeRequested(view->events.user);
  return TRUE;  // the window stays until its owner lets it go
}

void onWebDestroyed(GtkWidget*, gpointer data) {
  auto* view = static_cast<QelWebView*>(data);
  view->alive = false;
  view->screen = nullptr;
}

// The overlay asks where a child view goes: its rectangle of the picture, scaled as the picture is.
gboolean onChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* view = static_cast<QelWebView*>(data);
  if (widget != view->web) return FALSE;
  int r[4];
  if (!view->screen || qelGtkScreenMapRect(view->screen, view->rect.x, view->rect.y, view->rect.width, view->rect.height, r) != 0) {
    return FALSE;
  }
  *allocation = GdkRectangle{r[0], r[1], r[2], r[3]};
  return TRUE;
}

// ---- the env ----

QelWebView* create(QelScreen* screen, const QelWebViewOptions* options, const QelWebViewEvents* events) {
  GtkWidget* overlay = options->topLevel ? nullptr : static_cast<GtkWidget*>(qelGtkScreenOverlay(screen));
  if (!options->topLevel && !overlay) return nullptr;
  registerScheme();
  auto* view = new QelWebView;
  view->screen = options->topLevel ? nullptr : screen;
  view->options = *options;
  view->options.externalOrigin = nullptr;
  view->events = *events;
  view->origin = options->externalOrigin ? options->externalOrigin : "";
  view->secret = makeSecret();
  view->content = webkit_user_content_manager_new();
  if (!view->origin.empty() && events->external) {
    // WebKit's address patterns ignore ports; the script itself checks the whole origin.
    const char* allow[] = {"http://127.0.0.1/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(externalScript(view).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(view->content, script);
    webkit_user_script_unref(script);
  }
  view->web = webkit_web_view_new_with_user_content_manager(view->content);
  g_object_ref_sink(view->web);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view->web));
  // Pages written for a Shift_JIS system often declare no charset.
  webkit_settings_set_default_charset(settings, "Shift_JIS");
  webkit_settings_set_enable_javascript(settings, TRUE);
  // Page script may open windows as it could in the hosted control; whether a view allows new
  // windows at all is decided when one is asked for (onCreate).
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  registry()[WEBKIT_WEB_VIEW(view->web)] = view;
  g_signal_connect(view->web, "notify::title", G_CALLBACK(onTitle), view);
  g_signal_connect(view->web, "load-changed", G_CALLBACK(onLoadChanged), view);
  g_signal_connect(view->web, "context-menu", G_CALLBACK(onContextMenu), view);
  g_signal_connect(view->web, "create", G_CALLBACK(onCreate), view);
  g_signal_connect(view->web, "destroy", G_CALLBACK(onWebDestroyed), view);
  if (options->topLevel) {
    view->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(view->window);
    int width = 800, height = 600;
    gtk_window_set_default_size(GTK_WINDOW(view->window), width, height);
    gtk_container_add(GTK_CONTAINER(view->window), view->web);
    g_signal_connect(view->window, "delete-event", G_CALLBACK(onDelete), view);
    gtk_widget_show(view->web);
  } else {
    view->overlay = overlay;
    g_object_ref(overlay);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view->web);
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(onChildPosition), view);
    gtk_widget_hide(view->web);
  }
  return view;
}

void destroy(QelWebView* view) {
  if (view->web) {
    g_signal_handlers_disconnect_by_data(view->web, view);
    registry().erase(WEBKIT_WEB_VIEW(view->web));
  }
  if (view->overlay) {
    g_signal_handlers_disconnect_by_data(view->overlay, view);
    if (view->alive && view->web) gtk_container_remove(GTK_CONTAINER(view->overlay), view->web);
    g_object_unref(view->overlay);
  }
  if (view->window) {
    g_signal_handlers_disconnect_by_data(view->window, view);
    gtk_widget_destroy(view->window);
    g_object_unref(view->window);
  }
  if (view->web) {
    if (view->alive && !view->window && !view->overlay) gtk_widget_destroy(view->web);
    g_object_unref(view->web);
  }
  if (view->content) g_object_unref(view->content);
  delete view;
}

void load(QelWebView* view, const char* uri) {
  if (view->alive) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view->web), uri);
}
void reload(QelWebView* view) {
  if (view->alive) webkit_web_view_reload(WEBKIT_WEB_VIEW(view->web));
}
void goBack(QelWebView* view) {
  if (view->alive) webkit_web_view_go_back(WEBKIT_WEB_VIEW(view->web));
}
void goForward(QelWebView* view) {
  if (view->alive) webkit_web_view_go_forward(WEBKIT_WEB_VIEW(view->web));
}

void show(QelWebView* view, bool shown) {
  if (!view->alive) return;
  GtkWidget* widget = view->window ? view->window : view->web;
  if (!shown) {
    gtk_widget_hide(widget);
    return;
  }
  if (view->window) {
    gtk_widget_show_all(view->window);
    gtk_window_present(GTK_WINDOW(view->window));
  } else {
    gtk_widget_show(view->web);
  }
}

void setRect(QelWebView* view, int x, int y, int width, int height) {
  if (!view->alive) return;
  if (view->window) {
    gtk_window_move(GTK_WINDOW(view->window), x, y);
    if (width > 0 && height > 0) gtk_window_resize(GTK_WINDOW(view->window), width, height);
    return;
  }
  view->rect = ViewRect{x, y, width, height};
  gtk_widget_queue_resize(view->web);
}

bool getRect(QelWebView* view, int* x, int* y, int* width, int* height) {
  if (!view->alive) return false;
  if (view->window) {
    if (!gtk_widget_get_realized(view->window)) return false;
    gtk_window_get_position(GTK_WINDOW(view->window), x, y);
    gtk_window_get_size(GTK_WINDOW(view->window), width, height);
    return true;
  }
  GdkWindow* gdkw = gtk_widget_get_window(view->web);
  if (!gdkw || !gtk_widget_get_realized(view->web)) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(view->web, &a);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gdkw, &ox, &oy);
  if (!gtk_widget_get_has_window(view->web)) {
    ox += a.x;
    oy += a.y;
  }
  *x = ox;
  *y = oy;
  *width = a.width;
  *height = a.height;
  return true;
}

bool alive(QelWebView* view) { return view->alive; }

const QelWebViewEnv kEnv = {"webkitgtk", create, destroy, load, reload, goBack, goForward, show, setRect, getRect, alive};

}  // namespace

// The module's entry: the WebKitGTK web view env.
extern "C" const QelWebViewEnv* qelWebViewModuleEnv() { return &kEnv; }
