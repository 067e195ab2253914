// The web player's side in the engine, against a web view env that records what it is asked: the
// page it loads, the page calls the Flash object's methods become (as the page takes them through
// window.external), the frame rate the stepping thread gives, and FSCommands coming back.
#include "presentation/movie/WebFlashControl.h"

#include <filesystem>
#include <fstream>

#include "platform/files/QelPath.h"
#include "platform/screen/QelWebView.h"
#include "presentation/movie/VNFlash.h"
#include "presentation/web/WebJson.h"
#include "platform/util/QelCp932.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

using A = ScriptArgs;

// Stands behind the opaque view pointer the env hands out; the events are copied so page() can
// call the engine the way the page would.
struct RecordedView {
  QelWebViewEvents events;
  std::string origin;
  std::string loaded;
  bool shown = false;
  int rect[4] = {0, 0, 0, 0};
};
// The view made most recently, or null once that view has been destroyed.
RecordedView* gView = nullptr;

RecordedView* rec(QelWebView* view) { return reinterpret_cast<RecordedView*>(view); }

// The entries follow the order of QelWebViewEnv; only creating, destroying, loading, showing and
// placing are recorded, and the three empty entries do nothing.
const QelWebViewEnv kRecordingEnv = {
    "recording",
    [](QelScreen*, const QelWebViewOptions* options, const QelWebViewEvents* events) -> QelWebView* {
      // A missing external origin is recorded as an empty string.
      gView = new RecordedView{*events, options->externalOrigin ? options->externalOrigin : ""};
      return reinterpret_cast<QelWebView*>(gView);
    },
    [](QelWebView* view) {
      // Only the current view clears gView, so destroying an older view leaves it set.
      if (rec(view) == gView) gView = nullptr;
      delete rec(view);
    },
    [](QelWebView* view, const char* uri) { rec(view)->loaded = uri; },
    [](QelWebView*) {},
    [](QelWebView*) {},
    [](QelWebView*) {},
    [](QelWebView* view, bool shown) { rec(view)->shown = shown; },
    [](QelWebView* view, int x, int y, int w, int h) {
      int* r = rec(view)->rect;
      r[0] = x, r[1] = y, r[2] = w, r[3] = h;
    },
    [](QelWebView*, int*, int*, int*, int*) { return false; },
    [](QelWebView*) { return true; },
};

class WebFlashControlTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // The player's file, made for the test when the build has none (then removed again).
    const std::filesystem::path player = qelPathExecutableDir() + "web/ruffle/ruffle.js";
    // The player's script is made only when it is absent, and madePlayer_ records its folder for
    // removal in TearDown.
    if (!std::filesystem::exists(player)) {
      std::filesystem::create_directories(player.parent_path());
      std::ofstream(player) << "// made by the test\n";
      madePlayer_ = player.parent_path();
    }
    // The recording env is installed before open, so every view the engine makes is a
    // RecordedView.
    gsQelWebViewEnv = &kRecordingEnv;
    open();
    origin_ = "http://127.0.0.1:" + std::to_string(display_->getHttpPort());
  }
  void TearDown() override {
    if (flash_) flash_->release();
    // The engine is dropped while the recording env is still installed, so the views it made are
    // destroyed through the env that made them.
    engine_.reset();
    gsQelWebViewEnv = nullptr;
    if (!madePlayer_.empty()) std::filesystem::remove_all(madePlayer_);
    DisplayFixture::TearDown();
  }
  VNFlash* make() {
    A create({A::s("Flash")});
    flash_ = static_cast<VNFlash*>(vnCreateObject(engine_.get(), "Flash", &create));
    return flash_;
  }
  void call(const char* method, std::vector<A::Arg> args = {}) {
    A a(std::move(args));
    flash_->invoke(&a, flash_->methodIdOf(method));
  }
  // One call of the page through window.external; the reply's value (UTF-8), or its error.
  std::string page(const std::string& request) {
    std::string reply;
    gView->events.external(gView->events.user, request, &reply);
    WebJson json;
    if (!webJsonParse(reply, &json)) return "unparsed " + reply;
    if (const WebJson* error = json.member(u"error")) return "error " + qelUtf16ToCp932(error->text);
    const WebJson* value = json.member(u"value");
    return value && value->kind == WebJson::STRING ? qelCp932ToUtf8(qelUtf16ToCp932(value->text)) : "";
  }
  // The page's call that collects the script queued for it; each take empties the queue, so a
  // second take answers "".
  std::string take() { return page(R"({"op":"external","name":"take","flags":1,"args":[]})"); }

  VNFlash* flash_ = nullptr;
  std::string origin_;
  std::filesystem::path madePlayer_;
};

