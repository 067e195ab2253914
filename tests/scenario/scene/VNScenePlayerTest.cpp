// The scene player on a small headless game: scenes of script lines, branches, a prologue and a
// choice, played on the virtual clock; the backlog and read history; saves written, loaded into a
// fresh engine and refused when crafted; a save interrupted between its write and its rename; the
// script interface with wrong arguments; and a forked thread that outlives its player.
#include "scenario/scene/VNScenePlayer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/db/Variable.h"
#include "engine/object/VNTypeRegistry.h"
#include "engine/script/VNLua.h"
#include "platform/codec/QelPng.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelFileReplace.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCrc32.h"
#include "scenario/VNScenarioTypes.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/scene/SceneDbFixture.h"

namespace {

// Scene 10 (number 0): a script that always runs, one that runs only outside a seek, a talk line,
// a line that waits a second, then branches: the first that holds (number 5) wins over a later
// one. Scene 20 (number 5) has the prologue scene 30 (number 3), a talk line, a waiting line and a
// choice row leading to number 7. Scene 50 (number 6) follows 20 unless something chose 7
// (scene 40). After 40 there is no scene: the story ends.
const char kGame[] =
    "INSERT INTO scene VALUES (10, 0, 'first', NULL, NULL), (20, 5, 'second', NULL, 3),"
    "  (30, 3, 'prologue', NULL, NULL), (40, 7, 'seven', NULL, 5), (50, 6, 'six', NULL, 5);\n"
    "INSERT INTO line VALUES"
    "  (10, 0, 3, 'trace = trace .. \"s0 \";'),"
    "  (10, 1, 4, 'trace = trace .. \"u1 \";'),"
    "  (10, 2, 1, 1), (10, 2, 0, 'a talk'),"
    "  (10, 3, 4, 'engine.wait(1000); trace = trace .. \"w3 \";'),"
    "  (10, 4, 5, 1), (10, 4, 5, 2), (10, 5, 5, 3),"
    "  (30, 0, 3, 'trace = trace .. \"p0 \";'), (30, 1, 4, 'trace = trace .. \"never \";'),"
    "  (30, 1, 5, 9), (30, 1, 1, 1),"
    "  (20, 0, 3, 'trace = trace .. \"m0 \";'), (20, 1, 1, 2),"
    "  (20, 2, 4, 'engine.wait(1000); trace = trace .. \"w2 \";'), (20, 3, 0, 'end'),"
    "  (40, 0, 3, 'trace = trace .. \"x0 \";'), (50, 0, 3, 'trace = trace .. \"y0 \";');\n"
    "INSERT INTO talk VALUES (10, 1, 'hero', NULL, NULL, NULL, NULL), (20, 2, 'hero', NULL, NULL, NULL, NULL);\n"
    "INSERT INTO talkText VALUES (10, 1, 0, 'hello'), (10, 1, 1, ' there'), (20, 2, 0, 'again');\n"
    "INSERT INTO next VALUES (10, 1, 7, 'return flag == 1'), (10, 2, 5, NULL), (10, 3, 3, NULL), (30, 9, 6, NULL);\n"
    "INSERT INTO choice VALUES (20, 1, 1, 'go on', 7, NULL, NULL), (20, 1, 2, 'run', NULL, 'chose = 2;', NULL);\n";

using Backlog = std::vector<SceneBacklogEntry>;

// The temporary files a replace of path made beside it (path + ".xxxxxx.tmp").
int temporariesOf(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string prefix = target.filename().string() + ".";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 10 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 4, 4, ".tmp") == 0)
      ++count;
  }
  return count;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int appendTo(void* user, const void* data, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
  return 0;
}

// A PNG carrying text as its private chunk, as a save file does.
std::string pngWithChunk(const std::string& chunk) {
  QelPixmap* picture = qelPixmapCreate(8, 6, QEL_FORMAT_XRGB32);
  qelPixmapFillAll(picture, 0x123456);
  QelPngWriteParams params;
  qelPngWriteParamsInit(&params);
  std::string png;
  params.colour = picture;
  params.write = appendTo;
  params.user = &png;
  params.chunkData = reinterpret_cast<const uint8_t*>(chunk.data());
  params.chunkLength = static_cast<int>(chunk.size());
  EXPECT_EQ(qelPngWrite(&params), 0);
  qelPixmapDestroy(picture);
  return png;
}

std::string pngWithoutChunk() {
  QelPixmap* picture = qelPixmapCreate(4, 4, QEL_FORMAT_XRGB32);
  std::string png;
  qelPngWriteCallback(appendTo, nullptr, &png, 6, picture);
  qelPixmapDestroy(picture);
  return png;
}

