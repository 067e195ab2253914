// The hosted browser against a web view env that records what it is asked: addresses, windows,
// waits, window.external's names and calls (as the page's JSON), the pop-up map and its saved
// rectangles. And without a web view, as without WebKitGTK or a display.
#include "presentation/web/VNBrowser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/screen/QelWebView.h"
#include "presentation/web/WebJson.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

// What the recording env keeps of a view (its QelWebView* is this record).
struct RecordedView {
  // A copy of the options create was given, so the record does not depend on the caller's struct
  // after create returns.
  QelWebViewOptions options;
  // The externalOrigin create was given, or an empty string when it was null; tests compare it
  // with origin_ to check which pages may reach window.external.
  std::string origin;
  // The copied callbacks and their user pointer; page(), documentStarted and closeRequested are
  // called through these, playing the part of the web view.
  QelWebViewEvents events;
  bool shown = false;
  // Returned by the last callback of the env; nothing here sets it false, so every recorded view
  // answers alive.
  bool alive = true;
  // x, y, w, h as last set by the rect callback; tests also write it directly to stand for the
  // user moving a pop-up before it closes.
  int rect[4] = {0, 0, 0, 0};
  // False until a rectangle is set; while false the rect getter answers false and leaves its
  // outputs untouched.
  bool hasRect = false;
};

// The opaque QelWebView* handed to the engine is the RecordedView itself, so every view passed
// back must be one made by kRecordingEnv's create.
RecordedView* rec(QelWebView* view) { return reinterpret_cast<RecordedView*>(view); }

using A = ScriptArgs;

// Every recorded call, in order; calls() swaps it out, so each expectation sees only what happened
// since the last take.
Log gCalls;
// Live records in creation order: create appends and destroy removes, so gViews[1] is the second
// view still open.
std::vector<RecordedView*> gViews;

void note(std::string call) { gCalls.push_back(std::move(call)); }

