// The window env through the headless back end: message translation, the header state machine,
// presents, decor and menus. The GTK back end runs the same code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/app/QelApp.h"
#include "platform/blit/QelBpix.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/QelEvent.h"
#include "platform/screen/QelScreen.h"
#include "platform/screen/screen_internal.h"

namespace {

// Each entry is flags, key code, then the command id that a match sends: F5 sends 101 and Alt+Q
// sends 103.
const QelAccelEntry kAccel[] = {
    {QEL_ACCEL_VIRTKEY, 0x74, 101},                   // F5
    {QEL_ACCEL_VIRTKEY | QEL_ACCEL_ALT, 'Q', 103},    // Alt+Q
};
// open() attaches the table by this name, so the two must match; 2 is the entry count of kAccel.
const QelAccelTable kAccelTables[] = {{"ACCELERATOR", kAccel, 2}};
const QelMenuItem kFile[] = {{QEL_MENU_COMMAND, 103, "Quit\tAlt+Q", nullptr, 0}};
// The File popup holds command 103. Commands 101 and 102 sit on the bar itself and are used by the
// accelerator, gray and radio tests.
const QelMenuItem kBar[] = {{QEL_MENU_POPUP, 0, "File", kFile, 1}, {QEL_MENU_COMMAND, 101, "Auto", nullptr, 0},
                            {QEL_MENU_COMMAND, 102, "Skip", nullptr, 0}};
const QelMenuItem kOther[] = {{QEL_MENU_COMMAND, 200, "Other", nullptr, 0}};
const QelMenuResource kMenus[] = {{"TESTMENU", kBar, 3}, {"OTHERMENU", kOther, 1}};
// Accelerator tables and menus are given with their counts; the two remaining pointer/count pairs
// are empty.
const QelResourceSet kResources = {kAccelTables, 1, kMenus, 2, nullptr, 0, nullptr, 0};

struct Seen {
  uint32_t code;
  int a, b, x, y, delta;
  bool operator==(const Seen&) const = default;
};
// Every event the hook has seen, in order. Tests compare it whole against expected vectors, so
// SetUp clears it after its start-up drain.
std::vector<Seen> gEvents;

// Copies only the fields that the expectations compare.
int record(QelEvent* e, void*) {
  gEvents.push_back({e->code, e->a, e->b, e->x, e->y, e->delta});
  return 1;
}

// Dispatches queued messages until none remain, so translated events have reached the hook before
// a test asserts.
void drain() {
  QelMsg m;
  while (qelAppPeekMessage(&m)) qelAppDispatchMessage(&m);
}

class QelWindowScreenTest : public ::testing::Test {
 protected:
  // Resources, the headless env, the event module and the hook are set up in that order. The final
  // drain and clear drop anything that start-up queued, so each test sees only its own events.
  void SetUp() override {
    qelAppInit(&kResources);
    qelScreenUseEnv(qelHeadlessScreenEnv);
    qelEventModuleStart();
    qelEventAddHook(record, 0x07000000, nullptr);
    drain();
    gEvents.clear();
  }
  // Runs roughly in reverse of SetUp. Accelerators are detached before the screen is destroyed,
  // and leftovers are drained. The headless refusal switches and the desktop depth are reset so
  // that the next test starts from the defaults.
  void TearDown() override {
    if (screen) {
      qelAppSetAccelerators(window(), nullptr);
      screen->ops->destroy(screen);
    }
    drain();
    qelEventModuleStop();
    qelHeadlessRefuseFullScreen(false);
    qelHeadlessRefuseFront(false);
    qelHeadlessSetDesktopDepth(32);
    qelScreenUseEnv(nullptr);
    qelAppInit(nullptr);
  }
  // The last decor field is keepOnClose: with 1 a close only raises an event, with 0 it destroys
  // the window. The window opens at the default position, with 32 bits and the "ACCELERATOR" table
  // attached.
  void open(intptr_t keepOnClose = 1, int mode = QEL_SCREEN_WINDOW, int w = 64, int h = 32) {
    decor = {"MYICON", "Game", "TESTMENU", kQelScreenNoChange, kQelScreenNoChange, 0, keepOnClose};
    screen = qelScreenCreate(kQelScreenDefaultPosition, kQelScreenDefaultPosition, w, h, 32, mode, &decor);
    ASSERT_NE(screen, nullptr);
    qelAppSetAccelerators(window(), "ACCELERATOR");
  }
  QelWindow* window() { return qelScreenGetWindow(screen); }
  QelScreenDecor decor{};
  QelScreen* screen = nullptr;
};

TEST_F(QelWindowScreenTest, CreationShowsANamedWindowWithItsMenu) {
  open();
  EXPECT_TRUE(qelHeadlessIsVisible(screen));
  EXPECT_STREQ(qelHeadlessTitle(screen), "Game");
  EXPECT_TRUE(qelHeadlessMenuAttached(screen));
  EXPECT_EQ(screen->x, 0);  // the real position replaced the marker
  EXPECT_EQ(screen->mode, QEL_SCREEN_WINDOW);
}

TEST_F(QelWindowScreenTest, UntitledWindowGetsTheDefaultTitleAndModeZeroMeansWindow) {
  screen = qelScreenCreate(0, 0, 16, 16, 32, QEL_SCREEN_MINIMISED, nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_STREQ(qelHeadlessTitle(screen), "QEL NONAME WINDOW");
  // A mode of only QEL_SCREEN_MINIMISED gets the window bit added, and a minimised window is not
  // visible.
  EXPECT_EQ(screen->mode, QEL_SCREEN_WINDOW | QEL_SCREEN_MINIMISED);
  EXPECT_FALSE(qelHeadlessIsVisible(screen));
}

TEST_F(QelWindowScreenTest, KeysGiveFirstPressRepeatsAndRelease) {
  open();
  qelHeadlessKey(screen, 'A', true);
  qelHeadlessKey(screen, 'A', true);
  qelHeadlessKey(screen, 'A', true);
  qelHeadlessKey(screen, 'A', false);
  qelHeadlessKey(screen, QEL_VK_MENU, true);
  qelHeadlessKey(screen, 'X', true);
  drain();
  // The first press gives KEY_DOWN, further presses while held give KEY_REPEAT, and release gives
  // KEY_UP. While QEL_VK_MENU is down, field a is 1, so the 'X' that follows also carries 1.
  std::vector<Seen> want = {{QEL_EVENT_KEY_DOWN, 0, 'A', 0, 0, 0},   {QEL_EVENT_KEY_REPEAT, 0, 'A', 0, 0, 0},
                            {QEL_EVENT_KEY_REPEAT, 0, 'A', 0, 0, 0}, {QEL_EVENT_KEY_UP, 0, 'A', 0, 0, 0},
                            {QEL_EVENT_KEY_DOWN, 1, QEL_VK_MENU, 0, 0, 0}, {QEL_EVENT_KEY_DOWN, 1, 'X', 0, 0, 0}};
  EXPECT_EQ(gEvents, want);
}

TEST_F(QelWindowScreenTest, MouseMessagesBecomeMouseEvents) {
  open();
  qelHeadlessMouse(screen, QEL_WM_MOUSEMOVE, 3, 10, 20);
  qelHeadlessMouse(screen, QEL_WM_LBUTTONDOWN, 1, 11, 21);
  qelHeadlessMouse(screen, QEL_WM_RBUTTONUP, 0, 12, 22);
  qelHeadlessWheel(screen, -120, 2, 5, 6);
  qelHeadlessWheel(screen, 120, 0, 5, 6);
  drain();
  // The button-up message was sent with 0, yet the event reports 2 in a. Wheel events carry the
  // wheel amount in delta and the value given with it in a.
  std::vector<Seen> want = {{QEL_EVENT_MOUSE_MOVE, 3, 0, 10, 20, 0},  {QEL_EVENT_MOUSE_DOWN, 1, 0, 11, 21, 0},
                            {QEL_EVENT_MOUSE_UP, 2, 0, 12, 22, 0},    {QEL_EVENT_MOUSE_WHEEL, 2, 0, 5, 6, -120},
                            {QEL_EVENT_MOUSE_WHEEL, 0, 0, 5, 6, 120}};
  EXPECT_EQ(gEvents, want);
}

TEST_F(QelWindowScreenTest, WindowMessagesAndRefusedSystemCommands) {
  open();
  QelWindow* w = window();
  // Width and height are packed into one word by qelMakeWParam, and the SIZE event unpacks them
  // into a and b.
  qelWindowSend(w, QEL_WM_SIZE, 0, static_cast<intptr_t>(qelMakeWParam(640, 480)));
  qelWindowSend(w, QEL_WM_DROPFILES, 77, 0);
  // Refused system commands return 1 and raise no event. 0xF020 is not refused and returns 0, so
  // gEvents holds only the size and drop events.
  EXPECT_EQ(qelWindowSend(w, QEL_WM_SYSCOMMAND, 0xF140, 0), 1);  // screen saver
  EXPECT_EQ(qelWindowSend(w, QEL_WM_SYSCOMMAND, 0xF172, 0), 1);  // monitor power, low bits set
  EXPECT_EQ(qelWindowSend(w, QEL_WM_SYSCOMMAND, 0xF020, 0), 0);
  std::vector<Seen> want = {{QEL_EVENT_SIZE, 640, 480, 0, 0, 0}, {QEL_EVENT_DROP, 77, 0, 0, 0, 0}};
  EXPECT_EQ(gEvents, want);
}

TEST_F(QelWindowScreenTest, CloseKeepsTheWindowOnlyWithKeepOnClose) {
  // With keepOnClose the close request becomes a single QEL_EVENT_CLOSE and the window survives;
  // no message is left queued.
  open(1);
  qelHeadlessClose(screen);
  EXPECT_TRUE(qelHeadlessHasWindow(screen));
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].code, QEL_EVENT_CLOSE);
  QelMsg m;
  EXPECT_EQ(qelAppPeekMessage(&m), 0);
  screen->ops->destroy(screen);
  screen = nullptr;
  EXPECT_EQ(qelAppPeekMessage(&m), 0);  // kept windows never end the loop