// The same file with the plain data's CRC at the head of the private chunk changed, the PNG
// chunk's own CRC made right again, so only the save data's check can find it.
std::string withBadDataCrc(std::string png) {
  const size_t type = png.find("vsAV");
  EXPECT_NE(type, std::string::npos);
  const uint32_t length = uint32_t(uint8_t(png[type - 4])) << 24 | uint32_t(uint8_t(png[type - 3])) << 16 |
                          uint32_t(uint8_t(png[type - 2])) << 8 | uint8_t(png[type - 1]);
  png[type + 4] ^= 0x01;
  const uint32_t crc = qelCrc32(png.data() + type, 4 + length);
  for (int i = 0; i < 4; ++i) png[type + 4 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

void exitInTheMiddle(const char*) { _exit(0); }

// The variable table as the engine makes it.
const std::string kOwnTable =
    "create table VariableTable (\n  name TEXT, -- 名称\n  value, -- 値\n  PRIMARY KEY (name)\n);\n";

}  // namespace

class VNScenePlayerTest : public SceneDbFixture {
 protected:
  void SetUp() override {
    SceneDbFixture::SetUp();
    ASSERT_EQ(qelFileModuleStart(), 0);  // native files, by their absolute names
    vnRegisterAllTypes();
    vnRegisterScenarioTypes();
    makeSceneDb(kGame);
    startEngine();
  }
  void TearDown() override {
    qelFileSetReplaceHook(nullptr);
    stopEngine();
    qelFileModuleStop();
    SceneDbFixture::TearDown();
  }
  void startEngine() {
    engine_ = std::make_unique<VNEngine>(game_);
    ScriptArgs args({ScriptArgs::s("ScenePlayer"), ScriptArgs::s("scene")});
    player_ = dynamic_cast<VNScenePlayer*>(vnCreateObject(engine_.get(), "ScenePlayer", &args));
    ASSERT_TRUE(player_);
    engine_->scripting()->setGlobalObject("player", player_);
    lua_State* L = engine_->scripting()->lua();
    lua_pushstring(L, "");
    lua_setglobal(L, "trace");
  }
  void stopEngine() {
    if (player_) player_->release();
    player_ = nullptr;
    engine_.reset();
  }
  std::string trace() { return scriptGlobal(*engine_, "trace"); }
  // Saves go where games keep them: into the user folder.
  std::string savePath(const char* name = "save01.png") const { return engine_->userPath() + name; }
  // A player of its own over the scene database of that name.
  VNScenePlayer* newPlayer(const char* db) {
    ScriptArgs args({ScriptArgs::s("ScenePlayer"), ScriptArgs::s(db)});
    return dynamic_cast<VNScenePlayer*>(vnCreateObject(engine_.get(), "ScenePlayer", &args));
  }

  std::unique_ptr<VNEngine> engine_;
  VNScenePlayer* player_ = nullptr;
};

TEST_F(VNScenePlayerTest, PlaysScriptLinesAndBranchesFromSceneToSceneUntilTheStoryEnds) {
  player_->seekTo(10, 0, false);
  EXPECT_TRUE(engine_->canSave());
  EXPECT_TRUE(engine_->canBack());
  EXPECT_TRUE(engine_->hasNotifier());
  tick(*engine_);
  // Lines 0 to 3 in one tick; line 3 waits a second of the clock.
  EXPECT_EQ(trace(), "s0 u1 ");
  EXPECT_EQ(player_->sceneId(), 10);
  EXPECT_EQ(player_->lineNo(), 3);
  EXPECT_EQ(player_->backlog(), (Backlog{{10, 2}}));
  EXPECT_FALSE(player_->isSeeking());

  tick(*engine_, 1000);
  // "return flag == 1" fails, the unconditional row to 5 holds and a later one does not change
  // it; scene 20 plays its prologue (number 3) silently: no type-4 script, no branch in it.
  EXPECT_EQ(trace(), "s0 u1 w3 p0 m0 ");
  EXPECT_EQ(player_->sceneId(), 20);
  EXPECT_EQ(player_->lineNo(), 2);
  EXPECT_EQ(player_->prologueNo(), -1);
  EXPECT_EQ(player_->nextNo(), -1);
  EXPECT_EQ(player_->backlog(), (Backlog{{10, 2}, {20, 1}}));

  // The choice's scene number wins over the next number in order (6); its other entry runs a script.
  player_->selectChoice(20, 1, 1);
  player_->selectChoice(99, 1, 2);  // another scene: ignored
  EXPECT_EQ(player_->nextNo(), 7);
  tick(*engine_, 1000);
  EXPECT_EQ(trace(), "s0 u1 w3 p0 m0 w2 x0 ");
  EXPECT_TRUE(player_->isEnded());  // nothing after number 7
  EXPECT_FALSE(engine_->canSave());
  EXPECT_FALSE(engine_->canBack());
  EXPECT_FALSE(engine_->hasNotifier());

  // The read history: lines reached per scene; a scene reached only at line 0 is not read.
  EXPECT_TRUE(player_->readState().isReaded(10));
  EXPECT_FALSE(player_->readState().isReaded(40));

  // Going back into scene 20 keeps the backlog before its latest visit; a scene not in it empties it.
  player_->seekTo(20, 1, true);
  EXPECT_EQ(player_->backlog(), (Backlog{{10, 2}}));
  player_->seekTo(99, 0, true);  // missing: nothing changes
  EXPECT_EQ(player_->backlog(), (Backlog{{10, 2}}));
  player_->seekTo(40, 0, true);
  EXPECT_TRUE(player_->backlog().empty());
}

TEST_F(VNScenePlayerTest, AFreshPlayerStartsAtTheFirstSceneAndSeeksWithinTheSceneWithoutReloading) {
  // Started without a scene: the empty non-scene ends, and the first scene numbered 0 or more plays.
  player_->start();
  tick(*engine_);
  EXPECT_EQ(player_->sceneId(), 10);
  EXPECT_EQ(trace(), "s0 u1 ");

  // Ahead within the current scene: the seek goes on from the current line, and stops at the target.
  player_->seekTo(10, 5, true);
  EXPECT_TRUE(player_->isSeeking());
  tick(*engine_);
  EXPECT_EQ(trace(), "s0 u1 ");  // line 3's waiting script was stopped, and line 4 was a seek line
  EXPECT_EQ(player_->lineNo(), 5);
  EXPECT_TRUE(player_->isEnded());
  // Line 4's branches were not followed while seeking; the target line 5 played and chose 3.
  EXPECT_EQ(player_->nextNo(), 3);

  // Scenes that are not in the database start nothing.
  player_->reset();
  player_->seekTo(99, 0, false);
  player_->startNo(100, 0, false);
  EXPECT_TRUE(player_->isEnded());
  EXPECT_EQ(player_->sceneId(), -1);
  EXPECT_TRUE(player_->backlog().empty());
}

TEST_F(VNScenePlayerTest, SkipAndAutoModeTurningOnWakeTheDisplaysEventWaiters) {
  player_->seekTo(10, 0, false);
  tick(*engine_);
  engine_->setLineRead(true);  // skip mode needs a read line
  auto* waiter = new EngineThread(engine_.get(), "talk");  // the running list takes a reference
  waiter->start();
  VNEngineDisplay* display = engine_->display();
  display->addEventWaiter(waiter, 1, 0, nullptr, -1, INTERRUPT_NONE);
  ASSERT_TRUE(display->hasEventWaiters());
  engine_->setSkipMode(true);
  EXPECT_FALSE(display->hasEventWaiters());
  engine_->setSkipMode(false);
  display->addEventWaiter(waiter, 1, 0, nullptr, -1, INTERRUPT_NONE);
  engine_->setAutoMode(true);
  EXPECT_FALSE(display->hasEventWaiters());
  waiter->stop();
  waiter->release();
}

TEST_F(VNScenePlayerTest, PlayListsPlayTheirScenesInOrderWithoutSavingAndThenStop) {
  player_->playScenes({40, 10});
  EXPECT_TRUE(player_->playList());
  EXPECT_FALSE(engine_->canSave());
  tick(*engine_);
  // Scene 40 with its prologue (number 5, silently), then scene 10 whatever came before it.
  EXPECT_EQ(trace(), "m0 x0 s0 u1 ");
  EXPECT_EQ(player_->sceneId(), 10);
  EXPECT_FALSE(engine_->canSave());
  tick(*engine_, 1000);
  // Its branch chose number 5, but the list is empty: the story ends.
  EXPECT_EQ(trace(), "m0 x0 s0 u1 w3 ");
  EXPECT_TRUE(player_->isEnded());
}

TEST_F(VNScenePlayerTest, ASaveLoadedIntoAFreshGameReachesTheSameLineAndState) {
  player_->seekTo(10, 0, false);
  tick(*engine_);
  player_->setProperty(nullptr);  // no arguments: nothing
  ScriptArgs route({ScriptArgs::s("route"), ScriptArgs::s("route"), ScriptArgs::s("A")});
  player_->setProperty(&route);
  player_->snap();
  EXPECT_EQ(player_->snapTitle(), "first");
  ASSERT_TRUE(player_->save(savePath().c_str()));
  const Backlog backlog = player_->backlog();

  // The game goes on and changes what the save holds; then the program ends.
  ScriptArgs later({ScriptArgs::s("route"), ScriptArgs::s("route"), ScriptArgs::s("B")});
  player_->setProperty(&later);
  tick(*engine_, 1000);
  EXPECT_EQ(player_->sceneId(), 20);
  stopEngine();

  startEngine();
  ASSERT_TRUE(player_->load(savePath().c_str()));
  EXPECT_TRUE(player_->isEnded());  // the script starts it
  player_->start();
  tick(*engine_);
  // Lines 0 to 2 replayed in seek mode (only the always-run script), line 3 played normally.
  EXPECT_EQ(trace(), "s0 ");
  EXPECT_EQ(player_->sceneId(), 10);
  EXPECT_EQ(player_->lineNo(), 3);
  EXPECT_FALSE(player_->isSeeking());
  EXPECT_EQ(player_->backlog(), backlog);
  ScriptArgs read({ScriptArgs::s("route"), ScriptArgs::s("route")});
  player_->getProperty(&read);
  ASSERT_NE(read.resultString(), nullptr);
  EXPECT_STREQ(read.resultString(), "A");
  tick(*engine_, 1000);
  EXPECT_EQ(trace(), "s0 w3 p0 m0 ");
  EXPECT_EQ(player_->sceneId(), 20);
}

TEST_F(VNScenePlayerTest, TheChosenSceneSurvivesALoadIntoASceneWithAPrologue) {
  player_->seekTo(20, 2, false);
  tick(*engine_);
  ASSERT_EQ(player_->lineNo(), 2);
  player_->selectChoice(20, 1, 1);  // number 7 instead of 6
  ASSERT_TRUE(player_->save(savePath().c_str()));
  ASSERT_TRUE(player_->load(savePath().c_str()));
  EXPECT_EQ(player_->prologueNo(), 3);
  EXPECT_EQ(player_->nextNo(), 7);
  player_->start();
  tick(*engine_);
  tick(*engine_, 1000);
  // The prologue ended and kept the chosen number: scene 40 follows, not scene 50.
  EXPECT_EQ(trace(), "p0 m0 p0 m0 w2 x0 ");
}

TEST_F(VNScenePlayerTest, CraftedSavesAreRefusedWithAMessageAndTheGameGoesOn) {
  player_->seekTo(10, 0, false);
  tick(*engine_);
  ASSERT_TRUE(player_->save(savePath().c_str()));
  const std::string good = readFile(savePath());
  ScriptArgs route({ScriptArgs::s("route"), ScriptArgs::s("route"), ScriptArgs::i(42)});
  player_->setProperty(&route);

  const std::string attached = (dir_ / "attached.db").string();
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"not a picture", "hello, I am a text file", "no readable save data"},
      {"a picture without save data", pngWithoutChunk(), "no readable save data"},
      {"a damaged chunk", withBadDataCrc(good), "no readable save data"},
      {"a truncated file", good.substr(0, good.size() / 2), "no readable save data"},
      {"ATTACH", pngWithChunk(kOwnTable + "ATTACH DATABASE '" + attached + "' AS x; CREATE TABLE x.t(a);"),
       "ATTACH is not allowed"},
      {"an unknown scene", pngWithChunk(kOwnTable + "INSERT INTO VariableTable VALUES('sceneId', 999);"),
       "the scene 999 is not in the scene database"},
      // It would load, and then every write of the game would fail.
      {"a variable table with a third column",
       pngWithChunk("CREATE TABLE VariableTable (name TEXT, value, extra, PRIMARY KEY (name));"
                    "INSERT INTO VariableTable VALUES('sceneId', 10, 0); INSERT INTO VariableTable VALUES('lineNo', 3, 0);"),
       "VariableTable is not the engine's own table"},
      {"broken SQL", pngWithChunk("CREATE TABLE oops ("), "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = savePath("crafted.png");
    writeFile(path, c.bytes);
    LogCapture log;
    EXPECT_FALSE(player_->load(path.c_str()));
    EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    // check reads only the title and message: a save of another scene is still a save.
    EXPECT_EQ(player_->check(path.c_str(), nullptr), std::string(c.name) == "an unknown scene");
    // The running game is as it was: same line, still running, its save variables kept.
    EXPECT_EQ(player_->sceneId(), 10);
    EXPECT_EQ(player_->lineNo(), 3);
    EXPECT_FALSE(player_->isEnded());
    ScriptArgs read({ScriptArgs::s("route"), ScriptArgs::s("route")});
    player_->getProperty(&read);
    EXPECT_EQ(read.resultInt(), 42);
  }
  EXPECT_FALSE(std::filesystem::exists(attached));
  EXPECT_FALSE(player_->load(savePath("missing.png").c_str()));
  EXPECT_FALSE(player_->load(nullptr));
  tick(*engine_, 1000);
  EXPECT_EQ(player_->sceneId(), 20);  // and it plays on
}

