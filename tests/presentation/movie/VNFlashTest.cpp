// The "Flash" script type against a control that records the calls made on it, and without a
// control, as without a Flash player or a display.
#include "presentation/movie/VNFlash.h"

#include <algorithm>
#include <fstream>

#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

using A = ScriptArgs;

// Filled by the fakes and emptied by calls(), so each check sees only what happened since the last
// look; SetUp clears it for each test.
Log gCalls;            // what the recording control and the recording sound track were asked
// Set to 1 in the stop test, where a nonzero answer makes stop follow Play with StopPlay; with 0,
// no StopPlay is logged.
int gPlayResult = 0;   // what the control's Play answers
// Set by advise and cleared by unadvise; the tests call fsCommand on it as if the movie sent the
// command.
IFlashEvents* gSink = nullptr;

class RecordingControl : public IFlashControl {
 public:
  // Logging the destructor shows the control is destroyed after unadvise when its Flash object is
  // released.
  ~RecordingControl() override { gCalls.push_back("release"); }
  int advise(IFlashEvents* sink) override {
    gSink = sink;
    gCalls.push_back("advise");
    // The cookie must come back unchanged, as "unadvise 7".
    return 7;
  }
  void unadvise(int cookie) override {
    gSink = nullptr;
    gCalls.push_back("unadvise " + std::to_string(cookie));
  }
  // std::to_string of a bool prints 0 or 1, so hiding the menu logs "menu 0".
  int putMenu(bool shown) override { return note("menu " + std::to_string(shown)); }
  int putMovie(const char* address) override { return note(std::string("movie ") + address); }
  int gotoFrame(int frame) override { return note("frame " + std::to_string(frame)); }
  int putLoop(bool loop) override { return note("loop " + std::to_string(loop)); }
  int putQuality(int quality) override { return note("quality " + std::to_string(quality)); }
  int play() override {
    note("play");
    return gPlayResult;
  }
  int stopPlay() override { return note("stopPlay"); }

 private:
  // Every recorded call but play answers 0.
  static int note(std::string call) {
    gCalls.push_back(std::move(call));
    return 0;
  }
};

// Stands in for the sound system's track type, which lives in a later layer.
class RecordingTrack : public VNObject {
 public:
  // Logs creation arguments 1 and 2; a movie's "play" command is expected to create the track as
  // "track 1 flash".
  RecordingTrack(VNEngine* engine, IScriptThread* args) : VNObject(engine) {
    gCalls.push_back("track " + std::to_string(args->argInt(1, -1)) + " " + args->argString(2, ""));
  }
  const char* typeName() const override { return "SoundTrack"; }
  // Only ids 0 and 2 are logged, matching the "play" and "stop" entries of the table below.
  void invoke(IScriptThread* args, int id) override {
    if (id == 0) gCalls.push_back(std::string("sound play ") + args->argString(0, ""));
    if (id == 2) gCalls.push_back("sound stop " + std::to_string(args->argInt(0, 0)));
  }
  // Base methods are merged first and then this table, so "play" and "stop" resolve to ids 0 and
  // 2.
  static void mergeMethodTables(VNMethodMap& map) {
    static const MethodEntry table[] = {{"play", 0}, {"stop", 2}, {nullptr, 0}};
    VNObject::mergeMethodTables(map);
    vnMergeMethodTable(map, table);
  }
};