  // Without keepOnClose the window is destroyed on close and exactly one quit message is posted.
  // The key queued just before is never seen.
  open(0);
  qelHeadlessKey(screen, 'A', true);  // queued for a window that is about to go
  qelHeadlessClose(screen);
  EXPECT_FALSE(qelHeadlessHasWindow(screen));
  ASSERT_EQ(qelAppPeekMessage(&m), 1);
  EXPECT_EQ(m.message, QEL_WM_QUIT);
  EXPECT_EQ(qelAppPeekMessage(&m), 0);
  // Once the window is gone, show and setDecor return -1, while presentRect returns quietly.
  EXPECT_EQ(screen->ops->show(screen, 1), -1);
  screen->ops->presentRect(screen, 0, 0, -1, -1);  // the driver outlives the window harmlessly
  EXPECT_EQ(screen->ops->setDecor(screen, &decor), -1);
}

TEST_F(QelWindowScreenTest, AcceleratorsFollowTheMenuItemState) {
  open();
  // A matching accelerator turns the press into COMMAND 101 instead of KEY_DOWN, but the release
  // still arrives as KEY_UP.
  qelHeadlessKey(screen, 0x74, true);
  qelHeadlessKey(screen, 0x74, false);
  drain();
  std::vector<Seen> want = {{QEL_EVENT_COMMAND, 101, 0, 0, 0, 0}, {QEL_EVENT_KEY_UP, 0, 0x74, 0, 0, 0}};
  EXPECT_EQ(gEvents, want);

  gEvents.clear();
  // A grayed item reads back as disabled (0), clicking it returns -1, and its accelerator is
  // swallowed without a command.
  screen->ops->grayMenuItem(screen, 101);
  EXPECT_EQ(qelHeadlessMenuItemEnabled(screen, 101), 0);
  EXPECT_EQ(qelHeadlessClickMenu(screen, 101), -1);
  qelHeadlessKey(screen, 0x74, true);  // swallowed, and nothing is sent
  qelHeadlessKey(screen, 0x74, false);
  drain();
  want = {{QEL_EVENT_KEY_UP, 0, 0x74, 0, 0, 0}};
  EXPECT_EQ(gEvents, want);

  gEvents.clear();
  screen->ops->hideMenu(screen);  // full screen detaches the menu: commands go whatever the state
  qelHeadlessKey(screen, 0x74, true);
  drain();
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].code, QEL_EVENT_COMMAND);
  // The menu is attached again and the key released and drained before TearDown.
  screen->ops->showMenu(screen);
  EXPECT_TRUE(qelHeadlessMenuAttached(screen));
  qelHeadlessKey(screen, 0x74, false);
  drain();
}

