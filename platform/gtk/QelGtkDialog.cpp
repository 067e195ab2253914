// The GTK dialog service behind qelDialogRun and qelDialogSheet: templates are GtkBuilder
// descriptions (data resources of type "DIALOG") whose controls are named by their ids; a dialog
// alone is a GtkDialog around the template's page, the sheet a GtkDialog with a GtkNotebook of
// pages and OK / Cancel.
//
// The widgets' signals become the dialog manager's messages for the page procedure: a button's
// click or a check box's toggle WM_COMMAND, a radio's activation WM_COMMAND, a list's selection
// WM_COMMAND with LBN_SELCHANGE, a slider's move WM_HSCROLL and its release WM_HSCROLL with
// TB_ENDTRACK. Changes the procedure makes itself are not echoed back as messages. A drawing
// area that GTK asks to draw is WM_PAINT: the procedure paints the area's pixels through
// beginPaint / endPaint, and they go to the screen through cairo.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/QelApp.h"
#include "platform/app/QelDialog.h"
#include "platform/app/QelResource.h"
#include "platform/gtk/QelGtkModal.h"
#include "platform/gtk/QelGtkScreen.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCp932.h"

namespace {

constexpr int kThumbTrack = 5;

// One template's widgets and the procedure that drives them.
class GtkPage final : public IDialogControls {
 public:
  GtkPage(const QelDialogPage& page, GtkDialog* owner) : page_(page), owner_(owner) {}
  ~GtkPage() {
    dropCanvas();
    if (builder_) g_object_unref(builder_);
    if (root_) g_object_unref(root_);
  }

  // Builds the page from its template; false (logged) when the template is missing or broken.
  bool build() {
    const QelDataResource* data = qelResourceFindData(qelAppGetInstance(), "DIALOG", static_cast<unsigned>(page_.templateId));
    if (!data) {
      qelLogPrintf(0, "dialog template %d: not in the resources\n", page_.templateId);
      return false;
    }
    builder_ = gtk_builder_new();
    GError* error = nullptr;
    if (!gtk_builder_add_from_string(builder_, data->bytes, data->size, &error)) {
      qelLogPrintf(0, "dialog template %d: %s\n", page_.templateId, error ? error->message : "unreadable");
      if (error) g_error_free(error);
      return false;
    }
    GtkWidget* window = GTK_WIDGET(gtk_builder_get_object(builder_, "dialog"));
    root_ = GTK_WIDGET(gtk_builder_get_object(builder_, "page"));
    if (!window || !root_) {
      qelLogPrintf(0, "dialog template %d: no dialog page in it\n", page_.templateId);
      root_ = nullptr;
      return false;
    }
    title_ = gtk_window_get_title(GTK_WINDOW(window)) ? gtk_window_get_title(GTK_WINDOW(window)) : "";
    // The page moves from the template's window into ours.
    g_object_ref(root_);
    gtk_container_remove(GTK_CONTAINER(window), root_);
    gtk_widget_destroy(window);
    connect();
    return true;
  }

  GtkWidget* widget() const { return root_; }
  const std::string& title() const { return title_; }
  bool initialised() const { return initialised_; }

  intptr_t send(unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (message == DLG_WM_INITDIALOG) initialised_ = true;
    ++quiet_;
    intptr_t r = page_.proc(page_.object, this, message, wParam, lParam);
    --quiet_;
    return r;
  }

