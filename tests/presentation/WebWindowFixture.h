// What the tests of web views in the real game window share (pages, Flash movies): the GTK screen
// with its web views over a game folder the test fills, and a wait that runs the window's events
// and the engine's ticks, as the main loop does. Without a display the tests skip themselves.
#pragma once
#if ENGINE_GTK && ENGINE_WEBKIT
#include <functional>
#include <memory>

#include "platform/gtk/QelGtkScreen.h"
#include "platform/screen/QelWebView.h"
#include "tests/common/XShell.h"
#include "tests/presentation/DisplayFixture.h"

class WebWindowFixture : public DisplayFixture {
 protected:
  // The window's set-up; false (the test skipped or failed) when there is none to make.
  bool setUpWindow() {
    if (const char* reason = vnWindowTestSkipReason({})) {
      skip(reason);
      return false;
    }
    DisplayFixture::SetUp();
    qelScreenUseEnv(qelGtkScreenEnv);
    qelGtkWebViewInstall();
    EXPECT_NE(gsQelWebViewEnv, nullptr);
    return gsQelWebViewEnv != nullptr;
  }
  void skip(const char* reason) { GTEST_SKIP() << reason; }
  // The engine over the game folder, once the test has written its files.
  void openGame() {
    folder_ = std::make_unique<GameFolderScope>(game_);
    open();
    ASSERT_NE(screen(), nullptr);
    ASSERT_GT(display_->getHttpPort(), 0);
  }
  void TearDown() override {
    engine_.reset();
    folder_.reset();
    DisplayFixture::TearDown();
  }
  // Runs the window's events and the engine's ticks until done holds; false after limitMs.
  bool runUntil(const std::function<bool()>& done, int limitMs) {
    return vnPollUntil(
        [&] {
          qelAppPumpMessages();
          QelMsg m;
          while (qelAppPeekMessage(&m)) qelAppDispatchMessage(&m);
          tick(*engine_, 5);
        },
        done, limitMs);
  }

  std::unique_ptr<GameFolderScope> folder_;
};
#endif