TEST_F(QelWindowScreenTest, CheckingItemsSendsNoCommand) {
  open();
  screen->ops->checkMenuItem(screen, 101, 1);
  screen->ops->checkMenuRadio(screen, 101, 102, 102);
  EXPECT_EQ(qelHeadlessMenuItemChecked(screen, 101), 0);
  EXPECT_EQ(qelHeadlessMenuItemChecked(screen, 102), 1);
  screen->ops->enableMenuItem(screen, 103);
  EXPECT_TRUE(gEvents.empty());
  // Clicking the enabled item 103 returns 0 and sends one command with a = 103; the check and
  // enable calls before it sent none.
  EXPECT_EQ(qelHeadlessClickMenu(screen, 103), 0);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].a, 103);
}

// The front buffer is what the window shows; each row of the surface holds its x.
class QelPresentTest : public QelWindowScreenTest {
 protected:
  // An 8x4 window whose surface pixel (x, y) holds 0x100000 + x + y * 0x100, so its low byte is x;
  // for example (3, 2) holds 0x100203 and prints '3'. The front buffer is filled white so
  // untouched pixels print '-'.
  void SetUp() override {
    QelWindowScreenTest::SetUp();
    open(1, QEL_SCREEN_WINDOW, 8, 4);
    QelPixmap* v = screen->ops->createView(screen, 0, 0, -1, -1);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) v->ops->putPixel(v, x, y, 0x100000u + uint32_t(x) + uint32_t(y) * 0x100);
    qelPixmapDestroy(v);
    front = qelHeadlessFront(screen);
    ASSERT_NE(front, nullptr);
    qelPixmapFillAll(front, 0xFFFFFF);
  }
  std::string row(int y) {
    std::string s;
    for (int x = 0; x < 8; ++x) {
      uint32_t p = front->ops->getPixel(front, x, y);
      // Black prints '.', white prints '-', and any other value prints the digit of its low byte.
      s += p == 0 ? '.' : p == 0xFFFFFF ? '-' : char('0' + (p & 0xFF));
    }
    return s;
  }
  QelPixmap* front = nullptr;
};

