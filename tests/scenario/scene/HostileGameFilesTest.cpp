// A downloaded game tries the scene player's roads to the player's other files: a scene database
// named outside its folder (then written with the game's own SQL), and saves over the engine's own
// databases. Each is refused with a log line and answered as a missing file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/object/VNTypeRegistry.h"
#include "engine/script/VNLua.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/scene/VNScenePlayer.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/scene/SceneDbFixture.h"

namespace {

const char kScene[] = "INSERT INTO scene VALUES (10, 0, 'first', NULL, NULL);\n";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostileGameFilesTest : public SceneDbFixture {
 protected:
  void SetUp() override {
    SceneDbFixture::SetUp();
    vnRegisterAllTypes();
    vnRegisterScenarioTypes();
    useGameFolder();
  }
  void TearDown() override {
    engine_.reset();
    SceneDbFixture::TearDown();
  }
  // Runs the game's script with a scene player over the database of that name as "p"; the script
  // leaves what it read in the global "r".
  std::string withPlayer(const std::string& db, const std::string& code) {
    ScriptArgs args({ScriptArgs::s("ScenePlayer"), ScriptArgs::s(db.c_str())});
    VNObject* player = vnCreateObject(engine_.get(), "ScenePlayer", &args);
    EXPECT_TRUE(player) << db;
    if (!player) return {};
    engine_->scripting()->setGlobalObject("p", player);
    EXPECT_TRUE(engine_->runScript(("r = 'nil'; " + code + "\n").c_str(), nullptr, false));
    tick(*engine_);
    const std::string r = scriptGlobal(*engine_, "r");
    engine_->scripting()->setGlobalObject("p", nullptr);
    player->release();
    return r;
  }
  // The title of scene 10 and the tables of a database, read past the engine.
  static std::string contentsOf(const std::string& folder, const char* name) {
    Database db(folder.c_str(), name, DbOpen::kReadOnly);
    std::string out;
    SqlStatement title(db.handle(), "SELECT title FROM scene WHERE sceneId=10;");
    if (title.next()) out = sceneColumn(title);
    SqlStatement tables(db.handle(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;");
    while (tables.next()) out += " " + sceneColumn(tables);
    return out;
  }
  static std::string sceneColumn(SqlStatement& row) {
    const char* text = row.getText(0);
    return text ? text : "";
  }

  std::unique_ptr<VNEngine> engine_;
};

TEST_F(HostileGameFilesTest, SceneDatabasesComeOnlyFromTheGameFolder) {
  const std::string outside = (dir_ / "outside").string() + "/";
  std::filesystem::create_directories(outside);
  makeSceneDbIn(dir_, outside, kScene, "victim");
  makeSceneDbIn(dir_, game_, kScene, "scene");
  makeSceneDbIn(dir_, game_, kScene, "wal");
  {
    // A scene database whose header asks for a write-ahead log, which the game ships as a link.
    Database db(game_.c_str(), "wal.db");
    ASSERT_EQ(db.exec("PRAGMA journal_mode=WAL;"), 0);
  }
  std::ofstream(outside + "kept") << "keep";
  std::filesystem::create_symlink(outside + "kept", game_ + "wal.db-wal");
  std::filesystem::create_symlink(outside + "victim.db", game_ + "leak.db");
  std::filesystem::create_symlink(outside, game_ + "sub");
  std::filesystem::create_symlink(game_ + "scene.db", game_ + "alias.db");
  engine_ = std::make_unique<VNEngine>(game_);
  const std::string before = contentsOf(outside, "victim.db");
  ASSERT_NE(before.find("first"), std::string::npos);

  const std::string attack =
      "local q = p.getResultSet(\"UPDATE scene SET title='gone'\"); if q then q.next() end;"
      "q = p.getResultSet('CREATE TABLE planted (x)'); if q then q.next() end;"
      "q = p.getResultSet('SELECT title FROM scene WHERE sceneId=10'); if q and q.next() then r = q.get(0) end";
  const std::string names[] = {
      outside + "victim", "../outside/victim", game_ + "../outside/victim", "sub/victim", "leak", "wal",
      "update/../../outside/victim",
  };
  for (const std::string& name : names) {
    LogCapture log;
    EXPECT_EQ(withPlayer(name, attack), "nil") << name;
    EXPECT_NE(log.text().find("scene database " + name + ".db: "), std::string::npos) << name << ": " << log.text();
    EXPECT_NE(log.text().find("the user and game folders; refused"), std::string::npos) << log.text();
  }
  EXPECT_EQ(contentsOf(outside, "victim.db"), before);
  EXPECT_EQ(readFile(outside + "kept"), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 2);

  // The game's own scene databases, a link inside its folder among them, play as before.
  for (const char* name : {"scene", "alias"}) {
    EXPECT_EQ(withPlayer(name, "local q = p.getResultSet('SELECT title FROM scene WHERE sceneId=10'); "
                               "if q and q.next() then r = q.get(0) end"),
              "first")
        << name;
  }
}

// The engine's settings, read marks and tables are not a game's to overwrite: a save (or any write
// a script makes) onto "user.db", "system.db" or the files SQLite keeps beside them is refused in
// both folders and in any letter case, and the next start finds the settings as they were.
TEST_F(HostileGameFilesTest, SavesNeverOverwriteTheEnginesDatabases) {
  makeSceneDbIn(dir_, game_, kScene, "scene");
  writeSystemDb("");
  engine_ = std::make_unique<VNEngine>(game_);
  engine_->setUserString("kept", "yes");
  const std::string user = engine_->userPath();
  const std::string names[] = {
      user + "user.db",         user + "USER.DB",      user + "user.db-wal",   user + "User.db-shm",
      user + "user.db-journal", user + "user.db7",     user + "update/user.db", user + "system.db",
      "system.db",              "System.DB-wal",       game_ + "system.db-shm", "update/system.db",
      "Update/SYSTEM.DB3",
  };
  std::filesystem::create_directories(user + "update");
  std::filesystem::create_directories(game_ + "update");
  for (const std::string& name : names) {
    LogCapture log;
    EXPECT_EQ(withPlayer("scene", "p.snap(); r = tostring(p.save('" + name + "'))"), "false") << name;
    engine_->runScript(("engine.expand('scene.db', '" + name + "')\n").c_str(), nullptr, false);
    EXPECT_EQ(withPlayer("scene", "r = engine.existOrCreateDir('" + name + "/x')"), "0") << name;
    EXPECT_NE(log.text().find(name + ": outside the user and game folders; refused"), std::string::npos) << log.text();
  }
  for (const char* written : {"user.db-journal", "user.db7", "update/user.db", "system.db"}) {
    EXPECT_FALSE(std::filesystem::exists(user + written)) << written;
  }
  for (const char* written : {"update/system.db", "system.db-shm"}) EXPECT_FALSE(std::filesystem::exists(game_ + written)) << written;
  // A save of another name beside them still works.
  EXPECT_EQ(withPlayer("scene", "p.snap(); r = tostring(p.save(engine.getUserPath() .. 'user.db.png'))"), "true");

  engine_.reset();
  engine_ = std::make_unique<VNEngine>(game_);
  std::string kept;
  engine_->getUserString("kept", &kept, "lost");
  EXPECT_EQ(kept, "yes");
  for (const auto& entry : std::filesystem::directory_iterator(user))
    EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
}

// A scene player opens its database for writing, so the game's SQL could empty the engine's
// tables through it: the engine's databases are no scene database, by name or through a link the
// game ships, and the system variables stay as they were.
TEST_F(HostileGameFilesTest, TheEnginesDatabasesAreNoSceneDatabase) {
  makeSceneDbIn(dir_, game_, kScene, "scene");
  writeSystemDb("INSERT INTO VariableTable VALUES ('title', 'kept');");
  std::filesystem::create_symlink(game_ + "system.db", game_ + "mine.db");
  engine_ = std::make_unique<VNEngine>(game_);
  const std::string attack =
      "local q = p.getResultSet('DELETE FROM VariableTable'); if q then q.next() end;"
      "q = p.getResultSet('SELECT COUNT(*) FROM VariableTable'); if q and q.next() then r = q.get(0) end";
  for (const char* name : {"system", "SYSTEM", "update/system", "user", "mine"}) {
    LogCapture log;
    EXPECT_EQ(withPlayer(name, attack), "nil") << name;
    EXPECT_NE(log.text().find(std::string("scene database ") + name + ".db: outside the user and game folders; refused"),
              std::string::npos)
        << name << ": " << log.text();
  }
  Database system(game_.c_str(), "system.db", DbOpen::kReadOnly);
  SqlStatement title(system.handle(), "SELECT value FROM VariableTable WHERE name='title';");
  ASSERT_TRUE(title.next());
  EXPECT_STREQ(title.getText(0), "kept");
}

}  // namespace
