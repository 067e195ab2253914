// A child window of the game window that shows a picture of its own: what a video window is on a
// system of real child windows. It covers its rectangle of the game window (given in game pixels)
// while shown, and the game picture never draws over it, as a parent with clipped children does.
//
// Every setter may be called from any thread (a movie's worker, a decoder's streaming thread): the
// state is kept under the view's lock, and a message to the view's own window asks the main
// thread to repaint, so the back end is only ever touched on the main thread. Create and destroy
// belong to the main thread; whoever feeds a view stops feeding it before destroying it.
#pragma once
#include <cstdint>

struct QelChildView;
struct QelPixmap;
struct QelScreen;

// A hidden, empty view over the screen's window; null on failure. With a null screen the view has
// no window to show in and only keeps its state and picture.
QelChildView* qelChildViewCreate(QelScreen* screen);
void qelChildViewDestroy(QelChildView* view);

// Position and size in game pixels; any size, the picture is scaled to it.
void qelChildViewSetRect(QelChildView* view, int x, int y, int width, int height);
void qelChildViewShow(QelChildView* view, bool shown);
// Copies a picture of 32-bit 0x00RRGGBB words; any thread. Nothing for an empty picture.
void qelChildViewSetPicture(QelChildView* view, const void* pixels, int width, int height, int stride);

// What the view holds now.
bool qelChildViewShown(const QelChildView* view);
void qelChildViewGetRect(const QelChildView* view, int* x, int* y, int* width, int* height);
int qelChildViewPictureCount(const QelChildView* view);  // pictures given so far
// The pixel (x, y) of the last picture given (0x00RRGGBB); false when there is no picture or the
// pixel lies outside it.
bool qelChildViewPicturePixel(const QelChildView* view, int x, int y, uint32_t* out);
void qelChildViewPictureSize(const QelChildView* view, int* width, int* height);
