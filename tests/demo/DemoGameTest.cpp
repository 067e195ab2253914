// The demo game played end to end as a player would, headless on the virtual clock: the data
// folder is built by scripts/make-demo, the application object runs its start-up script, keys
// and menu commands go in through the engine's input, and the presented frames are probed at
// chosen points against the game's own pictures. One run takes the first answer of the choice,
// saves there, goes back to the title, loads the save and takes the second answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/Adv.h"
#include "engine/app/VNInputListener.h"
#include "engine/db/Database.h"
#include "platform/app/QelMessageBox.h"
#include "platform/app/QelApp.h"
#include "platform/blit/QelBpix.h"
#include "platform/codec/QelPng.h"
#include "platform/files/QelArchive.h"
#include "platform/files/QelPath.h"
#include "platform/font/QelFont.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/QelEvent.h"
#include "platform/screen/QelScreen.h"
#include "platform/util/QelMem.h"
#include "presentation/VNPresentation.h"
#include "presentation/display/VNDisplay.h"
#include "resources/VNResources.h"
#include "scenario/VNScenarioTypes.h"
#include "tests/common/LogCapture.h"
#include "tests/demo/BuiltGameFixture.h"

namespace {

// Colours the game's pictures are drawn in (scripts/make-demo and examples/demo/system.sql).
constexpr uint32_t kTitleBand = 0xF0C020;
constexpr uint32_t kMikaHair = 0xC04060;
constexpr uint32_t kMikaCasual = 0xE8A040;
constexpr uint32_t kKyDress = 0x3A6A48;
constexpr uint32_t kDesk = 0x6A4A30;

class DemoGameTest : public BuiltGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    buildAndStart("make-demo");
    qelFileSystemRegister(&qelArchiveFileSystem, nullptr);  // the voices are in voice.axr
  }

  void TearDown() override {
    if (engine_) qelEventRemoveHook(vnInputListener);
    qelMessageBoxSetHeadlessAnswer(QEL_IDYES);
    BuiltGame::TearDown();
  }

  void start() {
    engine_ = std::make_unique<Adv>(game_);  // the application object, with its menu commands
    // As the program has it: the window's close request reaches the engine's question.
    ASSERT_EQ(qelEventAddHook(vnInputListener, kVnInputListenerMask, static_cast<VNEngine*>(engine_.get())), 0);
    ASSERT_TRUE(engine_->runScript("system_start", nullptr, false));
  }
  VNEngine& engine() { return *engine_; }
  QelScreen* screen() { return vnDisplayOf(engine_.get())->screen(); }

  // What the window shows (the last presented frame).
  uint32_t shown(int x, int y) {
    QelPixmap* front = qelHeadlessFront(screen());
    return front->ops->getPixel(front, x, y) & 0xFFFFFF;
  }
  // Pixels of the shown frame in a rectangle that pass the test, every 2nd column and row.
  int countIf(const std::function<bool(uint32_t)>& test, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y += 2) {
      for (int x = x0; x < x1; x += 2) n += test(shown(x, y));
    }
    return n;
  }
  int count(uint32_t colour, int x0, int y0, int x1, int y1) {
    return countIf([colour](uint32_t p) { return p == colour; }, x0, y0, x1, y1);
  }
  // A pixel of one of the game's pictures, as the engine would read it.
  uint32_t picture(const std::string& name, int x, int y) {
    QelStream* stream = qelFileOpen((game_ + "cg/" + name + ".png").c_str(), "rb");
    EXPECT_NE(stream, nullptr) << name;
    if (!stream) return 0;
    QelPixmap* pixmap = qelPixmapCreate(800, 600, QEL_FORMAT_XRGB32);  // every background is screen-sized
    EXPECT_EQ(qelPngLoad(stream, pixmap, nullptr, nullptr, nullptr), 0) << name;
    stream->ops->close(stream);
    const uint32_t value = pixmap->ops->getPixel(pixmap, x, y) & 0xFFFFFF;
    qelPixmapDestroy(pixmap);
    return value;
  }
  // Of a few points of the sky, how many show that background picture's own pixel (weather
  // particles may cover some).
  int skyMatches(const std::string& background) {
    int n = 0;
    for (int x : {60, 230, 400, 570, 740}) n += shown(x, 30) == picture(background, x, 30);
    return n;
  }

  // One engine tick, and the sound device pulled in step with the clock, so that sounds play,
  // fade and end as they would.
  void step(int ms) {
    tick(engine(), ms);
    QelMixer* mixer = sound()->mixer();
    const int samples = qelNullSoundSamplesPerBuffer(mixer);
    std::vector<int16_t> buffer(static_cast<size_t>(samples));
    dueFrames_ += ms * 441 / 10;
    for (; pulledFrames_ + samples / 2 <= dueFrames_; pulledFrames_ += samples / 2) qelNullSoundPull(mixer, buffer.data());
  }
  void tickFor(int ms) {
    for (int t = 0; t < ms; t += 20) step(20);
  }
  bool runUntil(const std::function<bool()>& done, int maxMs) {
    for (int t = 0; t < maxMs; t += 20) {
      if (done()) return true;
      step(20);
    }
    return done();
  }
  bool logged(const std::string& text) { return log_.text().find(text) != std::string::npos; }
  bool waitLog(const std::string& text, int maxMs = 10000) {
    return runUntil([&] { return logged(text); }, maxMs);
  }
  void key(int code) {
    for (int type : {KEY_PRESS, KEY_RELEASE}) {
      InputEvent event;
      event.type = type;
      event.param = code;
      engine().handleInput(event);
      step(20);
    }
  }
  void keys(std::initializer_list<int> codes) {
    for (int code : codes) key(code);
  }
  // "scene:line" of the story that plays, through the game's global "player".
  std::string where() {
    EXPECT_TRUE(engine().runScript("probe = player and (tostring(player.getScene()) .. ':' .. tostring(player.getLine())) or 'none';",
                                   nullptr, false));
    tick(engine(), 0);
    return scriptGlobal(engine(), "probe");
  }
  // Clicks through the talks (Return, as a reader would) until the story stands at that line.
  bool readTo(const std::string& line, int maxMs = 30000) {
    for (int t = 0; t < maxMs; t += 400) {
      if (where() == line) return true;
      key(KEY_RETURN);
      tickFor(380);
    }
    return where() == line;
  }
  // Whether a track plays that file (music, the stage's sounds and the voices alike).
  bool playing(const std::string& file) {
    for (VNSoundTrack* t : sound()->tracks()) {
      if (t->isPlaying() && t->fileName().find(file) != std::string::npos) return true;
    }
    return false;
  }
  // The message window with its name plate, pixel by pixel.
  std::vector<uint32_t> window() {
    std::vector<uint32_t> pixels;
    for (int y = 368; y < 600; ++y) {
      for (int x = 40; x < 760; ++x) pixels.push_back(shown(x, y));
    }
    return pixels;
  }
  // The window's title (CP932).
  std::string windowTitle() { return qelHeadlessTitle(screen()); }
  // A script expression's value as text.
  std::string eval(const std::string& expression) {
    EXPECT_TRUE(engine().runScript(("probe = tostring(" + expression + ");").c_str(), nullptr, false));
    tick(engine(), 0);
    return scriptGlobal(engine(), "probe");
  }
  // The title's band, over the title's own picture (not a stage left from the story).
  bool titleShown() {
    return count(kTitleBand, 270, 172, 300, 208) > 100 && shown(20, 590) == picture("bg_title", 20, 590) &&
           shown(20, 300) == picture("bg_title", 20, 300);
  }

  // Saves the story into a slot as the menu's save does (the picture first), and answers the
  // picture the save carries.
  std::vector<uint32_t> saveInto(int slot) {
    const std::vector<uint32_t> picture = savePicture(engine());
    EXPECT_EQ(eval("player.save(savePath(" + std::to_string(slot) + "))"), "true");
    return picture;
  }
  // Loads a slot as the menu's load does once the slot is chosen.
  void loadFrom(int slot) {
    ASSERT_TRUE(engine().runScript(("fork(function() local story = loadStory(savePath(" + std::to_string(slot) +
                                    ")); if story and playStory(story) then exec('title') end end);")
                                       .c_str(),
                                   nullptr, false));
    tick(engine(), 0);
  }
  bool atChoice(const std::string& line) { return where() == line && eval("selectWin.getShow()") == "true"; }
  // White pixels of the notice's line (the rows of its text) that are not inside its frame: on
  // the frame's side edges or past them.
  int noticeTextOutsideItsFrame() {
    int n = 0;
    for (int y = 56; y < 84; ++y) {
      int left = 800, right = -1;
      for (int x = 0; x < 800; ++x) {
        if (shown(x, y) != kTitleBand) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
      for (int x = 0; x < 800; ++x) n += shown(x, y) == 0xFFFFFF && (x <= left + 5 || x >= right - 5);
    }
    return n;
  }

  LogCapture log_;
  int64_t dueFrames_ = 0, pulledFrames_ = 0;
};