class VNFlashTest : public DisplayFixture {
 protected:
  // The factory and the track type are installed before any Flash object is made. prefix_ is what
  // a relative movie name becomes, a URL on the display's own HTTP port.
  void SetUp() override {
    DisplayFixture::SetUp();
    gCalls.clear();
    gPlayResult = 0;
    // Each Flash object made gets a fresh recording control; the no-player test sets the factory
    // back to null before make.
    vnSetFlashControlFactory([](VNEngine*, int, int) -> IFlashControl* { return new RecordingControl; });
    vnRegisterTypeOnce<RegistTypeFactory<RecordingTrack>>("SoundTrack");
    open();
    prefix_ = "movie http://127.0.0.1:" + std::to_string(display_->getHttpPort()) + "/";
  }
  void TearDown() override {
    // Releasing here still logs through the recording control, before the factory is removed.
    if (flash_) flash_->release();
    vnSetFlashControlFactory(nullptr);
    DisplayFixture::TearDown();
  }
  VNFlash* make() {
    A create({A::s("Flash")});
    flash_ = static_cast<VNFlash*>(vnCreateObject(engine_.get(), "Flash", &create));
    return flash_;
  }
  // ASSERT_GE in a void helper returns from call only, so an unknown method name fails the test
  // but never invokes with a bad id.
  void call(const char* method, std::vector<A::Arg> args = {}, VNObject* caller = nullptr) {
    A a(std::move(args), caller);
    int id = flash_->methodIdOf(method);
    ASSERT_GE(id, 0) << method;
    flash_->invoke(&a, id);
  }
  bool callBool(const char* method) {
    A a;
    // No id check here, unlike call.
    flash_->invoke(&a, flash_->methodIdOf(method));
    return a.resultInt() != 0;
  }
  // The calls since the last look.
  Log calls() {
    Log taken;
    // The swap hands back the log and leaves gCalls empty.
    taken.swap(gCalls);
    return taken;
  }
  EngineThread* waiter() {
    auto* t = new EngineThread(engine_.get(), "waiter");
    t->start();
    // After this release the returned pointer stays valid only through the engine's running list;
    // it is used as the caller of wait.
    t->release();  // the running list keeps it
    return t;
  }

  VNFlash* flash_ = nullptr;
  std::string prefix_;
};

TEST_F(VNFlashTest, OpenAndPlayLoadTheMovieFromTheServer) {
  make();
  // Making the object advises the sink and hides the player's menu, before any movie is named.
  EXPECT_EQ(calls(), (Log{"advise", "menu 0"}));
  EXPECT_TRUE(callBool("isOk"));
  call("open");  // no movie: nothing
  EXPECT_EQ(calls(), Log{});
  call("open", {A::s("title.swf")});
  // A relative name is prefixed with the server address, and each load is followed by loop 0 and
  // the current quality, by default 1.
  EXPECT_EQ(calls(), (Log{prefix_ + "title.swf", "loop 0", "quality 1"}));
  EXPECT_TRUE(flash_->window().shown());
  EXPECT_TRUE(flash_->showThread()->isEnded());  // open does not step the movie
  call("setQuality", {A::i(3)});
  EXPECT_EQ(calls(), Log{});  // kept for the next load
  call("play", {A::s("HTTP://example.invalid/a.swf")});
  // An address that already has a scheme, even in capitals, is kept as is; play also rewinds with
  // frame 0, and the quality of 3 set earlier is applied now.
  EXPECT_EQ(calls(), (Log{"movie HTTP://example.invalid/a.swf", "frame 0", "loop 0", "quality 3"}));
  EXPECT_FALSE(flash_->showThread()->isEnded());
  call("setPos", {A::i(10), A::i(20)});
  EXPECT_EQ(flash_->window().x(), 10);
  EXPECT_EQ(flash_->window().y(), 20);
  // setPos with only two values moves the window and keeps its 800x600 size.
  EXPECT_EQ(flash_->window().width(), 800);
  EXPECT_EQ(flash_->window().height(), 600);
  flash_->release();
  flash_ = nullptr;
  // Release unadvises with the cookie and only then destroys the control.
  EXPECT_EQ(calls(), (Log{"unadvise 7", "release"}));
}