TEST_F(QelPresentTest, PresentCopiesTheRectangle) {
  int before = qelHeadlessPresentCount(screen);
  // The rectangle x 2, y 1, w 3, h 2 covers columns 2..4 of rows 1..2, which gives "--234---".
  screen->ops->presentRect(screen, 2, 1, 3, 2);
  EXPECT_EQ(qelHeadlessPresentCount(screen), before + 1);
  EXPECT_EQ(row(0), "--------");
  EXPECT_EQ(row(1), "--234---");
  EXPECT_EQ(row(2), "--234---");
  EXPECT_EQ(row(3), "--------");
}

TEST_F(QelPresentTest, OffsetsShiftThePictureAndBlackenTheUncoveredStrips) {
  struct Case { int ox, oy; const char* r0; const char* r1; const char* r3; } cases[] = {
      {2, 0, "..012345", "..012345", "..012345"},
      {-3, 0, "34567...", "34567...", "34567..."},
      {0, 1, "........", "01234567", "01234567"},
      {0, -1, "01234567", "01234567", "........"},
  };
  // Each case refills the front white, so the strips the offset uncovers show as black ('.')
  // rather than left-over pixels. With ox = 2, front column 2 shows surface column 0; with ox =
  // -3, front column 0 shows surface column 3.
  for (const Case& c : cases) {
    qelPixmapFillAll(front, 0xFFFFFF);
    ASSERT_EQ(screen->ops->presentRectOffset(screen, 0, 0, -1, -1, c.ox, c.oy, 0), 0);
    EXPECT_EQ(row(0), c.r0) << c.ox << "," << c.oy;
    EXPECT_EQ(row(1), c.r1) << c.ox << "," << c.oy;
    EXPECT_EQ(row(3), c.r3) << c.ox << "," << c.oy;
  }
  // The last case used the offset (0, -1), and the driver data keeps it.
  EXPECT_EQ(qelWindowInstanceOf(screen)->driverData.lastOffsetY, -1);
}

