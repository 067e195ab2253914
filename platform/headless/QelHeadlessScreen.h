// The headless screen: the window env with an off-screen "window" whose front buffer records
// every present, input injected by tests, and the state a real window would have (title, mode,
// position, menu item states), so the engine cannot tell it from the GTK window except by asking.
#pragma once
#include <cstdint>

struct QelScreen;
struct QelScreenEnv;
struct QelPixmap;
struct QelRect;

extern const QelScreenEnv* const qelHeadlessScreenEnv;
int qelHeadlessScreenAvailable();  // always 1

// Settings for screens created afterwards (tests).
void qelHeadlessSetDesktopDepth(int bitsPerPixel);   // 32 unless set
void qelHeadlessRefuseFullScreen(bool refuse);       // full screen answers -1
void qelHeadlessRefuseFront(bool refuse);            // the front buffer cannot be made (drivers fail)

// What the "window" shows and knows; null / 0 without a window.
QelPixmap* qelHeadlessFront(QelScreen* screen);
int qelHeadlessPresentCount(QelScreen* screen);
// The rectangle of present number index (0 first) as the window received it; false past the end.
bool qelHeadlessPresentAt(QelScreen* screen, int index, QelRect* out);
const char* qelHeadlessTitle(QelScreen* screen);     // CP932
const char* qelHeadlessIcon(QelScreen* screen);
bool qelHeadlessIsVisible(QelScreen* screen);
bool qelHeadlessIsFullScreen(QelScreen* screen);
bool qelHeadlessHasWindow(QelScreen* screen);
bool qelHeadlessMenuAttached(QelScreen* screen);
// -1 when the menu has no such item.
int qelHeadlessMenuItemEnabled(QelScreen* screen, unsigned id);
int qelHeadlessMenuItemChecked(QelScreen* screen, unsigned id);

// Injected input, as the GTK back end produces it: input is posted to the queue (so it passes the
// accelerators and message hooks when dispatched); close and menu clicks are sent.
void qelHeadlessKey(QelScreen* screen, unsigned virtualKey, bool down);  // tracks Alt and repeats
void qelHeadlessMouse(QelScreen* screen, uint32_t message, unsigned buttons, int x, int y);
void qelHeadlessWheel(QelScreen* screen, int delta, unsigned buttons, int x, int y);
void qelHeadlessClose(QelScreen* screen);
// A click on a menu item: sends its command when the item exists and is enabled; 0 sent, -1 not.
int qelHeadlessClickMenu(QelScreen* screen, unsigned id);