TEST_F(VNFlashTest, TheSteppingThreadFollowsItsRunTimeAndTheFrameRate) {
  make();
  call("play", {A::s("a.swf")});
  calls();
  tick(*engine_, 0);
  EXPECT_EQ(calls(), (Log{"frame 0"}));
  tick(*engine_, 1000);  // a frame is drawn, the thread has run 1000 ms
  // The frame is fps times run time over 1000: at the default 30 fps, 30 x 1000 / 1000 = 30.
  EXPECT_EQ(calls(), (Log{"frame 30"}));
  call("setFps", {A::i(12)});
  tick(*engine_, 500);
  // The new rate is applied to the whole run time so far, not just from the change, so the frame
  // moves from 30 back to 18.
  EXPECT_EQ(calls(), (Log{"frame 18"}));  // 12 x 1500 / 1000, at once
  call("setFps");
  tick(*engine_, 100);
  EXPECT_EQ(calls(), (Log{"frame 48"}));  // the default 30 x 1600 / 1000
  call("stop");
  tick(*engine_, 100);
  // Stop asks Play; because it answered 0 there is no StopPlay, and the thread steps no more
  // frames.
  EXPECT_EQ(calls(), (Log{"play"}));  // Play answered 0: no StopPlay, and no more frames
}

TEST_F(VNFlashTest, StopAndCloseEndTheWaits) {
  make();
  EngineThread* t = waiter();
  // While the window is hidden, wait returns at once instead of suspending the caller.
  call("wait", {}, t);  // not shown: no wait
  EXPECT_FALSE(t->isWaiting());
  call("open", {A::s("a.swf")});
  call("wait", {}, t);
  EXPECT_TRUE(t->isWaiting());
  gPlayResult = 1;
  calls();
  call("stop");
  EXPECT_FALSE(t->isWaiting());
  EXPECT_TRUE(flash_->window().shown());  // stopped, still shown
  EXPECT_EQ(calls(), (Log{"play", "stopPlay"}));
  call("wait", {}, t);
  call("close");
  EXPECT_FALSE(t->isWaiting());
  EXPECT_FALSE(flash_->window().shown());
  // Close makes the same Play and StopPlay pair as stop, ends the wait, and also hides the window.
  EXPECT_EQ(calls(), (Log{"play", "stopPlay", "play", "stopPlay"}));
}

TEST_F(VNFlashTest, FsCommandsCloseSoundAndRunScripts) {
  std::filesystem::create_directories(game_ + "script");
  // The script adds its first argument in brackets to closedWith, so an absent argument shows as
  // [nil].
  std::ofstream(game_ + "script/Close.lua") << "local a = ...\nclosedWith = (closedWith or '') .. '[' .. tostring(a) .. ']'\n";
  GameFolderScope folder(game_);
  make();
  call("open", {A::s("a.swf")});
  calls();
  ASSERT_NE(gSink, nullptr);
  // A "play" command with an empty argument neither creates a track nor plays.
  gSink->fsCommand("play", "");  // no arguments: nothing
  EXPECT_EQ(calls(), Log{});
  gSink->fsCommand("play", "jingle");
  gSink->fsCommand("play", "bell");
  // The track is created once, on the first sound, and reused for the second.
  EXPECT_EQ(calls(), (Log{"track 1 flash", "sound play jingle", "sound play bell"}));
  gSink->fsCommand("Close", "bye");  // a capital C: the script of that name
  gSink->fsCommand("Close", "");     // without arguments, it is given none
  // The scripts named by commands run only when the engine ticks.
  tick(*engine_, 0);
  EXPECT_EQ(scriptGlobal(*engine_, "closedWith"), "[bye][nil]");
  EXPECT_TRUE(flash_->window().shown());
  gSink->fsCommand("close", "");
  EXPECT_FALSE(flash_->window().shown());
  // A lowercase "close" is the built-in command: it stops the sound with 1000 and hides the
  // window, and with Play answering 0 no StopPlay follows.
  EXPECT_EQ(calls(), (Log{"play", "sound stop 1000", "play"}));
}