  // IDialogControls
  void check(int id, bool on) override {
    if (GtkToggleButton* b = toggle(id)) {
      ++quiet_;
      gtk_toggle_button_set_active(b, on);
      --quiet_;
    }
  }
  bool checked(int id) override {
    GtkToggleButton* b = toggle(id);
    return b && gtk_toggle_button_get_active(b);
  }
  void enable(int id, bool on) override {
    if (GtkWidget* w = control(id)) gtk_widget_set_sensitive(w, on);
  }
  void setTrackRange(int id, int low, int high) override {
    if (GtkRange* r = range(id)) {
      ++quiet_;
      gtk_range_set_range(r, low, std::max(low, high));
      gtk_range_set_increments(r, 1, 1);
      gtk_range_set_round_digits(r, 0);
      --quiet_;
    }
  }
  void setTrackPos(int id, int pos) override {
    if (GtkRange* r = range(id)) {
      ++quiet_;
      gtk_range_set_value(r, pos);  // GtkRange clamps to its range
      --quiet_;
    }
  }
  int trackPos(int id) override {
    GtkRange* r = range(id);
    return r ? static_cast<int>(std::lround(gtk_range_get_value(r))) : 0;
  }
  void setText(int id, const char* text) override {
    GtkWidget* w = control(id);
    if (w && GTK_IS_LABEL(w)) gtk_label_set_text(GTK_LABEL(w), qelCp932ToUtf8(text ? text : "").c_str());
  }
  void addListString(int id, const char* text) override {
    GtkListBox* box = list(id);
    if (!box) return;
    std::vector<std::string>& entries = lists_[id];
    std::string entry = text ? text : "";
    auto at = std::upper_bound(entries.begin(), entries.end(), entry);
    const int index = static_cast<int>(at - entries.begin());
    entries.insert(at, entry);
    GtkWidget* label = gtk_label_new(qelCp932ToUtf8(entry).c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_widget_show(label);
    ++quiet_;
    gtk_list_box_insert(box, label, index);
    --quiet_;
  }
  int listCount(int id) override { return static_cast<int>(lists_[id].size()); }
  std::string listText(int id, int index) override {
    const std::vector<std::string>& entries = lists_[id];
    return index >= 0 && index < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(index)] : std::string();
  }
  int listSelection(int id) override {
    GtkListBox* box = list(id);
    GtkListBoxRow* row = box ? gtk_list_box_get_selected_row(box) : nullptr;
    return row ? gtk_list_box_row_get_index(row) : -1;
  }
  void setListSelection(int id, int index) override {
    GtkListBox* box = list(id);
    if (!box) return;
    ++quiet_;
    GtkListBoxRow* row = index >= 0 ? gtk_list_box_get_row_at_index(box, index) : nullptr;
    if (row) {
      gtk_list_box_select_row(box, row);
    } else {
      gtk_list_box_unselect_all(box);
    }
    --quiet_;
  }
  void invalidate() override {
    if (root_) gtk_widget_queue_draw(root_);
  }
  void endDialog(int result) override {
    if (owner_) gtk_dialog_response(owner_, result);
  }
  bool beginPaint(int id, DialogCanvas* canvas) override {
    GtkWidget* w = control(id);
    if (!drawing_ || drawingId_ != id || !w || surface_) return false;
    const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    if (width <= 0 || height <= 0) return false;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
      return false;
    }
    cairo_surface_flush(surface_);
    // RGB24 keeps each pixel in one native 0x00RRGGBB word: pixel format 0 as it stands.
    paintColour_ = qelPixmapWrap(width, height, QEL_FORMAT_XRGB32, cairo_image_surface_get_data(surface_),
                                 cairo_image_surface_get_stride(surface_), 4);
    paintAlpha_ = qelPixmapCreate(width, height, QEL_FORMAT_8);
    if (!paintColour_ || !paintAlpha_) {
      dropCanvas();
      return false;
    }
    GtkStyleContext* style = gtk_widget_get_style_context(w);
    GdkRGBA face{0.94, 0.94, 0.94, 1}, text{0, 0, 0, 1};
    gtk_style_context_lookup_color(style, "theme_bg_color", &face);
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &text);
    *canvas = DialogCanvas{paintColour_, paintAlpha_, width, height, rgbOf(face), rgbOf(text)};
    return true;
  }
  void endPaint(int id) override {
    if (!surface_ || drawingId_ != id) return;
    cairo_surface_mark_dirty(surface_);
    cairo_set_source_surface(drawing_, surface_, 0, 0);
    cairo_paint(drawing_);
    dropCanvas();
  }

 private:
  GtkWidget* control(int id) const {
    GObject* o = builder_ ? gtk_builder_get_object(builder_, std::to_string(id).c_str()) : nullptr;
    return o && GTK_IS_WIDGET(o) ? GTK_WIDGET(o) : nullptr;
  }
  GtkToggleButton* toggle(int id) const {
    GtkWidget* w = control(id);
    return w && GTK_IS_TOGGLE_BUTTON(w) ? GTK_TOGGLE_BUTTON(w) : nullptr;
  }
  GtkRange* range(int id) const {
    GtkWidget* w = control(id);
    return w && GTK_IS_RANGE(w) ? GTK_RANGE(w) : nullptr;
  }
  GtkListBox* list(int id) const {
    GtkWidget* w = control(id);
    return w && GTK_IS_LIST_BOX(w) ? GTK_LIST_BOX(w) : nullptr;
  }

  static uint32_t rgbOf(const GdkRGBA& c) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
  }
  void dropCanvas() {
    qelPixmapDestroy(paintColour_);
    qelPixmapDestroy(paintAlpha_);
    paintColour_ = paintAlpha_ = nullptr;
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  // GTK asks a drawing area to draw: the page's WM_PAINT, with that area's canvas on offer.
  void paint(int id, cairo_t* cr) {
    if (!initialised_) return;
    drawing_ = cr;
    drawingId_ = id;
    send(DLG_WM_PAINT, 0, 0);
    dropCanvas();  // a procedure that began and never ended
    drawing_ = nullptr;
    drawingId_ = 0;
  }

  struct Binding {
    GtkPage* page;
    int id;
  };

  void connect() {
    GSList* objects = gtk_builder_get_objects(builder_);
    for (GSList* o = objects; o; o = o->next) {
      if (!GTK_IS_WIDGET(o->data)) continue;
      const char* name = gtk_buildable_get_name(GTK_BUILDABLE(o->data));
      char* end = nullptr;
      const long id = name ? std::strtol(name, &end, 10) : 0;
      if (!name || end == name || *end || id <= 0 || id > 0xFFFF) continue;
      bindings_.push_back(std::make_unique<Binding>(Binding{this, static_cast<int>(id)}));
      Binding* b = bindings_.back().get();
      if (GTK_IS_RADIO_BUTTON(o->data) || GTK_IS_CHECK_BUTTON(o->data)) {
        g_signal_connect(o->data, "toggled", G_CALLBACK(onToggled), b);
      } else if (GTK_IS_BUTTON(o->data)) {
        g_signal_connect(o->data, "clicked", G_CALLBACK(onClicked), b);
      } else if (GTK_IS_RANGE(o->data)) {
        g_signal_connect(o->data, "value-changed", G_CALLBACK(onValueChanged), b);
        g_signal_connect(o->data, "button-release-event", G_CALLBACK(onReleased), b);
        g_signal_connect(o->data, "key-release-event", G_CALLBACK(onReleased), b);
      } else if (GTK_IS_LIST_BOX(o->data)) {
        g_signal_connect(o->data, "row-selected", G_CALLBACK(onRowSelected), b);
      } else if (GTK_IS_DRAWING_AREA(o->data)) {
        g_signal_connect(o->data, "draw", G_CALLBACK(onDraw), b);
      } else if (GTK_IS_IMAGE(o->data)) {
        showPicture(GTK_IMAGE(o->data), static_cast<unsigned>(id));
      }
    }
    g_slist_free(objects);
  }

  // A picture control shows the bitmap resource of its id (PNG bytes); without it, it stays empty.
  static void showPicture(GtkImage* image, unsigned id) {
    const QelDataResource* data = qelResourceFindData(qelAppGetInstance(), "BITMAP", id);
    if (!data) {
      qelLogPrintf(0, "bitmap %u: not in the resources\n", id);
      return;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    // A failed write closes the loader itself.
    const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data->bytes), data->size, &error) &&
                      gdk_pixbuf_loader_close(loader, &error);
    if (read) {
      gtk_image_set_from_pixbuf(image, gdk_pixbuf_loader_get_pixbuf(loader));
    } else {
      qelLogPrintf(0, "bitmap %u: %s\n", id, error ? error->message : "unreadable");
    }
    if (error) g_error_free(error);
    g_object_unref(loader);
  }

  void command(int id, unsigned code = 0) {
    if (quiet_) return;
    send(DLG_WM_COMMAND, static_cast<uintptr_t>(id) | (static_cast<uintptr_t>(code) << 16), 0);
  }
  static void onClicked(GtkButton*, Binding* b) { b->page->command(b->id); }
  static void onToggled(GtkToggleButton* button, Binding* b) {
    // A radio speaks when it becomes the chosen one, as a click on it does.
    if (GTK_IS_RADIO_BUTTON(button) && !gtk_toggle_button_get_active(button)) return;
    b->page->command(b->id);
  }
  static void onRowSelected(GtkListBox*, GtkListBoxRow*, Binding* b) { b->page->command(b->id, DLG_LBN_SELCHANGE); }
  static void onValueChanged(GtkRange*, Binding* b) {
    if (!b->page->quiet_) b->page->send(DLG_WM_HSCROLL, kThumbTrack, b->id);
  }
  static gboolean onDraw(GtkWidget*, cairo_t* cr, Binding* b) {
    b->page->paint(b->id, cr);
    return TRUE;
  }
  static gboolean onReleased(GtkWidget*, GdkEvent*, Binding* b) {
    if (!b->page->quiet_) b->page->send(DLG_WM_HSCROLL, DLG_TB_ENDTRACK, b->id);
    return FALSE;
  }

  QelDialogPage page_;
  GtkDialog* owner_;
  GtkBuilder* builder_ = nullptr;
  GtkWidget* root_ = nullptr;
  std::string title_;
  std::vector<std::unique_ptr<Binding>> bindings_;  // the signals' data
  std::map<int, std::vector<std::string>> lists_;
  int quiet_ = 0;
  bool initialised_ = false;
  cairo_t* drawing_ = nullptr;  // while a drawing area draws
  int drawingId_ = 0;
  cairo_surface_t* surface_ = nullptr;  // the canvas between beginPaint and endPaint
  QelPixmap* paintColour_ = nullptr;
  QelPixmap* paintAlpha_ = nullptr;
};