// The callbacks sit in the order of QelWebViewEnv's members, after its name: create, destroy,
// load, reload, back, forward, show, set rect, get rect, alive. Show is not noted; its state is
// read from the record.
const QelWebViewEnv kRecordingEnv = {
    "recording",
    [](QelScreen*, const QelWebViewOptions* options, const QelWebViewEvents* events) -> QelWebView* {
      auto* view = new RecordedView{*options, options->externalOrigin ? options->externalOrigin : "", *events};
      // The note spells out the flags; a pop-up with context menu and new windows becomes "create
      // top menu windows", a plain Browser "create child".
      note(std::string("create ") + (options->topLevel ? "top" : "child") + (options->contextMenu ? " menu" : "") +
           (options->newWindows ? " windows" : ""));
      gViews.push_back(view);
      return reinterpret_cast<QelWebView*>(view);
    },
    [](QelWebView* view) {
      note("destroy");
      // The record must be in gViews, as every one made by create is until it is destroyed here.
      gViews.erase(std::find(gViews.begin(), gViews.end(), rec(view)));
      delete rec(view);
    },
    [](QelWebView*, const char* uri) { note(std::string("load ") + uri); },
    [](QelWebView*) { note("reload"); },
    [](QelWebView*) { note("back"); },
    [](QelWebView*) { note("forward"); },
    [](QelWebView* view, bool shown) { rec(view)->shown = shown; },
    [](QelWebView* web, int x, int y, int w, int h) {
      RecordedView* view = rec(web);
      view->rect[0] = x, view->rect[1] = y, view->rect[2] = w, view->rect[3] = h;
      view->hasRect = true;
      // Each placement is noted as "rect x y w h", e.g. "rect 10 20 800 600" after setPos(10, 20).
      note("rect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h));
    },
    [](QelWebView* web, int* x, int* y, int* w, int* h) {
      RecordedView* view = rec(web);
      if (!view->hasRect) return false;
      *x = view->rect[0], *y = view->rect[1], *w = view->rect[2], *h = view->rect[3];
      return true;
    },
    [](QelWebView* view) { return rec(view)->alive; },
};

class VNBrowserTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    gCalls.clear();
    gViews.clear();
    // The recording env is installed before open(), so every view made from here on goes through
    // it.
    gsQelWebViewEnv = &kRecordingEnv;
    open();
    // The engine's own HTTP server port; origin_ is built from it to match the addresses the
    // browser loads.
    port_ = display_->getHttpPort();
    origin_ = "http://127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override {
    // A test that released the browser itself sets browser_ to null, so it is not released twice.
    if (browser_) browser_->release();
    // The engine goes before the env is cleared, so views it still holds are destroyed while the
    // recording env is installed.
    engine_.reset();
    gsQelWebViewEnv = nullptr;
    DisplayFixture::TearDown();
  }
  // Creates the object by type name as a script would; popup true asks for a top-level window of
  // its own.
  VNBrowser* make(bool popup = false) {
    A create({A::s("Browser"), A::b(popup)});
    browser_ = static_cast<VNBrowser*>(vnCreateObject(engine_.get(), "Browser", &create));
    return browser_;
  }
  void call(const char* method, std::vector<A::Arg> args = {}, VNObject* caller = nullptr) {
    A a(std::move(args), caller);
    const int id = browser_->methodIdOf(method);
    // An unknown method name fails the test here rather than invoking an id of -1.
    ASSERT_GE(id, 0) << method;
    // The caller is the thread that asks; for "wait" it is the thread that may be made to wait.
    browser_->invoke(&a, id);
  }
  bool isOK() {
    A a;
    browser_->invoke(&a, browser_->methodIdOf("isOK"));
    // isOK answers through the int result; non-zero means a view could be made.
    return a.resultInt() != 0;
  }
  Log calls() {
    Log taken;
    taken.swap(gCalls);
    return taken;
  }
  EngineThread* waiter() {
    // A started thread used only as the caller of wait, so isWaiting shows whether the wait held
    // it.
    auto* t = new EngineThread(engine_.get(), "waiter");
    t->start();
    t->release();
    return t;
  }
  // A page's call of window.external through the view's events, as the web view hands it over.
  static std::string page(RecordedView* view, const std::string& request) {
    std::string reply;
    // The request is the page's JSON and the reply the JSON the page gets back, e.g.
    // {"value":null}.
    view->events.external(view->events.user, request, &reply);
    return reply;
  }
  void writeScript(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(game_ + "script");
    std::ofstream(game_ + "script/" + name) << text;
  }

  VNBrowser* browser_ = nullptr;
  int port_ = 0;
  std::string origin_;
};

TEST(VNBrowserAddressTest, NamesBecomeAddressesOfTheEnginesServer) {
  struct Case {
    const char* page;
    const char* address;
  } cases[] = {
      {"title.htm", "http://127.0.0.1:50000/title.htm"},
      {"html/menu.htm?x=1", "http://127.0.0.1:50000/html/menu.htm?x=1"},
      {"HTTP://Example.invalid/a.htm", "HTTP://Example.invalid/a.htm"},
      {"http://127.0.0.1:9/b", "http://127.0.0.1:9/b"},
      {"https://example.invalid/", "http://127.0.0.1:50000/https://example.invalid/"},
      {"", "http://127.0.0.1:50000/"},
  };
  for (const Case& c : cases) EXPECT_EQ(vnBrowserAddress(c.page, 50000), c.address) << c.page;
}