TEST_F(VNScenePlayerTest, AFailedOrInterruptedSaveLeavesTheOldSaveWhole) {
  player_->seekTo(10, 0, false);
  tick(*engine_);
  ASSERT_TRUE(player_->save(savePath().c_str()));
  const std::string old = readFile(savePath());
  tick(*engine_, 1000);  // now in scene 20

  {
    LogCapture log;
    EXPECT_FALSE(player_->save(savePath("no-such-folder/save.png").c_str()));
    EXPECT_NE(log.text().find("not written"), std::string::npos) << log.text();
    EXPECT_FALSE(player_->save(nullptr));
  }

  // The process dies after the new file is written and before it replaces the old one.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qelFileSetReplaceHook(exitInTheMiddle);
    player_->save(savePath().c_str());
    _exit(1);  // the hook never ran
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(savePath()), old);
  EXPECT_EQ(temporariesOf(savePath()), 1);  // the new save, never renamed

  // The old save still loads; a later save replaces it whole.
  ASSERT_TRUE(player_->load(savePath().c_str()));
  EXPECT_EQ(player_->sceneId(), 10);
  EXPECT_EQ(player_->targetLine(), 3);
  player_->seekTo(20, 2, true);
  tick(*engine_);
  ASSERT_TRUE(player_->save(savePath().c_str()));
  EXPECT_EQ(temporariesOf(savePath()), 1);  // only the dead process's; this one was renamed
  ASSERT_TRUE(player_->load(savePath().c_str()));
  EXPECT_EQ(player_->sceneId(), 20);
  EXPECT_EQ(player_->targetLine(), 2);
}