// The closed dialog leaves the screen now, not at the game loop's next pump.
void flush() {
  while (gtk_events_pending()) gtk_main_iteration();
}

GtkWindow* parentOf(QelWindow* owner) { return owner ? static_cast<GtkWindow*>(qelGtkWindowWidget(owner)) : nullptr; }

GtkWidget* newDialog(QelWindow* owner, const std::string& title) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  if (GtkWindow* parent = parentOf(owner)) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  return dialog;
}

// A dialog alone: Enter and Escape are commands 1 and 2, the close box WM_CLOSE, a mouse
// release on the dialog itself WM_LBUTTONUP / WM_RBUTTONUP; the procedure ends the dialog.
gboolean aloneKey(GtkWidget*, GdkEventKey* event, GtkPage* page) {
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    page->send(DLG_WM_COMMAND, 1, 0);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Escape) {
    page->send(DLG_WM_COMMAND, 2, 0);
    return TRUE;
  }
  return FALSE;
}
gboolean aloneDelete(GtkWidget*, GdkEvent*, GtkPage* page) {
  page->send(DLG_WM_CLOSE, 0, 0);
  return TRUE;
}
gboolean aloneRelease(GtkWidget*, GdkEventButton* event, GtkPage* page) {
  if (event->button == 1) page->send(DLG_WM_LBUTTONUP, 0, 0);
  if (event->button == 3) page->send(DLG_WM_RBUTTONUP, 0, 0);
  return FALSE;
}