TEST_F(VNBrowserTest, OpenShowsThePageOfTheServerAndCloseEndsTheWait) {
  ASSERT_GT(port_, 0);
  make();
  ASSERT_EQ(gViews.size(), 1u);
  // A Browser is a child view placed at once at 0, 0 with size 800 x 600, before any page loads.
  EXPECT_EQ(calls(), (Log{"create child", "rect 0 0 800 600"}));
  EXPECT_EQ(gViews[0]->origin, origin_);  // window.external only for the engine's own pages
  EXPECT_TRUE(isOK());
  EngineThread* early = waiter();
  call("wait", {}, early);
  EXPECT_FALSE(early->isWaiting());  // not shown yet: the wait returns at once
  call("open", {A::s("title.htm")});
  EXPECT_EQ(calls(), Log{"load " + origin_ + "/title.htm"});
  EXPECT_TRUE(gViews[0]->shown);
  EngineThread* t = waiter();
  call("wait", {}, t);
  EXPECT_TRUE(t->isWaiting());
  // Two arguments move the view and keep its size; four set all of it.
  call("setPos", {A::i(10), A::i(20)});
  call("setPos", {A::i(1), A::i(2), A::i(300), A::i(200)});
  call("back");
  call("forward");
  EXPECT_EQ(calls(), (Log{"rect 10 20 800 600", "rect 1 2 300 200", "back", "forward"}));
  call("close");
  EXPECT_FALSE(t->isWaiting());
  EXPECT_FALSE(gViews[0]->shown);
  // Releasing the last reference destroys the view, which the env notes.
  browser_->release();
  browser_ = nullptr;
  EXPECT_EQ(calls(), Log{"destroy"});
}

TEST_F(VNBrowserTest, APopupBrowserIsAWindowOfItsOwn) {
  make(true);
  EXPECT_EQ(calls(), Log{"create top"});  // no context menu, no new windows, as every Browser
}

TEST_F(VNBrowserTest, WindowExternalRunsScriptsWithTheirArgumentsInOrder) {
  GameFolderScope folder(game_);
  writeScript("probe.lua", "got = type(...) .. ',' .. table.concat({...}, ',', 1, 2) .. ',' .. tostring(select(3, ...)) .. ',' .. select('#', ...)\n");
  make();
  call("open", {A::s("a.htm")});
  RecordedView* view = gViews[0];
  // Flags 1 runs the named script; the reply comes back at once and the script runs on the next
  // tick, as the tick below shows.
  EXPECT_EQ(page(view, R"({"op":"external","name":"probe","flags":1,"args":[1,"text",true,2.5]})"), R"({"value":null})");
  tick(*engine_, 0);
  EXPECT_EQ(scriptGlobal(*engine_, "got"), "number,1,text,true,4");  // 2.5 is no int: nil
  // A text read where an int is asked for, through an engine object of a Lua global.
  lua("holder = engine");
  // Flags 2 fetches the Lua global as an object and gives the page a handle; the first one handed
  // out is 1.
  EXPECT_EQ(page(view, R"({"op":"external","name":"holder","flags":2})"), R"({"value":{"handle":1}})");
  EXPECT_EQ(page(view, R"({"op":"call","handle":1,"name":"setUserVariable","args":["answer","42"]})"), R"({"value":null})");
  EXPECT_EQ(page(view, R"({"op":"call","handle":1,"name":"getUserVariable","args":["answer"]})"), R"({"value":"42"})");
  // A global that is not set answers null and adds no handle, so the count stays 1.
  EXPECT_EQ(page(view, R"({"op":"external","name":"nothing","flags":2})"), R"({"value":null})");
  EXPECT_EQ(browser_->window().calls().handleCount(), 1u);
  // Read again, the same object keeps its number, and the page owes one release per read.
  EXPECT_EQ(page(view, R"({"op":"external","name":"holder","flags":2})"), R"({"value":{"handle":1}})");
  EXPECT_EQ(page(view, R"({"op":"release","handle":1})"), R"({"value":null})");
  EXPECT_EQ(browser_->window().calls().handleCount(), 1u);
  EXPECT_EQ(page(view, R"({"op":"release","handle":1})"), R"({"value":null})");
  EXPECT_EQ(browser_->window().calls().handleCount(), 0u);
  // After both releases handle 1 is gone and any call on it is an error.
  EXPECT_EQ(page(view, R"({"op":"call","handle":1,"name":"getUserVariable","args":["answer"]})"),
            R"({"error":"no such object","status":-2147467261})");
  // Both flags with a result: the object is fetched, no script runs.
  EXPECT_EQ(page(view, R"({"op":"external","name":"holder","flags":3})"), R"({"value":{"handle":2}})");
  lua("other = display");
  EXPECT_EQ(page(view, R"({"op":"external","name":"other","flags":2})"), R"({"value":{"handle":3}})");
  EXPECT_EQ(browser_->window().calls().handleCount(), 2u);
  view->events.documentStarted(view->events.user);  // a new document: the old one's objects go
  EXPECT_EQ(browser_->window().calls().handleCount(), 0u);
}

