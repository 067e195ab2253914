// Modal dialogs and the property sheet built from dialog templates, as a replaceable service.
// The window back end installs the handler that shows them; without one (headless runs, tests)
// no dialog opens: the request is logged and answers as a cancelled dialog.
//
// A dialog's behaviour lives in its procedure, which sees the controls only through
// IDialogControls, addressed by the control ids of the template. Messages keep the dialog
// manager's numbers: WM_COMMAND carries the control id in the low word of wParam and the
// notification in the high word; WM_HSCROLL the scroll code in wParam and the trackbar's id in
// lParam; WM_NOTIFY the notification code in lParam.
#pragma once
#include <cstdint>
#include <string>

struct QelPixmap;
struct QelWindow;

enum : unsigned {
  DLG_WM_DESTROY = 0x0002,
  DLG_WM_PAINT = 0x000F,
  DLG_WM_CLOSE = 0x0010,
  DLG_WM_NOTIFY = 0x004E,
  DLG_WM_INITDIALOG = 0x0110,
  DLG_WM_COMMAND = 0x0111,
  DLG_WM_HSCROLL = 0x0114,
  DLG_WM_LBUTTONUP = 0x0202,
  DLG_WM_RBUTTONUP = 0x0205,
};
enum : int { DLG_PSN_SETACTIVE = -200, DLG_PSN_APPLY = -202, DLG_PSN_QUERYCANCEL = -209 };
enum : int { DLG_TB_ENDTRACK = 8, DLG_LBN_SELCHANGE = 1 };

// A drawn control while its page paints it: the control's pixels (colour in pixel format 0,
// 0x00RRGGBB words, with an 8-bit alpha plane of the same size for drawing through), its size and
// the window system's button-face and button-text colours (0xRRGGBB).
struct DialogCanvas {
  QelPixmap* colour;
  QelPixmap* alpha;
  int width, height;
  uint32_t buttonFace, buttonText;
};

// The controls of one open dialog, by id. Texts are CP932.
class IDialogControls {
 public:
  virtual void check(int id, bool on) = 0;
  virtual bool checked(int id) = 0;
  virtual void enable(int id, bool on) = 0;
  virtual void setTrackRange(int id, int low, int high) = 0;
  virtual void setTrackPos(int id, int pos) = 0;  // clamped to the range
  virtual int trackPos(int id) = 0;
  virtual void setText(int id, const char* text) = 0;
  virtual void addListString(int id, const char* text) = 0;  // the list keeps its entries sorted
  virtual int listCount(int id) = 0;
  virtual std::string listText(int id, int index) = 0;
  virtual int listSelection(int id) = 0;  // -1 without a selection
  virtual void setListSelection(int id, int index) = 0;
  virtual void invalidate() = 0;          // the page repaints (the face preview)
  // While the page handles WM_PAINT: the canvas of drawn control id, false when that control has
  // nothing to repaint now. What is drawn on it is shown at endPaint.
  virtual bool beginPaint(int id, DialogCanvas* canvas) = 0;
  virtual void endPaint(int id) = 0;
  virtual void endDialog(int result) = 0; // a dialog shown alone ends with 1 (OK) or 2 (Cancel)

 protected:
  ~IDialogControls() = default;
};

// One dialog or sheet page: its template (a data resource of type "DIALOG" holding a GtkBuilder
// description whose objects are named by control id) and its procedure with its object.
struct QelDialogPage {
  int templateId;
  intptr_t (*proc)(void* object, IDialogControls* dialog, unsigned message, uintptr_t wParam, intptr_t lParam);
  void* object;
};

struct QelDialogEnv {
  const char* name;
  // A dialog alone: returns the value it ended with (1 OK, 2 Cancel).
  int (*run)(QelWindow* owner, const QelDialogPage* page);
  // A property sheet with OK and Cancel over pages; returns 1 after OK, 0 after Cancel. The
  // pages hear PSN_SETACTIVE when shown, PSN_APPLY on OK and the shown page PSN_QUERYCANCEL on
  // Cancel. caption is CP932.
  int (*sheet)(QelWindow* owner, const char* caption, const QelDialogPage* pages, int count, int startPage);
};

extern const QelDialogEnv* gsQelDialogEnv;  // null: no dialogs

// What the installed service answers; without one the request is logged and the dialog answers
// as cancelled (2 alone, 0 for a sheet).
int qelDialogRun(QelWindow* owner, const QelDialogPage* page);
int qelDialogSheet(QelWindow* owner, const char* caption, const QelDialogPage* pages, int count, int startPage);