// A game's scripts name the files: save, load and check stay inside the user folder and the game
// folder, as script names stay inside the game.
TEST_F(VNScenePlayerTest, SaveNamesStayInsideTheUserAndGameFolders) {
  player_->seekTo(10, 0, false);
  tick(*engine_);
  ASSERT_TRUE(player_->save(savePath().c_str()));
  const std::string good = readFile(savePath());
  const std::string user = engine_->userPath();
  const std::string outside = (dir_ / "outside.png").string();
  writeFile(outside, good);  // a real save, where the game may not reach
  const std::string refused[] = {
      outside,
      user + "../outside.png",
      user + "sub/../../outside.png",
      user + "..\\outside.png",
      game_ + "../outside.png",
      "../../outside.png",
      user.substr(0, user.size() - 1) + "x/save.png",  // a sibling folder whose name begins alike
  };
  for (const std::string& path : refused) {
    LogCapture log;
    EXPECT_FALSE(player_->save(path.c_str())) << path;
    EXPECT_FALSE(player_->load(path.c_str())) << path;
    EXPECT_FALSE(player_->check(path.c_str(), nullptr)) << path;
    EXPECT_NE(log.text().find("outside the user and game folders"), std::string::npos) << path << ": " << log.text();
  }
  EXPECT_EQ(readFile(outside), good);
  EXPECT_FALSE(std::filesystem::exists(user.substr(0, user.size() - 1) + "x"));
  // Inside either folder, saving, checking and loading go on as before.
  for (const std::string& path : {user + "save02.png", game_ + "save03.png"}) {
    EXPECT_TRUE(player_->save(path.c_str())) << path;
    EXPECT_TRUE(player_->check(path.c_str(), nullptr)) << path;
    EXPECT_TRUE(player_->load(path.c_str())) << path;
  }
}