TEST_F(VNBrowserTest, PagesCannotRunScriptTextPathsOrMissingScripts) {
  GameFolderScope folder(game_);
  LogCapture log;
  make();
  RecordedView* view = gViews[0];
  const std::string notImplemented = R"({"error":"not implemented","status":-2147467263})";
  // A statement, a parent path, a slash, a dot, a blank and a script that does not exist are all
  // refused with the same reply, and nothing runs.
  for (const char* name : {"x = 1; y", "../probe", "a/b", "a.b", "a b", "missing"}) {
    std::string request = R"({"op":"external","flags":1,"name":)";
    // The name goes in as a JSON string, so its quotes and blanks stay inside the name field.
    webJsonAppendString(&request, std::u16string(name, name + std::strlen(name)));
    EXPECT_EQ(page(view, request + "}"), notImplemented) << name;
  }
  EXPECT_NE(log.text().find("which is no script name"), std::string::npos);
  // Flags 0 asks neither to run nor to fetch and is refused the same way.
  EXPECT_EQ(page(view, R"({"op":"external","name":"x","flags":0})"), notImplemented);
  // Empty text, a non-object, an op that is no string, an unknown op, a missing name and cut-off
  // JSON each give a bad request reply.
  for (const char* bad : {"", "[]", "{\"op\":1}", "{\"op\":\"other\",\"name\":\"x\"}", "{\"op\":\"external\"}", "{"}) {
    EXPECT_NE(page(view, bad).find("\"error\":\"bad request\""), std::string::npos) << bad;
  }
}

TEST_F(VNBrowserTest, ReloadAndCloseOfAScriptWindowActAtOnce) {
  make();
  call("open", {A::s("a.htm")});
  EngineThread* t = waiter();
  call("wait", {}, t);
  // Drops the create, rect and load notes so only what the page causes is checked.
  calls();
  RecordedView* view = gViews[0];
  page(view, R"({"op":"external","name":"reload","flags":1})");
  EXPECT_EQ(calls(), Log{"reload"});
  page(view, R"({"op":"external","name":"close","flags":1})");
  EXPECT_FALSE(browser_->window().shown());
  EXPECT_FALSE(t->isWaiting());
}

