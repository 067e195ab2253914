/*
 * Tests the screen layer on the headless back end: views clipped to an 800 by 600 surface and
 * drawing through them, views that outlive their screen, decor handling in setMode, position
 * markers, completion of a short ops table, counted starts through qelComStart, font family
 * listing and back-end choice from the environment. The fixture selects the headless env before
 * each test; afterwards it destroys the screen, drains queued messages and resets the env.
 */
#include "platform/screen/QelScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app/QelApp.h"
#include "platform/font/QelFont.h"
#include "platform/font/font_internal.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/pixmap/QelPixmap.h"
#include "tests/common/ProcessScopes.h"

namespace {

class QelScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qelScreenUseEnv(qelHeadlessScreenEnv);
    // Depth 32 is set again in TearDown so that each test starts from it.
    qelHeadlessSetDesktopDepth(32);
    screen = qelScreenCreate(0, 0, 800, 600, 32, QEL_SCREEN_WINDOW, nullptr);
    ASSERT_NE(screen, nullptr);
  }
  void TearDown() override {
    if (screen) screen->ops->destroy(screen);
    // Closing the window posts the quit message, which a later test of the queue would take.
    QelMsg m;
    while (qelAppPeekMessage(&m)) {
    }
    qelHeadlessSetDesktopDepth(32);
    qelScreenUseEnv(nullptr);
  }
  QelScreen* screen = nullptr;
};

TEST_F(QelScreenTest, ViewsAreClippedToTheSurface) {
  struct Case { int x, y, w, h, ew, eh; } cases[] = {
      {0, 0, -1, -1, 800, 600}, {700, 0, 200, 10, 100, 10}, {-5, -5, 10, 10, 10, 10}, {0, 590, -1, 50, 800, 10}};
  // A width or height of -1 runs to the surface edge, a view past the right edge is cut to 100,
  // and a view at -5, -5 keeps its 10 by 10.
  for (const Case& c : cases) {
    QelPixmap* v = screen->ops->createView(screen, c.x, c.y, c.w, c.h);
    ASSERT_NE(v, nullptr) << c.x;
    EXPECT_EQ(v->width, c.ew) << c.x;
    EXPECT_EQ(v->height, c.eh) << c.x;
    qelPixmapDestroy(v);
  }
  // A view starting on or past the far edge gives null.
  EXPECT_EQ(screen->ops->createView(screen, 800, 0, 10, 10), nullptr);
  EXPECT_EQ(screen->ops->createView(screen, 0, 600, 10, 10), nullptr);
}

TEST_F(QelScreenTest, AViewDrawsIntoTheSurfaceAtItsOffset) {
  QelPixmap* v = screen->ops->createView(screen, 10, 20, 50, 50);
  ASSERT_NE(v, nullptr);
  QelPixmap* whole = screen->ops->createView(screen, 0, 0, -1, -1);
  v->ops->putPixel(v, 1, 2, 0x123456);
  // The view shares the surface, so a write at (1, 2) shows at (11, 22) in a view of the whole
  // screen.
  EXPECT_EQ(whole->ops->getPixel(whole, 11, 22), 0x123456u);
  qelPixmapDestroy(v);
  qelPixmapDestroy(whole);
}

TEST_F(QelScreenTest, ViewsOutliveTheScreenAsEmptyPixmaps) {
  QelPixmap* v = screen->ops->createView(screen, 0, 0, -1, -1);
  screen->ops->destroy(screen);
  screen = nullptr;
  // The view is emptied rather than freed and must still be destroyed by its owner.
  EXPECT_EQ(v->width, 0);
  EXPECT_EQ(v->data, nullptr);
  qelPixmapFillAll(v, 0xFFFFFF);  // clips to nothing
  v->ops->updateRect(v, 0, 0, 10, 10);
  qelPixmapDestroy(v);
}

TEST_F(QelScreenTest, SetModeKeepsClearsOrReplacesTheDecor) {
  QelScreenDecor d{"icon", "title", nullptr, nullptr, nullptr, 1, 1};
  ASSERT_EQ(screen->ops->setMode(screen, 32, QEL_SCREEN_WINDOW, &d), 0);
  // The decor is copied in; kQelScreenCopied keeps it as it is, and null clears it.
  EXPECT_STREQ(screen->decor.caption, "title");
  ASSERT_EQ(screen->ops->setMode(screen, 32, QEL_SCREEN_WINDOW, kQelScreenCopied), 0);
  EXPECT_STREQ(screen->decor.icon, "icon");
  EXPECT_EQ(screen->decor.keepOnClose, 1);
  ASSERT_EQ(screen->ops->setMode(screen, 32, QEL_SCREEN_WINDOW, nullptr), 0);
  EXPECT_EQ(screen->decor.caption, nullptr);
  EXPECT_EQ(screen->decor.keepOnClose, 0);
}