// Saves made after a talk and at the choice, reached by reading and in skip mode, load back to
// the screens they were made on; skip mode stops at the choice on the screen reading shows. A
// save whose scene the game no longer has is refused with a notice, and the story goes on.
TEST_F(DemoGameTest, ALoadShowsTheScreenOfItsSaveAndARefusedOneLeavesTheStory) {
  start();
  ASSERT_TRUE(runUntil([&] { return titleShown(); }, 3000)) << log_.text();
  keys({KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(waitLog("debug:story: playing")) << log_.text();

  ASSERT_TRUE(readTo("1:5")) << where();
  tickFor(1500);
  const std::vector<uint32_t> afterTalk = saveInto(2);
  loadFrom(2);
  ASSERT_TRUE(runUntil([&] { return where() == "1:5"; }, 5000)) << where() << log_.text();
  tickFor(1500);
  EXPECT_EQ(differing(afterTalk, savePicture(engine())), 0) << "after the talk, of " << afterTalk.size();

  ASSERT_TRUE(readTo("1:9")) << where();
  ASSERT_TRUE(runUntil([&] { return atChoice("1:9"); }, 5000));
  tickFor(1500);
  const std::vector<uint32_t> read = saveInto(1);
  loadFrom(1);
  ASSERT_TRUE(runUntil([&] { return atChoice("1:9"); }, 5000)) << where() << log_.text();
  tickFor(1500);
  EXPECT_EQ(differing(read, savePicture(engine())), 0) << "at the choice, of " << read.size();

  loadFrom(2);
  ASSERT_TRUE(runUntil([&] { return where() == "1:5"; }, 5000)) << where();
  engine().settings().skipAllText = true;
  engine().setSkipMode(true);
  ASSERT_TRUE(runUntil([&] { return atChoice("1:9"); }, 10000)) << where();
  tickFor(1500);
  const std::vector<uint32_t> skipped = saveInto(3);
  EXPECT_EQ(differing(read, skipped), 0) << "skipped to the choice, of " << read.size();
  loadFrom(3);
  ASSERT_TRUE(runUntil([&] { return atChoice("1:9"); }, 5000)) << where() << log_.text();
  tickFor(1500);
  EXPECT_EQ(differing(skipped, savePicture(engine())), 0) << "skipped, then loaded, of " << skipped.size();
  engine().setSkipMode(false);

  // The game is updated, and the scene of the save is gone: the menu's load refuses it, says so
  // on the screen, and the story stands at its choice as before.
  {
    Database scenes(game_.c_str(), "scene.db");
    ASSERT_EQ(scenes.exec("UPDATE scene SET sceneId = 11 WHERE sceneId = 1;"), 0);
  }
  engine().onMenuCommand(VN_CMD_LOAD);
  tickFor(500);
  keys({KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(waitLog("does not load")) << log_.text();
  EXPECT_TRUE(logged("the scene 1 is not in the scene database")) << log_.text();
  EXPECT_TRUE(runUntil([&] { return count(kTitleBand, 210, 40, 590, 46) > 100; }, 1000));  // the notice
  EXPECT_GT(count(0xFFFFFF, 0, 56, 800, 84), 50);
  EXPECT_EQ(noticeTextOutsideItsFrame(), 0);
  ASSERT_TRUE(runUntil([&] { return count(kTitleBand, 210, 40, 590, 46) == 0; }, 3000));
  tickFor(500);
  EXPECT_TRUE(atChoice("1:9")) << where();
  EXPECT_EQ(differing(skipped, savePicture(engine())), 0) << "after the refused load, of " << skipped.size();
  keys({KEY_RETURN});
  EXPECT_TRUE(runUntil([&] { return where().rfind("2:", 0) == 0; }, 3000)) << where();
}

TEST_F(DemoGameTest, BothEndingsWithASaveAndALoadInBetween) {
  start();
  // The title, with its four buttons; "continue" has nothing to load yet.
  ASSERT_TRUE(runUntil([&] { return titleShown(); }, 3000)) << log_.text();
  EXPECT_TRUE(waitLog(": system_start"));
  EXPECT_EQ(windowTitle(), "放課後の二人 : タイトル");
  EXPECT_TRUE(playing("theme_intro") || playing("theme_loop"));
  keys({KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(waitLog("debug:title: 1 ")) << log_.text();
  ASSERT_TRUE(waitLog("debug:story: playing"));

  // Scene 1: the school by day; mika speaks from the left, then ky comes in on the right.
  ASSERT_TRUE(readTo("1:3")) << where() << log_.text();
  tickFor(1500);
  EXPECT_GE(skyMatches("bg_school_d"), 5);
  EXPECT_GT(count(kMikaHair, 0, 100, 400, 420), 500);
  EXPECT_EQ(count(kKyDress, 400, 100, 800, 420), 0);
  // The stage's music and mika's voice play (the title's music has gone).
  EXPECT_TRUE(playing("story_loop"));
  EXPECT_TRUE(playing("mika000001"));
  EXPECT_FALSE(playing("theme_"));
  EXPECT_EQ(windowTitle(), "放課後の二人 : 放課後");  // the scene's
  ASSERT_TRUE(readTo("1:5"));
  tickFor(1500);
  EXPECT_GT(count(kKyDress, 400, 100, 800, 420), 500);

  // The backlog (F8) writes the two lines so far over a darkened screen; Escape goes back.
  engine().onMenuCommand(VN_CMD_BACKLOG);
  ASSERT_TRUE(waitLog("debug:logmode: from 0 of 2 wrote 2")) << log_.text();
  tickFor(200);
  const uint32_t dark = shown(400, 30);
  EXPECT_LT(dark >> 16 & 0xFF, 0x40) << std::hex << dark;
  auto light = [](uint32_t p) { return (p >> 16 & 0xFF) > 0xE0 && (p >> 8 & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0; };
  EXPECT_GT(countIf(light, 40, 40, 440, 200), 100);  // the backlog's text
  EXPECT_EQ(countIf(light, 40, 220, 440, 360), 0);  // two entries only
  key(KEY_ESCAPE);
  tickFor(200);
  EXPECT_GE(skyMatches("bg_school_d"), 5);
  // The voice of the current line again (F4).
  engine().onMenuCommand(VN_CMD_REPLAY_VOICE);
  EXPECT_TRUE(waitLog("debug:replayVoice: line 5"));

  // Evening falls; at the choice the story is saved into the first slot (F3).
  ASSERT_TRUE(readTo("1:9"));
  tickFor(1500);
  EXPECT_GE(skyMatches("bg_school_e"), 5);
  engine().onMenuCommand(VN_CMD_SAVE);
  tickFor(500);
  // The save panel: its band centred over it (the panel spans 130 to 670).
  int bandLeft = 800, bandRight = 0;
  for (int x = 130; x < 670; ++x) {
    if (shown(x, 100) != kTitleBand) continue;
    bandLeft = std::min(bandLeft, x);
    bandRight = std::max(bandRight, x);
  }
  EXPECT_EQ(bandLeft + bandRight, 130 + 669) << bandLeft << ".." << bandRight;
  keys({KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(waitLog("debug:save: 1 true")) << log_.text();
  // A notice says that it worked: a framed box at the top with a line of white text, for a
  // moment only.
  auto white = [](uint32_t p) { return p == 0xFFFFFF; };
  ASSERT_TRUE(runUntil([&] { return count(kTitleBand, 210, 40, 590, 46) > 100; }, 1000));
  EXPECT_GT(countIf(white, 210, 50, 590, 90), 50);
  EXPECT_EQ(noticeTextOutsideItsFrame(), 0);
  ASSERT_TRUE(runUntil([&] { return count(kTitleBand, 210, 40, 590, 46) == 0; }, 3000));
  EXPECT_EQ(countIf(white, 210, 50, 590, 90), 0);
  const std::string save = engine().userPath() + "save1.png";
  {
    QelStream* stream = qelFileOpen(save.c_str(), "rb");
    ASSERT_NE(stream, nullptr) << save;
    int width = 0, height = 0, length = 0;
    uint8_t* chunk = nullptr;
    EXPECT_EQ(qelPngReadInfo(stream, &width, &height, &chunk, &length), 0);
    EXPECT_EQ(width, 200);  // a quarter of the screen
    EXPECT_EQ(height, 150);
    EXPECT_GT(length, 0);  // the saved state
    qelMemFree(chunk);
    stream->ops->close(stream);
  }

  // The choice stands in the message window under the question, on its first answer, whose
  // box has the cursor colour (the title's yellow) and its text the select colour.
  tickFor(300);
  EXPECT_GT(countIf(light, 60, 450, 400, 480), 30);  // the question
  EXPECT_GT(countIf(light, 40, 368, 260, 424), 10);  // the speaker's name plate
  const std::vector<uint32_t> atChoice = window();
  EXPECT_EQ(eval("selectWin.getSelectedParam()"), "1");
  EXPECT_GT(count(kTitleBand, 300, 480, 500, 520), 300);
  EXPECT_GT(count(0x182848, 300, 480, 500, 520), 8);  // dark text on the box, none white
  EXPECT_EQ(countIf(light, 300, 480, 500, 520), 0);
  EXPECT_EQ(count(kTitleBand, 300, 524, 500, 570), 0);  // the second answer is not highlighted
  // The first answer: the park at night under snow, mika in her casual dress.
  keys({KEY_RETURN});
  ASSERT_TRUE(runUntil([&] { return where().rfind("2:", 0) == 0; }, 3000)) << where();
  ASSERT_TRUE(readTo("2:5"));
  tickFor(1500);
  EXPECT_GE(skyMatches("bg_park_n"), 2);
  // Snowflakes: light pixels in the dark sky.
  EXPECT_GT(countIf([](uint32_t p) { return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0; },
                    0, 0, 800, 100),
            5);
  EXPECT_GT(count(kMikaCasual, 250, 100, 550, 420), 500);
  EXPECT_EQ(count(kKyDress, 0, 100, 800, 420), 0);  // ky has gone
  // The end of the story goes back to the title, where "continue" now leads to the save.
  key(KEY_RETURN);
  ASSERT_TRUE(waitLog("debug:story: the end, scene 2")) << log_.text();
  ASSERT_TRUE(runUntil([&] { return titleShown(); }, 3000));

  keys({KEY_DOWN, KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(waitLog("debug:title: 2 ")) << log_.text();
  tickFor(500);
  keys({KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(waitLog("debug:story: loaded")) << log_.text();
  // The load plays the story up to the saved line without stopping: the evening stage and both
  // characters are back at the choice.
  ASSERT_TRUE(runUntil([&] { return where() == "1:9"; }, 5000)) << where();
  tickFor(1500);
  EXPECT_GE(skyMatches("bg_school_e"), 5);
  EXPECT_GT(count(kMikaHair, 0, 100, 400, 420), 500);
  EXPECT_GT(count(kKyDress, 400, 100, 800, 420), 500);
  // The choice is back in the message window (shown again, though the talks before the saved
  // line were passed over), on its first answer.
  EXPECT_EQ(eval("msgWin.getShow()"), "true");
  // With the question and ky's name plate above it, as when the save was made.
  EXPECT_GT(countIf(light, 60, 450, 400, 480), 30);
  EXPECT_GT(countIf(light, 40, 368, 260, 424), 10);
  EXPECT_TRUE(window() == atChoice);
  EXPECT_EQ(eval("selectWin.getSelectedParam()"), "1");
  EXPECT_GT(count(kTitleBand, 300, 480, 500, 520), 300);

  // The second answer: the room in the evening rain, the desk in front.
  keys({KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(runUntil([&] { return where().rfind("3:", 0) == 0; }, 3000)) << where();
  // The door of the room, from the stage's sound rows (a click would stop it: effects are
  // skipped by a click).
  EXPECT_TRUE(runUntil([&] { return playing("se_door"); }, 1000));
  ASSERT_TRUE(readTo("3:1"));

  // The menu's load (F2) replaces the story that plays: back at the choice, once.
  engine().onMenuCommand(VN_CMD_LOAD);
  tickFor(500);
  keys({KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(runUntil([&] { return where() == "1:9"; }, 5000)) << where() << log_.text();
  tickFor(1500);
  EXPECT_GE(skyMatches("bg_school_e"), 5);
  keys({KEY_DOWN, KEY_RETURN});
  ASSERT_TRUE(runUntil([&] { return where().rfind("3:", 0) == 0; }, 3000)) << where();
  ASSERT_TRUE(readTo("3:3"));
  tickFor(1500);
  EXPECT_GE(skyMatches("bg_room_e"), 2);
  int desk = 0;
  for (int x : {10, 20, 30, 770, 780, 790}) desk += shown(x, 560) == kDesk;
  EXPECT_GE(desk, 3);
  key(KEY_RETURN);
  ASSERT_TRUE(waitLog("debug:story: the end, scene 3")) << log_.text();
  ASSERT_TRUE(runUntil([&] { return titleShown(); }, 3000));
  EXPECT_EQ(log_.text().find("debug:story: the end, scene 3"), log_.text().rfind("debug:story: the end, scene 3"));
  EXPECT_EQ(windowTitle(), "放課後の二人 : タイトル");  // not the ending's

  // The web page has no browser to show it yet; the last button (up from none) asks, as the
  // menu's exit does, and quits on yes only.
  keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RETURN});
  EXPECT_TRUE(waitLog("the browser is not available")) << log_.text();
  tickFor(200);
  const std::string question = "ゲームを終了してもよろしいですか？";
  qelMessageBoxSetHeadlessAnswer(QEL_IDNO);
  keys({KEY_UP, KEY_RETURN});
  ASSERT_TRUE(waitLog(question)) << log_.text();
  tickFor(500);
  EXPECT_FALSE(engine().exiting());
  EXPECT_TRUE(titleShown());
  qelMessageBoxSetHeadlessAnswer(QEL_IDYES);
  keys({KEY_UP, KEY_RETURN});
  EXPECT_TRUE(runUntil([&] { return engine().exiting(); }, 3000));
  EXPECT_NE(log_.text().find(question), log_.text().rfind(question));  // asked the second time too
  // Both endings stop the story as its data means them to: nothing in the log calls them a mistake.
  EXPECT_EQ(log_.text().find("scene number"), std::string::npos) << log_.text();
}

}  // namespace