TEST_F(VNBrowserTest, PopupsOpenOnceGoAtTheNextTickAndKeepTheirRectangles) {
  make();
  RecordedView* page0 = gViews[0];
  calls();
  page(page0, R"({"op":"external","name":"open","flags":1,"args":["help","help.htm"]})");
  // Unlike a Browser, a pop-up opened by a page is a top-level window with a context menu and new
  // windows.
  EXPECT_EQ(calls(), (Log{"create top menu windows", "load " + origin_ + "/help.htm"}));
  ASSERT_EQ(gViews.size(), 2u);
  RecordedView* help = gViews[1];
  EXPECT_TRUE(help->shown);
  EXPECT_TRUE(engine_->hasPopupBrowsers());
  EXPECT_NE(engine_->findBrowserWindow("help"), nullptr);
  // The same name again refreshes the open window and ignores the page.
  page(page0, R"({"op":"external","name":"open","flags":1,"args":["help","other.htm"]})");
  EXPECT_EQ(calls(), Log{"reload"});
  // A pop-up's reload waits for the tick; so does its close, which saves the rectangle.
  page(help, R"({"op":"external","name":"reload","flags":1})");
  // The pop-up's reload is queued: nothing happens until the tick, and a second tick does not
  // reload again.
  EXPECT_EQ(calls(), Log{});
  tick(*engine_, 0);
  EXPECT_EQ(calls(), Log{"reload"});
  tick(*engine_, 0);
  EXPECT_EQ(calls(), Log{});
  help->rect[0] = 30, help->rect[1] = 40, help->rect[2] = 500, help->rect[3] = 400;
  help->hasRect = true;
  page(help, R"({"op":"external","name":"close","flags":1})");
  // The close is queued too; the pop-up stays listed until the tick.
  EXPECT_TRUE(engine_->hasPopupBrowsers());
  tick(*engine_, 0);
  EXPECT_EQ(calls(), Log{"destroy"});
  EXPECT_FALSE(engine_->hasPopupBrowsers());
  int v = 0;
  // The default of -1 would show if the close saved no width under browser.help.
  engine_->getUserInt("browser.help.w", &v, -1);
  EXPECT_EQ(v, 500);
  // Opened again, it comes back where it was.
  page(page0, R"({"op":"external","name":"open","flags":1,"args":["help","help.htm"]})");
  // A saved rectangle is placed before the page loads.
  EXPECT_EQ(calls(), (Log{"create top menu windows", "rect 30 40 500 400", "load " + origin_ + "/help.htm"}));
  // getDocument answers null, for an open pop-up as for another name.
  EXPECT_EQ(page(page0, R"({"op":"external","name":"getDocument","flags":1,"args":["help"]})"), R"({"value":null})");
  // The user closing it is the same as its close; quitting closes every pop-up.
  gViews[1]->events.closeRequested(gViews[1]->events.user);
  tick(*engine_, 0);
  EXPECT_FALSE(engine_->hasPopupBrowsers());
  page(page0, R"({"op":"external","name":"open","flags":1,"args":["a","a.htm"]})");
  page(page0, R"({"op":"external","name":"open","flags":1,"args":["b","b.htm"]})");
  EXPECT_FALSE(engine_->exiting());
  // exit() followed by one tick closes both pop-ups a and b.
  engine_->exit();
  tick(*engine_, 0);
  EXPECT_FALSE(engine_->hasPopupBrowsers());
}

TEST_F(VNBrowserTest, SavedRectanglesArePlacedByTheirRules) {
  struct Case {
    int x, y, w, h;
    // The saved values are set before each open, so the case decides whether and where the window
    // is placed.
    const char* placed;  // null: not placed
  } cases[] = {
      {10, 20, 300, 200, "rect 10 20 300 200"},
      {10, 20, 0, 200, nullptr},
      {10, 20, 300, -1, nullptr},
      {-900, 20, 800, 600, "rect 0 20 800 600"},
      {-800, -700, 800, 600, "rect -800 0 800 600"},  // x + w = 0 still shows an edge
  };
  for (const Case& c : cases) {
    engine_->setUserInt("browser.p.x", c.x);
    engine_->setUserInt("browser.p.y", c.y);
    engine_->setUserInt("browser.p.w", c.w);
    engine_->setUserInt("browser.p.h", c.h);
    calls();
    engine_->openBrowserWindow("p", "p.htm", true);
    Log expected{"create top menu windows"};
    if (c.placed) expected.push_back(c.placed);
    expected.push_back("load " + origin_ + "/p.htm");
    EXPECT_EQ(calls(), expected) << c.x << " " << c.w;
    // Each case closes its pop-up, so "p" is opened anew and reads its saved rectangle again.
    engine_->closeBrowserWindows();
  }
  calls();
  engine_->openBrowserWindow("fresh", "f.htm", true);  // nothing saved: not placed
  EXPECT_EQ(calls(), (Log{"create top menu windows", "load " + origin_ + "/f.htm"}));
}