// Links the game ships in its folder cannot turn a save outwards: not at the name of the
// temporary file, not at the save itself, not as the folder the save goes into.
TEST_F(VNScenePlayerTest, LinksInTheGameFolderNeverLeadASaveOutside) {
  player_->seekTo(10, 0, false);
  tick(*engine_);
  const std::string outside = (dir_ / "dotfile").string();
  writeFile(outside, "player's own");
  std::filesystem::create_directories(dir_ / "elsewhere");
  std::filesystem::create_symlink(outside, game_ + "s.png.tmp");
  std::filesystem::create_symlink(outside, game_ + "link.png");
  std::filesystem::create_symlink(dir_ / "elsewhere", game_ + "out");
  ASSERT_TRUE(player_->save((game_ + "s.png").c_str()));
  EXPECT_TRUE(readFile(outside) == "player's own");  // not compared in the output: it may hold a whole PNG
  EXPECT_TRUE(std::filesystem::is_symlink(game_ + "s.png.tmp"));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(game_ + "s.png")));
  EXPECT_TRUE(player_->load((game_ + "s.png").c_str()));
  {
    LogCapture log;
    EXPECT_FALSE(player_->save((game_ + "link.png").c_str()));
    EXPECT_FALSE(player_->save((game_ + "out/s.png").c_str()));
    EXPECT_NE(log.text().find("leads outside the user and game folders; refused"), std::string::npos) << log.text();
  }
  EXPECT_TRUE(readFile(outside) == "player's own");  // not compared in the output: it may hold a whole PNG
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "elsewhere"));
  // A save keeps the mode a new file gets (0644 less the umask), not a temporary file's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const auto perms = std::filesystem::status(game_ + "s.png").permissions();
  EXPECT_EQ(static_cast<mode_t>(perms) & 0777, 0644 & ~mask);
}