TEST_F(WebFlashControlTest, TheMethodsBecomePageCallsTakenTogether) {
  ASSERT_NE(make(), nullptr);
  ASSERT_TRUE(flash_->isOk());
  ASSERT_NE(gView, nullptr);
  EXPECT_EQ(gView->origin, origin_);  // only the engine's own pages get window.external
  // The page is loaded when the object is made, before any movie is opened.
  EXPECT_EQ(gView->loaded, origin_ + "/.vnengine/flash.htm");  // loaded as the window is made
  EXPECT_FALSE(gView->shown);
  EXPECT_EQ(take(), "vnFlash.menu(false);\n");
  EXPECT_EQ(take(), "");  // taken once
  call("setQuality", {A::i(0)});
  call("open", {A::s("op\x82\xA0.swf")});  // a CP932 name reaches the page as its character
  EXPECT_TRUE(gView->shown);
  EXPECT_EQ(take(), "vnFlash.load(\"" + origin_ + "/op\\u3042.swf\");\nvnFlash.quality(\"low\");\n");
  call("setQuality", {A::i(3)});
  call("play", {A::s("a.swf")});
  // Play queues load, rewind, the quality ("high" for 3) and the frame rate, all to be taken
  // together.
  EXPECT_EQ(take(), "vnFlash.load(\"" + origin_ + "/a.swf\");\nvnFlash.rewind();\nvnFlash.quality(\"high\");\n"
                    "vnFlash.frameRate(30);\n");
  tick(*engine_, 100);
  // The stepping thread resends the rate only when it changes, as with 12 below.
  EXPECT_EQ(take(), "");  // the same rate is not given again
  call("setFps", {A::i(12)});
  tick(*engine_, 100);
  EXPECT_EQ(take(), "vnFlash.frameRate(12);\n");
  call("setPos", {A::i(10), A::i(20), A::i(320), A::i(240)});
  EXPECT_EQ(std::vector<int>(gView->rect, gView->rect + 4), (std::vector<int>{10, 20, 320, 240}));
  call("stop");
  // Stop becomes play then pause in the page.
  EXPECT_EQ(take(), "vnFlash.play();\nvnFlash.pause();\n");
  call("close");
  // Close queues two play and pause pairs and hides the view.
  EXPECT_EQ(take(), "vnFlash.play();\nvnFlash.pause();\nvnFlash.play();\nvnFlash.pause();\n");
  EXPECT_FALSE(gView->shown);
  call("open", {A::s("b.swf")});  // a movie opened again plays at its own rate
  // Open alone sends no frame rate.
  EXPECT_EQ(take(), "vnFlash.load(\"" + origin_ + "/b.swf\");\nvnFlash.quality(\"high\");\n");
}

TEST_F(WebFlashControlTest, ThePageTellsCommandsAndProblems) {
  std::filesystem::create_directories(game_ + "script");
  std::ofstream(game_ + "script/probe.lua") << "probed = ...\n";
  GameFolderScope folder(game_);
  ASSERT_NE(make(), nullptr);
  call("open", {A::s("a.swf")});
  take();
  LogCapture log;
  EXPECT_EQ(page(R"({"op":"external","name":"fsCommand","flags":1,"args":["probe","\u3042b"]})"), "");
  tick(*engine_, 0);
  EXPECT_EQ(scriptGlobal(*engine_, "probed"), "\x82\xA0" "b");
  // The page's log call is written to the engine log with "Flash: " before it.
  EXPECT_EQ(page(R"({"op":"external","name":"log","flags":1,"args":["the movie did not load"]})"), "");
  EXPECT_NE(log.text().find("Flash: the movie did not load"), std::string::npos) << log.text();
  // An unknown call name and a request that is not JSON both come back as errors.
  EXPECT_EQ(page(R"({"op":"external","name":"other","flags":1,"args":[]})"), "error no such call");
  EXPECT_EQ(page("not json"), "error bad request");
  EXPECT_TRUE(flash_->window().shown());
  // A "close" command from the page hides the Flash window and the web view as well.
  EXPECT_EQ(page(R"({"op":"external","name":"fsCommand","flags":1,"args":["close"]})"), "");
  EXPECT_FALSE(flash_->window().shown());
  EXPECT_FALSE(gView->shown);
}

TEST_F(WebFlashControlTest, WithoutAWebViewThereIsNoControl) {
  // With no web view env, the object is still made but reports not ok and logs that no web view
  // can be shown.
  gsQelWebViewEnv = nullptr;
  LogCapture log;
  ASSERT_NE(make(), nullptr);
  EXPECT_FALSE(flash_->isOk());
  EXPECT_NE(log.text().find("no web view can be shown"), std::string::npos) << log.text();
}

}  // namespace