TEST_F(VNBrowserTest, APageRunsLikeAScriptByNameUntilItCloses) {
  writeScript("menu.htm", "<html></html>");
  GameFolderScope folder(game_);
  // The name "menu" is found as script/menu.htm and runs as a browser thread, loaded from the
  // server's script path.
  ASSERT_TRUE(engine_->runScript("menu", nullptr, false));
  auto it = std::find_if(engine_->running().begin(), engine_->running().end(),
                         [](VNThread* t) { return dynamic_cast<VNBrowserThread*>(t) != nullptr; });
  ASSERT_NE(it, engine_->running().end());
  auto* thread = static_cast<VNBrowserThread*>(*it);
  // The extra reference keeps the thread readable after it ends and leaves the running list.
  thread->addRef();
  EXPECT_EQ(calls(), (Log{"create child", "rect 0 0 800 600", "load " + origin_ + "/script/menu.htm"}));
  tick(*engine_, 0);
  EXPECT_TRUE(thread->isWaiting());
  // Closing the page ends the thread on the following tick, as an ended script would.
  page(gViews[0], R"({"op":"external","name":"close","flags":1})");
  tick(*engine_, 0);
  EXPECT_TRUE(thread->isEnded());
  thread->release();
}

TEST_F(VNBrowserTest, WithoutAWebViewNothingShowsAndWaitsEndAtOnce) {
  gsQelWebViewEnv = nullptr;
  LogCapture log;
  make();
  EXPECT_NE(log.text().find("no web view can be shown"), std::string::npos) << log.text();
  // Without an env no view is made: isOK is false, open shows nothing and wait returns at once.
  EXPECT_FALSE(isOK());
  call("open", {A::s("a.htm")});
  EXPECT_FALSE(browser_->window().shown());
  EngineThread* t = waiter();
  call("wait", {}, t);
  EXPECT_FALSE(t->isWaiting());
  writeScript("menu.htm", "<html></html>");
  GameFolderScope folder(game_);
  ASSERT_TRUE(engine_->runScript("menu", nullptr, false));
  tick(*engine_, 0);
  // Any browser thread that was started has ended after one tick instead of waiting.
  for (VNThread* running : engine_->running()) {
    if (dynamic_cast<VNBrowserThread*>(running)) {
      EXPECT_TRUE(running->isEnded());
    }
  }
  engine_->openBrowserWindow("p", "p.htm", true);
  tick(*engine_, 0);  // a pop-up without a view never keeps the engine running
  EXPECT_FALSE(engine_->hasPopupBrowsers());
}

TEST(WebJsonTest, ReadsStrictJson) {
  WebJson v;
  ASSERT_TRUE(webJsonParse(R"( {"a":[1,-2.5e1,true,false,null,"x\u00e9\n"],"b":{}} )", &v));
  ASSERT_EQ(v.kind, WebJson::OBJECT);
  const WebJson* a = v.member(u"a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->items.size(), 6u);
  EXPECT_EQ(a->items[1].number, -25);
  EXPECT_TRUE(a->items[2].boolean);
  EXPECT_EQ(a->items[4].kind, WebJson::NUL);
  EXPECT_EQ(a->items[5].text, u"x\u00e9\n");
  ASSERT_TRUE(webJsonParse("\"\xE3\x81\x82\xF0\x9F\x98\x80\"", &v));  // UTF-8 of two characters
  EXPECT_EQ(v.text, u"\u3042\U0001F600");
  // Each is refused, among them a trailing comma, a leading zero, a raw control character, bytes
  // that are not valid UTF-8, a bad escape, two values and a number out of range.
  for (const char* bad : {"", "{", "[1,]", "{\"a\"}", "01", "1.", "tru", "\"\x01\"", "\"\xC0\x80\"", "\"\xED\xA0\x80\"",
                          "\"\\x\"", "1 2", "\"\\u12\"", "1e999"}) {
    EXPECT_FALSE(webJsonParse(bad, &v)) << bad;
  }
  // Nesting 32 deep is read; 34 deep is refused.
  EXPECT_TRUE(webJsonParse(std::string(32, '[') + std::string(32, ']'), &v));
  EXPECT_FALSE(webJsonParse(std::string(34, '[') + std::string(34, ']'), &v));
  std::string out;
  webJsonAppendString(&out, u"a\"\\\n\u3042");
  EXPECT_EQ(out, R"("a\"\\\u000a\u3042")");
}

}  // namespace