int gtkRun(QelWindow* owner, const QelDialogPage* request) {
  GtkWidget* dialog = newDialog(owner, "");
  GtkPage page(*request, GTK_DIALOG(dialog));
  if (!page.build()) {
    gtk_widget_destroy(dialog);
    return 2;
  }
  gtk_window_set_title(GTK_WINDOW(dialog), page.title().c_str());
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), page.widget());
  gtk_widget_add_events(dialog, GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(aloneKey), &page);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(aloneDelete), &page);
  g_signal_connect(dialog, "button-release-event", G_CALLBACK(aloneRelease), &page);
  page.send(DLG_WM_INITDIALOG, 0, 0);
  // Cancelled as the Escape key does it, so a page that undoes its live changes on a cancel
  // (the sound page) undoes them.
  int result = qelGtkRunModal(GTK_DIALOG(dialog), 2, [&page] { page.send(DLG_WM_COMMAND, 2, 0); });
  page.send(DLG_WM_DESTROY, 0, 0);
  gtk_widget_destroy(dialog);
  flush();
  return result == 1 ? 1 : 2;
}

struct Sheet {
  std::vector<GtkPage*> pages;
  int active = -1;
};

void activate(Sheet* sheet, int index) {
  if (index < 0 || index >= static_cast<int>(sheet->pages.size())) return;
  GtkPage* page = sheet->pages[static_cast<size_t>(index)];
  if (!page->initialised()) page->send(DLG_WM_INITDIALOG, 0, 0);
  sheet->active = index;
  page->send(DLG_WM_NOTIFY, 0, DLG_PSN_SETACTIVE);
}