// The save database refusing writes (here a script's trigger) makes the save fail whole.
TEST_F(VNScenePlayerTest, ASaveWhoseDataCannotBeWrittenFailsAndKeepsTheOldFile) {
  player_->seekTo(10, 0, false);
  tick(*engine_);
  ASSERT_TRUE(player_->save(savePath().c_str()));
  const std::string old = readFile(savePath());
  ScriptArgs trigger({ScriptArgs::s("create trigger refuse before insert on VariableTable "
                                    "begin select raise(abort, 'refused'); end;")});
  player_->invoke(&trigger, 11);  // the save database's statement
  std::unique_ptr<SqlStatement> statement(trigger.takeResultStatement());
  ASSERT_TRUE(statement);
  ASSERT_EQ(statement->exec(), 0);
  tick(*engine_, 1000);  // now elsewhere
  LogCapture log;
  EXPECT_FALSE(player_->save(savePath().c_str()));
  EXPECT_NE(log.text().find("the save data cannot be written"), std::string::npos) << log.text();
  EXPECT_EQ(readFile(savePath()), old);
}

// Without a display there is no screen to take the picture from: the save says so and fails.
TEST_F(VNScenePlayerTest, ASaveWithoutAScreenFailsAndSaysWhy) {
  stopEngine();
  vnSetDisplayFactory(nullptr);  // the fixture puts its own factory back
  startEngine();
  LogCapture log;
  EXPECT_FALSE(player_->save(savePath().c_str()));
  EXPECT_NE(log.text().find("there is no screen to take the picture from"), std::string::npos) << log.text();
  EXPECT_FALSE(std::filesystem::exists(savePath()));
}

TEST_F(VNScenePlayerTest, CheckReadsTheTimeTitleAndMessageOfASave) {
  player_->seekTo(10, 2, true);
  tick(*engine_);
  // The snapshot is the screen's picture reduced by four each way, by box averaging.
  QelPixmap* screen = engine_->display()->screenPicture();
  ASSERT_TRUE(screen);
  qelPixmapFillRect(screen, 0, 0, 4, 4, 0xFFFFFF);
  qelPixmapFillRect(screen, 4, 0, 4, 4, 0x808080);
  player_->snap();
  EXPECT_EQ(qelPixmapAt(player_->thumbnail(), 0, 0)[0], 0xFF);
  EXPECT_EQ(qelPixmapAt(player_->thumbnail(), 1, 0)[0], 0x80);
  EXPECT_EQ(qelPixmapAt(player_->thumbnail(), 2, 0)[0], 0x00);
  EXPECT_EQ(player_->snapMessage(), "hello there");
  ASSERT_TRUE(player_->save(savePath().c_str()));
  ASSERT_TRUE(player_->check(savePath().c_str(), "%Y"));
  EXPECT_EQ(player_->checkTitle(), "first");
  EXPECT_EQ(player_->checkMessage(), "hello there");
  EXPECT_EQ(player_->checkTime().size(), 4u);
  // The file is a PNG of a quarter of the screen (800 x 600 here).
  QelStream* stream = qelFileOpen(savePath().c_str(), "rb");
  ASSERT_TRUE(stream);
  int width = 0, height = 0;
  EXPECT_EQ(qelPngReadInfo(stream, &width, &height, nullptr, nullptr), 0);
  stream->ops->close(stream);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 150);
  EXPECT_FALSE(player_->check(savePath("missing.png").c_str(), nullptr));
}