TEST_F(QelWindowScreenTest, FullScreenRefusedFallsBackToAWindowKeepingThePicture) {
  open();
  // The view starts at (4, 4), so its pixel (1, 1) is surface pixel (5, 5).
  QelPixmap* v = screen->ops->createView(screen, 4, 4, 8, 8);
  v->ops->putPixel(v, 1, 1, 0xABCDEF);
  QelPixmap* oldSurface = qelWindowInstanceOf(screen)->surface;
  qelHeadlessRefuseFullScreen(true);
  // A refused full screen still returns 0. The screen falls back to a window on the frame driver,
  // and the old surface's pixels are copied into the new one.
  EXPECT_EQ(screen->ops->setMode(screen, 32, QEL_SCREEN_FULLSCREEN, kQelScreenCopied), 0);
  EXPECT_EQ(screen->mode & 3, QEL_SCREEN_WINDOW);  // the real mode reads back
  EXPECT_FALSE(qelHeadlessIsFullScreen(screen));
  QelPixmap* surface = qelWindowInstanceOf(screen)->surface;
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(qelWindowInstanceOf(screen)->driver, &qelFrameDriver);
  EXPECT_EQ(surface->ops->getPixel(surface, 5, 5), 0xABCDEFu);
  // The view was re-bound to the new surface.
  EXPECT_EQ(v->data, surface->data + 4 * surface->stride + 4 * surface->pixelStep);
  EXPECT_EQ(v->ops->getPixel(v, 1, 1), 0xABCDEFu);
  (void)oldSurface;
  qelPixmapDestroy(v);
}

TEST_F(QelWindowScreenTest, FullScreenAndBack) {
  open();
  // Going full screen moves x to 0 and sets the full-screen mode; going back to a window restores
  // the title from the decor.
  ASSERT_EQ(screen->ops->setPosition(screen, 50, 60), 0);
  EXPECT_EQ(screen->ops->setMode(screen, 32, QEL_SCREEN_FULLSCREEN, kQelScreenCopied), 0);
  EXPECT_EQ(screen->mode, QEL_SCREEN_FULLSCREEN);
  EXPECT_TRUE(qelHeadlessIsFullScreen(screen));
  EXPECT_EQ(screen->x, 0);
  EXPECT_EQ(screen->ops->setMode(screen, 32, QEL_SCREEN_WINDOW, kQelScreenCopied), 0);
  EXPECT_FALSE(qelHeadlessIsFullScreen(screen));
  EXPECT_STREQ(qelHeadlessTitle(screen), "Game");
}

TEST_F(QelWindowScreenTest, CreationFailsWhenNoDriverWorks) {
  // With the front refused, creation fails in both window and full-screen modes and returns null.
  qelHeadlessRefuseFront(true);
  QelScreenDecor d{nullptr, "x", nullptr, nullptr, nullptr, 0, 0};
  EXPECT_EQ(qelScreenCreate(0, 0, 16, 16, 32, QEL_SCREEN_WINDOW, &d), nullptr);
  EXPECT_EQ(qelScreenCreate(0, 0, 16, 16, 32, QEL_SCREEN_FULLSCREEN, &d), nullptr);
  QelMsg m;
  EXPECT_EQ(qelAppPeekMessage(&m), 0);  // the window made on the way went without a quit message
}