TEST_F(VNFlashTest, AMoviesCommandOnlyNamesAScriptFileAndIsNeverRunAsText) {
  std::filesystem::create_directories(game_ + "script");
  std::ofstream(game_ + "script/named.lua") << "ran = (ran or '') .. '[file]'\n";
  std::ofstream(game_ + "outside.lua") << "ran = (ran or '') .. '[outside]'\n";
  GameFolderScope folder(game_);
  make();
  call("open", {A::s("a.swf")});
  ASSERT_NE(gSink, nullptr);
  lua("function global(a) ran = (ran or '') .. '[global]' end");
  const char* const commands[] = {
      "ran = (ran or '') .. '[text]';",   // script text
      "ran = (ran or '') .. '[line]'\n",  // script text on a line of its own
      "global",                           // a global function of the game
      "fork",                             // loaders that would run the argument as text
      "exec",
      "loadstring",
      "../outside",                       // a file outside the script folder
      "missing",
  };
  LogCapture log;
  // Every command is sent with script text as its argument; none of them may run that text or any
  // other code.
  for (const char* command : commands) gSink->fsCommand(command, "ran = (ran or '') .. '[argument]';");
  gSink->fsCommand("named", "");
  tick(*engine_, 0);
  // Two ticks, so that a run scheduled from a run would also have happened.
  tick(*engine_, 0);
  // Only the file named by "named" inside the script folder ran.
  EXPECT_EQ(scriptGlobal(*engine_, "ran"), "[file]");
  EXPECT_NE(log.text().find("asked to run script text"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("\"missing\", which did not load"), std::string::npos) << log.text();
}

TEST_F(VNFlashTest, AMovieRunsLikeAScriptByNameUntilItsWindowCloses) {
  std::filesystem::create_directories(game_ + "script");
  std::ofstream(game_ + "script/intro.swf") << "FWS";
  GameFolderScope folder(game_);
  // runScript finds script/intro.swf under the name "intro" and runs it as a VNFlashThread.
  ASSERT_TRUE(engine_->runScript("intro", nullptr, false));
  auto it = std::find_if(engine_->running().begin(), engine_->running().end(),
                         [](VNThread* t) { return dynamic_cast<VNFlashThread*>(t) != nullptr; });
  ASSERT_NE(it, engine_->running().end());
  auto* thread = static_cast<VNFlashThread*>(*it);
  // The added reference keeps the pointer valid after the thread ends; it is dropped again further
  // down.
  thread->addRef();  // the scheduler drops the thread once it has ended
  EXPECT_EQ(calls(), (Log{"advise", "menu 0", prefix_ + "script/intro.swf", "loop 0", "quality 1"}));
  tick(*engine_, 0);
  // The thread waits as long as its movie's window is shown.
  EXPECT_TRUE(thread->isWaiting());
  gSink->fsCommand("close", "");
  EXPECT_FALSE(thread->isWaiting());
  EXPECT_FALSE(thread->flash()->window().shown());
  tick(*engine_, 0);
  // Once the window has closed, the next tick ends the thread.
  EXPECT_TRUE(thread->isEnded());
  thread->release();
  // runScript answers false when no script of that name exists.
  EXPECT_FALSE(engine_->runScript("none", nullptr, false));
}

TEST_F(VNFlashTest, WithoutAPlayerNothingShowsAndWaitsEndAtOnce) {
  // With no factory no control is made, so the object reports not ok and logs why.
  vnSetFlashControlFactory(nullptr);
  LogCapture log;
  make();
  // Headless: no player installed, or no web view to hold it.
  EXPECT_NE(log.text().find("Flash movies show nothing"), std::string::npos) << log.text();
  EXPECT_FALSE(callBool("isOk"));
  call("play", {A::s("a.swf")});
  EXPECT_FALSE(flash_->window().shown());
  EngineThread* t = waiter();
  call("wait", {}, t);
  // Without a control the window never shows, so a wait ends at once.
  EXPECT_FALSE(t->isWaiting());
  tick(*engine_, 100);
  call("close");

  std::filesystem::create_directories(game_ + "script");
  std::ofstream(game_ + "script/intro.swf") << "FWS";
  GameFolderScope folder(game_);
  // The script still starts without a player; after one tick every Flash thread has ended.
  ASSERT_TRUE(engine_->runScript("intro", nullptr, false));
  tick(*engine_, 0);
  for (VNThread* running : engine_->running()) {
    if (dynamic_cast<VNFlashThread*>(running)) EXPECT_TRUE(running->isEnded());
  }
}

}  // namespace