TEST_F(VNScenePlayerTest, ScriptsDriveThePlayerAndWrongArgumentsChangeNothing) {
  engine_->runScript(
      "p = engine.createObject('ScenePlayer', 'scene');"
      "p.route = 'east';"
      "r1 = p.route;"
      "r2 = p.getVariable('route');"
      "p.setVariable('count', 3);"
      "r3 = p.count + 1;"
      "r4 = p.getScene();"
      "p.start(10, 0, false);"
      "r5 = tostring(p.canSave()) .. tostring(p.canBack());"
      "q = p.getResultSet('select title from scene where sceneId=10');"
      "if q.next() then r6 = q.get(0) end;"
      "p.stop();"
      "p.playScenes(20, 'x', 40);"
      "r7 = tostring(p.canSave());"
      "p.reset();"
      "r8 = tostring(p.isReaded(10)) .. tostring(p.isShown(1, 'cg'));"
      "p.setShown(1, 'cg');"
      "r9 = tostring(p.isShown(1, 'cg')) .. p.getHistoryLines() .. p.outputHistory(nil, 0, 5);",
      nullptr, false);
  tick(*engine_);
  EXPECT_EQ(scriptGlobal(*engine_, "r1"), "east");
  EXPECT_EQ(scriptGlobal(*engine_, "r2"), "east");
  EXPECT_EQ(scriptGlobal(*engine_, "r3"), "4");
  EXPECT_EQ(scriptGlobal(*engine_, "r4"), "nil");  // no scene yet: no result
  EXPECT_EQ(scriptGlobal(*engine_, "r5"), "truetrue");
  EXPECT_EQ(scriptGlobal(*engine_, "r6"), "first");
  EXPECT_EQ(scriptGlobal(*engine_, "r7"), "false");
  EXPECT_EQ(scriptGlobal(*engine_, "r8"), "falsefalse");
  EXPECT_EQ(scriptGlobal(*engine_, "r9"), "true00");

  // Every method with no arguments and with arguments of the wrong kinds.
  RegistType* type = vnFindType("ScenePlayer");
  ASSERT_TRUE(type);
  const std::vector<std::vector<ScriptArgs::Arg>> shapes = {
      {}, {ScriptArgs::s("")}, {ScriptArgs::i(-1), ScriptArgs::i(-1), ScriptArgs::i(-1)},
      {ScriptArgs::s("\\\\..//"), ScriptArgs::b(true), ScriptArgs::s("%s%n")}};
  for (const auto& [name, id] : type->methods()) {
    if (id == VNThread::METHOD_STOP || name == "wait") continue;
    for (const auto& shape : shapes) {
      ScriptArgs args(shape, player_);
      player_->invoke(&args, id);
    }
  }
  player_->invoke(nullptr, 9);
  player_->getProperty(nullptr);
  tick(*engine_, 1000);
}