TEST_F(QelWindowScreenTest, SetDecorChangesOnlyWhatIsNotMarked) {
  open();
  // Fields holding kQelScreenNoChange are left as they are, so only the caption changes and the
  // menu stays attached; the stored decor.caption reads back null.
  QelScreenDecor d{kQelScreenNoChange, "New title", kQelScreenNoChange, kQelScreenNoChange, kQelScreenNoChange, 0, 0};
  ASSERT_EQ(screen->ops->setDecor(screen, &d), 0);
  EXPECT_STREQ(qelHeadlessTitle(screen), "New title");
  EXPECT_TRUE(qelHeadlessMenuAttached(screen));
  EXPECT_EQ(screen->decor.caption, nullptr);
  // A later restyle keeps the title set here.
  ASSERT_EQ(screen->ops->setMode(screen, 32, QEL_SCREEN_WINDOW, kQelScreenCopied), 0);
  EXPECT_STREQ(qelHeadlessTitle(screen), "New title");

  // Loading OTHERMENU replaces the menu, so item 101 no longer exists (-1) and 200 is enabled (1).
  QelScreenDecor m{"OTHERICON", kQelScreenNoChange, "OTHERMENU", nullptr, nullptr, 0, 0};
  ASSERT_EQ(screen->ops->setDecor(screen, &m), 0);
  EXPECT_STREQ(qelHeadlessIcon(screen), "OTHERICON");
  EXPECT_EQ(qelHeadlessMenuItemEnabled(screen, 101), -1);
  EXPECT_EQ(qelHeadlessMenuItemEnabled(screen, 200), 1);
  // A null caption gives an empty title and a null menu detaches it; a null decor pointer is
  // refused with -1.
  QelScreenDecor none{kQelScreenNoChange, nullptr, nullptr, nullptr, nullptr, 0, 0};
  ASSERT_EQ(screen->ops->setDecor(screen, &none), 0);
  EXPECT_STREQ(qelHeadlessTitle(screen), "");
  EXPECT_FALSE(qelHeadlessMenuAttached(screen));
  EXPECT_EQ(screen->ops->setDecor(screen, nullptr), -1);
}

TEST_F(QelWindowScreenTest, SurfaceTableAndConversionOnAnEightBitDesktop) {
  // Each row gives desktop depth, requested depth, the expected device format and the expected
  // surface format; -1 marks a surface format the table leaves unset.
  struct Case { int desktop, requested, device, surface; } cases[] = {
      {32, -1, QEL_FORMAT_XRGB32, -1}, {32, 32, QEL_FORMAT_XRGB32, -1}, {8, 32, QEL_FORMAT_RGB555, QEL_FORMAT_XRGB32},
      {16, 16, QEL_FORMAT_RGB555, -1}, {24, 16, QEL_FORMAT_BGR24, QEL_FORMAT_RGB565}, {32, 15, QEL_FORMAT_XRGB32, QEL_FORMAT_RGB555},
      {32, 24, QEL_FORMAT_XRGB32, QEL_FORMAT_BGR24}, {32, 12, QEL_FORMAT_XRGB32, -1}, {30, -1, QEL_FORMAT_XRGB32, -1},
  };
  for (const Case& c : cases) {
    QelSurfaceFormats f = qelScreenSurfaceFormats(c.desktop, c.requested);
    EXPECT_EQ(f.device, c.device) << c.desktop << "/" << c.requested;
    EXPECT_EQ(f.surface, c.surface) << c.desktop << "/" << c.requested;
  }
  // The blit engine's conversion tables must be started before the 8-bit desktop needs a
  // conversion.
  qelBpixModuleStart();  // the conversion tables of the blit engine
  // The row {8, 32} gives an RGB555 device behind an XRGB32 surface, so the view is 32 bits while
  // the front is 15.
  qelHeadlessSetDesktopDepth(8);
  open();
  QelPixmap* v = screen->ops->createView(screen, 0, 0, -1, -1);
  EXPECT_EQ(v->bitsPerPixel, 32);
  v->ops->putPixel(v, 3, 2, 0xFF0000);
  v->ops->updateRect(v, 3, 2, 1, 1);
  screen->ops->presentRect(screen, 0, 0, -1, -1);
  QelPixmap* front = qelHeadlessFront(screen);
  EXPECT_EQ(front->bitsPerPixel, 15);
  uint16_t word;
  std::memcpy(&word, front->data + 2 * front->stride + 3 * 2, 2);
  // Pure red in RGB555 sets the five bits 10..14, which is 0x7C00. It is read at row 2 and column
  // 3, at 2 bytes a pixel.
  EXPECT_EQ(word, 0x7C00);
  qelPixmapDestroy(v);
}

}  // namespace