TEST_F(QelScreenTest, PositionMarkerKeepsACoordinate) {
  ASSERT_EQ(screen->ops->setPosition(screen, 30, 40), 0);
  ASSERT_EQ(screen->ops->setPosition(screen, kQelScreenDefaultPosition, 70), 0);
  int x = 0, y = 0;
  ASSERT_EQ(screen->ops->getPosition(screen, &x, &y), 0);
  // The marker in x keeps the 30 set before, while y takes 70.
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 70);
}

// An env whose table is shorter than the library's still gets every slot, from the defaults.
int gCreated = 0;
// Succeeds only the first time after gCreated is reset, so the second create below fails.
int shortCreate(QelScreen*) { return ++gCreated > 1 ? -1 : 0; }
void shortPresent(QelScreen*, int, int, int, int) {}
const QelScreenOps kShortOps = [] {
  QelScreenOps ops{};
  ops.presentRect = shortPresent;
  return ops;
}();

TEST(QelScreenEnvTest, AShortTableIsCompletedAndAFailedCreateFreesTheScreen) {
  gCreated = 0;  // counted afresh in every run of the test
  QelScreenEnv env{};
  env.instanceSize = 16;
  env.opCount = 3;
  // opCount 3 makes the table shorter than the library's; the other slots come from
  // qelScreenDefaultOps.
  env.ops = &kShortOps;
  env.create = shortCreate;
  env.name = "short";
  qelScreenUseEnv(&env);
  EXPECT_EQ(qelScreenIsHeadless(), 0);  // any env but the headless one stands for a real display
  QelScreen* s = qelScreenCreate(0, 0, 8, 8, 32, 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ops->presentRect, shortPresent);
  EXPECT_EQ(s->ops->enumFontFamilies, qelScreenDefaultOps.enumFontFamilies);
  // The default setDecor refuses with -1, and without a surface no view can be made.
  EXPECT_EQ(s->ops->setDecor(s, nullptr), -1);
  EXPECT_EQ(s->ops->createView(s, 0, 0, -1, -1), nullptr);  // no surface
  EXPECT_EQ(qelScreenCreate(0, 0, 8, 8, 32, 0, nullptr), nullptr);
  s->ops->destroy(s);
  qelScreenUseEnv(nullptr);
}

TEST(QelComTest, CountedStartAndStop) {
  EXPECT_EQ(qelComStart(), 0);
  // The second start returns 2 instead of 0; after as many stops as starts, starting again returns
  // 0.
  EXPECT_EQ(qelComStart(), 2);
  qelComStop();
  qelComStop();
  EXPECT_EQ(qelComStart(), 0);
  qelComStop();
}

}  // namespace

namespace {

// Appends each family name to the vector passed as user.
void collectFamily(void* user, const char* name) { static_cast<std::vector<std::string>*>(user)->push_back(name); }

TEST_F(QelScreenTest, FontFamiliesAreJapaneseFixedPitchFacesSortedOnce) {
  std::vector<std::string> names;
  screen->ops->enumFontFamilies(screen, collectFamily, &names);
  ASSERT_FALSE(names.empty()) << "the IPA fonts are installed by scripts/setup";
  // A sorted list with no adjacent equal names means that each family appears once.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // The IPA faces are offered under the system names they stand in for, which stored settings
  // and game data use; the proportional ones, like their system names, are not offered.
  struct Expect {
    const char* name;
    bool offered;
  };
  const Expect expected[] = {{"ＭＳ ゴシック", true}, {"ＭＳ 明朝", true}, {"IPAGothic", false},
                             {"IPAMincho", false},     {"IPAPGothic", false}, {"ＭＳ Ｐゴシック", false}};
  for (const Expect& e : expected) {
    EXPECT_EQ(std::find(names.begin(), names.end(), e.name) != names.end(), e.offered) << e.name;
  }
  for (const std::string& n : names) EXPECT_NE(n[0], '@');
  // Every offered name is one the font layer lists and opens.
  ASSERT_EQ(qelFontModuleStart(), 0);
  for (const std::string& n : names) {
    // Each name must resolve to an index of 0 or more and open a face, which is released right
    // away.
    EXPECT_GE(qelFontFaceLookup(n.c_str()), 0) << n;
    QelFontFace* face = qelFontFaceOpen(n.c_str());
    EXPECT_NE(face, nullptr) << n;
    qelFontFaceRelease(face);
  }
  qelFontModuleStop();
}

TEST(QelScreenModuleTest, TheEnvironmentNamesTheBackEnd) {
  EnvScope screen("QEL_SCREEN", "headless");
  ASSERT_EQ(qelScreenModuleStart(), 0);
  EXPECT_EQ(gsQelScreenEnv, qelHeadlessScreenEnv);
  EXPECT_EQ(qelScreenIsHeadless(), 1);
  qelScreenModuleStop();
  screen.set("QEL_SCREEN", "no such screen");
  ASSERT_EQ(qelScreenModuleStart(), 0);  // an unknown name falls back to the first available one
  EXPECT_NE(gsQelScreenEnv, nullptr);
  qelScreenModuleStop();
  qelScreenUseEnv(nullptr);
}

}  // namespace