TEST_F(VNScenePlayerTest, AThreadForkedByASceneScriptOutlivesItsPlayer) {
  makeSceneDb(
      "INSERT INTO scene VALUES (1, 0, 'fork', NULL, NULL);\n"
      "INSERT INTO line VALUES (1, 0, 3, 'fork(function() engine.wait(500); error(\"late\") end);');\n",
      "forks");
  ScriptArgs args({ScriptArgs::s("ScenePlayer"), ScriptArgs::s("forks")});
  auto* player = dynamic_cast<VNScenePlayer*>(vnCreateObject(engine_.get(), "ScenePlayer", &args));
  ASSERT_TRUE(player);
  player->seekTo(1, 0, false);
  tick(*engine_);
  // The player goes while the forked thread still waits; its error then reaches the log directly.
  player->stop();
  tick(*engine_);
  player->release();
  LogCapture log;
  tick(*engine_, 1000);
  EXPECT_NE(log.text().find("late"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("1:0 "), std::string::npos);
}

TEST_F(VNScenePlayerTest, MessagesCarryTheSceneAndLineAndAMissingPrologueIsReported) {
  makeSceneDb(
      "INSERT INTO scene VALUES (1, 4, 'orphan', NULL, 99);\n"
      "INSERT INTO line VALUES (1, 0, 3, 'error(\"oops\");');\n",
      "orphan");
  ScriptArgs args({ScriptArgs::s("ScenePlayer"), ScriptArgs::s("orphan")});
  auto* player = dynamic_cast<VNScenePlayer*>(vnCreateObject(engine_.get(), "ScenePlayer", &args));
  ASSERT_TRUE(player);
  LogCapture log;
  player->seekTo(1, 0, false);
  tick(*engine_);
  EXPECT_NE(log.text().find("1:-1 can't read sceneNo:99\r\n"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("-1:-1"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("1:0 "), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("oops"), std::string::npos) << log.text();
  player->release();
}

TEST_F(VNScenePlayerTest, ScenesThatLeadIntoEachOtherWithNothingToWaitForDoNotHoldTheTick) {
  makeSceneDb(
      "INSERT INTO scene VALUES (1, 0, 'ping', NULL, NULL), (2, 1, 'pong', NULL, NULL);\n"
      "INSERT INTO line VALUES (1, 0, 5, 1), (2, 0, 5, 1);\n"
      "INSERT INTO next VALUES (1, 1, 1, NULL), (2, 1, 0, NULL);\n",
      "loop");
  ScriptArgs args({ScriptArgs::s("ScenePlayer"), ScriptArgs::s("loop")});
  auto* player = dynamic_cast<VNScenePlayer*>(vnCreateObject(engine_.get(), "ScenePlayer", &args));
  ASSERT_TRUE(player);
  player->seekTo(1, 0, false);
  tick(*engine_);  // returns: the player pauses a millisecond after many scene changes
  EXPECT_FALSE(player->isEnded());
  EXPECT_GT(player->delay(), 0);
  tick(*engine_);
  EXPECT_FALSE(player->isEnded());
  player->stop();
  player->release();
}

// A save that names no chosen scene goes on in number order after its scene: scene 40 (after its
// prologue, number 5) is the last, so the story ends there instead of starting again at number 0.
TEST_F(VNScenePlayerTest, ASaveWithoutAChosenSceneGoesOnInNumberOrder) {
  const std::string path = savePath("older.png");
  writeFile(path, pngWithChunk(kOwnTable +
                               "INSERT INTO VariableTable VALUES('sceneId', 40);"
                               "INSERT INTO VariableTable VALUES('lineNo', 0);"));
  ASSERT_TRUE(player_->load(path.c_str()));
  EXPECT_EQ(player_->nextNo(), -1);
  player_->start();
  tick(*engine_);
  EXPECT_EQ(trace(), "m0 x0 ");
  EXPECT_TRUE(player_->isEnded());
}

// A script of a prologue line saves the game. The save goes back to the start of the main scene,
// not to the prologue's line number in it: loaded, the main scene's line 0 plays normally (its
// type-4 script runs) instead of being passed over in a seek.
TEST_F(VNScenePlayerTest, ASaveMadeDuringAPrologueStartsItsSceneAgain) {
  makeSceneDb(
      "INSERT INTO scene VALUES (1, 0, 'before', NULL, NULL), (2, 1, 'main', NULL, 0);\n"
      "INSERT INTO line VALUES (1, 0, 3, 'trace = trace .. \"p0 \";'),"
      "  (1, 1, 3, 'trace = trace .. \"p1 \"; saved = tostring(prologued.save(savefile));'),"
      "  (1, 2, 3, 'trace = trace .. \"p2 \";'),"
      "  (2, 0, 4, 'trace = trace .. \"u0 \";'), (2, 1, 3, 'trace = trace .. \"m1 \";');\n",
      "prologued");
  VNScenePlayer* player = newPlayer("prologued");
  ASSERT_TRUE(player);
  engine_->scripting()->setGlobalObject("prologued", player);
  lua_State* L = engine_->scripting()->lua();
  lua_pushstring(L, savePath().c_str());
  lua_setglobal(L, "savefile");

  player->seekTo(2, 0, false);
  tick(*engine_);
  EXPECT_EQ(trace(), "p0 p1 p2 u0 m1 ");
  EXPECT_EQ(scriptGlobal(*engine_, "saved"), "true");
  ASSERT_TRUE(player->isEnded());

  ASSERT_TRUE(player->load(savePath().c_str()));
  EXPECT_EQ(player->sceneId(), 2);
  EXPECT_EQ(player->targetLine(), 0);
  lua_pushstring(L, "");
  lua_setglobal(L, "trace");
  player->start();
  tick(*engine_);
  EXPECT_EQ(trace(), "p0 p1 p2 u0 m1 ");
  engine_->scripting()->setGlobalObject("prologued", nullptr);
  player->release();
}

// Called while line 0 waits: skipScene seeks to the scene's last line (line 1's type-4 script is
// passed over, line 2's type-3 script runs, the last line plays); endScene ends the scene after
// the current line.
TEST_F(VNScenePlayerTest, SkipSceneSeeksToTheLastLineAndEndSceneEndsTheScene) {
  makeSceneDb(
      "INSERT INTO scene VALUES (1, 0, 'one', NULL, NULL), (2, 1, 'two', NULL, NULL);\n"
      "INSERT INTO line VALUES (1, 0, 4, 'engine.wait(1000); trace = trace .. \"a0 \";'),"
      "  (1, 1, 4, 'trace = trace .. \"a1 \";'), (1, 2, 3, 'trace = trace .. \"a2 \";'),"
      "  (1, 3, 4, 'trace = trace .. \"a3 \";'), (2, 0, 3, 'trace = trace .. \"b0 \";');\n",
      "skips");
  const struct {
    const char* method;
    const char* trace;
  } cases[] = {{nullptr, "a0 a1 a2 a3 b0 "}, {"skipScene", "a0 a2 a3 b0 "}, {"endScene", "a0 b0 "}};
  lua_State* L = engine_->scripting()->lua();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method ? c.method : "none");
    lua_pushstring(L, "");
    lua_setglobal(L, "trace");
    VNScenePlayer* player = newPlayer("skips");
    ASSERT_TRUE(player);
    player->seekTo(1, 0, false);
    tick(*engine_);
    ASSERT_EQ(player->lineNo(), 0);
    if (c.method) {
      ScriptArgs call({}, player);
      player->invoke(&call, player->methodIdOf(c.method));
    }
    tick(*engine_, 1000);
    tick(*engine_);
    EXPECT_EQ(trace(), c.trace);
    EXPECT_TRUE(player->isEnded());
    player->release();
  }
}