void onSwitchPage(GtkNotebook*, GtkWidget*, guint index, Sheet* sheet) { activate(sheet, static_cast<int>(index)); }

int gtkSheet(QelWindow* owner, const char* caption, const QelDialogPage* pages, int count, int startPage) {
  GtkWidget* dialog = newDialog(owner, qelCp932ToUtf8(caption ? caption : "").c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  // In the language of the menus and of the pages' captions.
  gtk_dialog_add_button(GTK_DIALOG(dialog), qelCp932ToUtf8("キャンセル").c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* notebook = gtk_notebook_new();
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), notebook);
  Sheet sheet;
  std::vector<std::unique_ptr<GtkPage>> owned;
  for (int i = 0; i < count; ++i) {
    // Pages end nothing themselves: the sheet's buttons do.
    owned.push_back(std::make_unique<GtkPage>(pages[i], nullptr));
    if (!owned.back()->build()) {
      gtk_widget_destroy(dialog);
      return 0;
    }
    sheet.pages.push_back(owned.back().get());
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), owned.back()->widget(),
                             gtk_label_new(owned.back()->title().c_str()));
  }
  gtk_widget_show_all(notebook);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), startPage);
  activate(&sheet, startPage);
  g_signal_connect(notebook, "switch-page", G_CALLBACK(onSwitchPage), &sheet);
  const int response = qelGtkRunModal(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_handlers_disconnect_by_data(notebook, &sheet);
  int result = 0;
  if (response == GTK_RESPONSE_OK) {
    // Every page that was opened applies, in sheet order.
    for (GtkPage* page : sheet.pages) {
      if (page->initialised()) page->send(DLG_WM_NOTIFY, 0, DLG_PSN_APPLY);
    }
    result = 1;
  } else if (sheet.active >= 0) {
    sheet.pages[static_cast<size_t>(sheet.active)]->send(DLG_WM_NOTIFY, 0, DLG_PSN_QUERYCANCEL);
  }
  for (GtkPage* page : sheet.pages) {
    if (page->initialised()) page->send(DLG_WM_DESTROY, 0, 0);
  }
  gtk_widget_destroy(dialog);
  flush();
  return result;
}

const QelDialogEnv kGtkDialogs = {"gtk", gtkRun, gtkSheet};

}  // namespace

void qelGtkDialogInstall() { gsQelDialogEnv = &kGtkDialogs; }
