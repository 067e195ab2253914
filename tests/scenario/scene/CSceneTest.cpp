// The scene database read back through CScene: scene rows by id and number, the typed entries of a
// line, the last-talk mark, atoms with their range, backlog reads, a database that is missing, and
// the compiled-in schema. Databases are built from CP932 SQL text by scripts/make-scene-db; texts
// hold characters whose trail byte is 0x5C, so any byte change shows.
#include "scenario/scene/CScene.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "platform/app/QelResource.h"
#include "resources/VNResources.h"
#include "tests/common/LogCapture.h"
#include "tests/scenario/scene/SceneDbFixture.h"

namespace {

// A talk whose voice and text the test sets per talk id.
class FakeTalk : public SceneTalk {
 public:
  FakeTalk(int id, bool voiced, int characters, int* destroyed)
      : SceneTalk(nullptr), id(id), voiced_(voiced), characters_(characters), destroyed_(destroyed) {}
  ~FakeTalk() override {
    if (destroyed_) ++*destroyed_;
  }
  void step() override {}
  bool hasVoice() const override { return voiced_; }
  int textLength() const override { return characters_; }
  void setLastTalk(bool last) override { lastTalk = last; }
  void replayVoice() override { ++replays; }
  void stop() override {
    ++stops;
    SceneTalk::stop();
  }
  int id;
  bool lastTalk = false;
  int replays = 0;
  int stops = 0;

 private:
  bool voiced_;
  int characters_;
  int* destroyed_;
};

class FakeCode : public VNThread {
 public:
  FakeCode(const void* code, int length, IScriptThread* parent)
      : VNThread(nullptr), bytes(static_cast<const char*>(code), static_cast<size_t>(length)), parent(parent) {}
  void step() override {}
  std::string bytes;
  IScriptThread* parent;
};

struct TalkSetup {
  bool voiced;
  int characters;
};

class TestScene : public CScene {
 public:
  using CScene::CScene;
  SceneTalk* newTalk(IScriptThread* parent, int talkId) override {
    talkParents.push_back(parent);
    const TalkSetup setup = talks.count(talkId) ? talks[talkId] : TalkSetup{false, 1};
    return new FakeTalk(talkId, setup.voiced, setup.characters, &destroyed);
  }
  VNThread* newMethodCode(IScriptThread* parent, const void* code, int length) override {
    return new FakeCode(code, length, parent);
  }
  std::map<int, TalkSetup> talks;
  std::vector<IScriptThread*> talkParents;
  int destroyed = 0;
};

FakeTalk* talkOf(const SceneLine& entry) { return dynamic_cast<FakeTalk*>(entry.talk()); }

// Scene 10 holds one line of every kind; scenes numbered 3, 7 and 9 test the number order.
const char kScenes[] =
    "INSERT INTO scene VALUES (10, 3, 'ソフトの表', '予定表', NULL), (20, 9, NULL, NULL, 3),"
    "  (30, 7, '七', 'memo', 1), (40, 12, 'empty', NULL, NULL);\n"
    "INSERT INTO line VALUES (10, 0, 3, 'x = 1;'), (10, 0, 1, 2), (10, 0, 0, 'コメント'),"
    "  (10, 0, 6, 4), (10, 0, 5, 3), (10, 0, 4, 'y = 2;'), (10, 0, 2, X'4000000005810000000601000000'),"
    "  (10, 0, 1, 1), (10, 0, 7, 'ignored'), (10, 0, 0, NULL), (10, 0, 1, NULL),"
    "  (10, 1, 1, 5), (10, 1, 1, 6), (10, 1, 1, 7),"
    "  (10, 2, 5, 1), (10, 2, 1, 8),"
    "  (10, 4, 0, 'end'),"
    "  (30, 0, 1, 1);\n";

}  // namespace

class CSceneTest : public SceneDbFixture {
 protected:
  void SetUp() override {
    SceneDbFixture::SetUp();
    engine_ = std::make_unique<VNEngine>(game_);
  }
  void TearDown() override {
    engine_.reset();
    SceneDbFixture::TearDown();
  }
  std::unique_ptr<VNEngine> engine_;
};

TEST_F(CSceneTest, ScenesLoadByIdAndByTheFirstNumberAtLeastTheOneAsked) {
  makeSceneDb(kScenes);
  TestScene scene(engine_.get(), nullptr);
  EXPECT_EQ(scene.name(), "scene");
  EXPECT_EQ(scene.sceneId(), -1);
  EXPECT_EQ(scene.title(), "NO SCENE");
  EXPECT_EQ(scene.memo(), "NO MEMO");
  EXPECT_EQ(scene.lastLine(), 0);

  ASSERT_TRUE(scene.loadScene(10));
  EXPECT_EQ(scene.sceneId(), 10);
  EXPECT_EQ(scene.number(), 3);
  EXPECT_EQ(scene.title(), "ソフトの表");
  EXPECT_EQ(scene.title(), std::string("\x83\x5c\x83\x74\x83\x67\x82\xcc\x95\x5c"));
  EXPECT_EQ(scene.memo(), "予定表");
  EXPECT_EQ(scene.prevNo(), -1);  // NULL
  EXPECT_EQ(scene.lastLine(), 4);

  ASSERT_TRUE(scene.loadSceneByNumber(5));  // numbers 3, 7, 9: 7 is the first at least 5
  EXPECT_EQ(scene.sceneId(), 30);
  EXPECT_EQ(scene.prevNo(), 1);
  EXPECT_EQ(scene.lastLine(), 0);

  ASSERT_TRUE(scene.loadSceneByNumber(8));
  EXPECT_EQ(scene.sceneId(), 20);
  EXPECT_EQ(scene.title(), "");  // NULL title and memo read as empty
  EXPECT_EQ(scene.memo(), "");
  EXPECT_EQ(scene.prevNo(), 3);

  // No such scene: false, and the current scene stays.
  EXPECT_FALSE(scene.loadScene(99));
  EXPECT_FALSE(scene.loadSceneByNumber(13));
  EXPECT_EQ(scene.sceneId(), 20);
  EXPECT_EQ(scene.number(), 9);
  EXPECT_EQ(scene.prevNo(), 3);

  // A scene without lines ends at once.
  ASSERT_TRUE(scene.loadScene(40));
  EXPECT_EQ(scene.lastLine(), -1);

  scene.resetScene();
  EXPECT_EQ(scene.sceneId(), -1);
  EXPECT_EQ(scene.number(), -1);
  EXPECT_EQ(scene.title(), "NO SCENE");
}

TEST_F(CSceneTest, ALineListsEveryEntryKindInTypeThenParamOrder) {
  makeSceneDb(kScenes);
  TestScene scene(engine_.get(), nullptr);
  scene.talks[1] = {false, 3};
  scene.talks[2] = {true, 0};
  ScriptArgs parent;
  ASSERT_TRUE(scene.loadScene(10));
  bool hasVoice = false;
  ASSERT_TRUE(scene.readLine(0, &parent, &hasVoice));
  EXPECT_TRUE(hasVoice);  // talk 2

  const auto& lines = scene.lines();
  ASSERT_EQ(lines.size(), 8u);  // the type-7 row and the NULL params are left out
  const int types[] = {0, 1, 1, 2, 3, 4, 5, 6};
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].type, types[i]) << i;
  EXPECT_EQ(lines[0].text, "コメント");
  EXPECT_FALSE(lines[0].object);
  ASSERT_TRUE(talkOf(lines[1]) && talkOf(lines[2]));
  EXPECT_EQ(talkOf(lines[1])->id, 1);
  EXPECT_EQ(lines[1].value, 1);
  EXPECT_EQ(talkOf(lines[2])->id, 2);
  EXPECT_EQ(lines[1].object.get()->refCount(), 1);  // the entry's reference only
  EXPECT_EQ(scene.talkParents, (std::vector<IScriptThread*>{&parent, &parent}));
  auto* code = dynamic_cast<FakeCode*>(lines[3].object.get());
  ASSERT_TRUE(code);
  EXPECT_EQ(code->bytes, std::string("\x40\x00\x00\x00\x05\x81\x00\x00\x00\x06\x01\x00\x00\x00", 14));
  EXPECT_EQ(code->parent, &parent);
  EXPECT_EQ(lines[4].text, "x = 1;");
  EXPECT_EQ(lines[5].text, "y = 2;");
  EXPECT_EQ(lines[6].value, 3);
  EXPECT_EQ(lines[7].value, 4);
  // Talk 2 comes later but has no text: talk 1 is the line's last talk.
  EXPECT_TRUE(talkOf(lines[1])->lastTalk);
  EXPECT_FALSE(talkOf(lines[2])->lastTalk);

  // The player attaches a script thread to a script entry; the list then holds it.
  auto* script = new FakeCode("", 0, nullptr);
  script->addRef();
  scene.attachObject(4, script);
  scene.attachObject(99, new FakeCode("", 0, nullptr));  // no such entry: released at once
  EXPECT_EQ(lines[4].object.get(), script);

  // A line without rows: an empty list; the old entries were stopped and released.
  FakeTalk* old = talkOf(lines[1]);
  old->addRef();
  script->start();
  EXPECT_FALSE(script->isEnded());
  EXPECT_FALSE(scene.readLine(3, &parent, &hasVoice));
  EXPECT_TRUE(scene.lines().empty());
  EXPECT_FALSE(hasVoice);
  EXPECT_EQ(old->stops, 1);
  EXPECT_TRUE(old->isEnded());
  EXPECT_EQ(scene.destroyed, 1);  // talk 2; talk 1 lives on through the test's reference
  old->release();
  EXPECT_EQ(scene.destroyed, 2);
  EXPECT_TRUE(script->isEnded());
  EXPECT_EQ(script->refCount(), 1);
  script->release();
}

TEST_F(CSceneTest, TheLastTalkWithTextIsMarkedAndVoicesReplayForEveryTalk) {
  makeSceneDb(kScenes);
  TestScene scene(engine_.get(), nullptr);
  scene.talks[5] = {false, 2};
  scene.talks[6] = {false, 4};
  scene.talks[7] = {false, 0};
  ASSERT_TRUE(scene.loadScene(10));
  ASSERT_TRUE(scene.readLine(1, nullptr, nullptr));
  ASSERT_EQ(scene.lines().size(), 3u);
  EXPECT_FALSE(talkOf(scene.lines()[0])->lastTalk);
  EXPECT_TRUE(talkOf(scene.lines()[1])->lastTalk);
  EXPECT_FALSE(talkOf(scene.lines()[2])->lastTalk);  // no text
  scene.replayVoice();
  for (const SceneLine& entry : scene.lines()) EXPECT_EQ(talkOf(entry)->replays, 1);

  // The talk of a talk entry is found; the branch on line 2 has none.
  ASSERT_TRUE(scene.readLine(2, nullptr, nullptr));
  ASSERT_EQ(scene.lines().size(), 2u);
  EXPECT_TRUE(scene.lines()[0].talk());
  EXPECT_EQ(scene.lines()[1].talk(), nullptr);
  // A load clears the list.
  ASSERT_TRUE(scene.loadScene(30));
  EXPECT_TRUE(scene.lines().empty());
  EXPECT_EQ(scene.destroyed, 4);
}

TEST_F(CSceneTest, AtomsAreFoundCreatedBelowTheLimitAndNamed) {
  // The authored table keeps its numbers; the reserved names that are missing are added after
  // the highest atom, in their fixed order.
  makeSceneDb("INSERT INTO AtomTable VALUES (0, 'update'), (5, 'カメラ待ち'), (7, '表示'), (12000, 'far');");
  TestScene scene(engine_.get(), nullptr);
  const MethodCodeGroupAtoms& atoms = scene.groupAtoms();
  EXPECT_EQ(atoms.update, 0);
  EXPECT_EQ(atoms.updateJa, 8);
  EXPECT_EQ(atoms.waitCamera, 9);
  EXPECT_EQ(atoms.waitCameraJa, 5);

  EXPECT_EQ(scene.getAtom("表示", false), 7);
  EXPECT_EQ(scene.getAtom("far", false), 12000);
  EXPECT_EQ(scene.getAtom("show", false), -1);
  EXPECT_EQ(scene.getAtom("show", true), 10);  // the range [0, 10000) ignores 12000
  EXPECT_EQ(scene.getAtom("show", false), 10);
  EXPECT_EQ(scene.getAtom(nullptr, true), -1);

  std::string name = "junk";
  scene.getAtomName(&name, 8);
  EXPECT_EQ(name, "更新");
  scene.getAtomName(&name, 12000);
  EXPECT_EQ(name, "far");
  scene.getAtomName(&name, 11);
  EXPECT_EQ(name, "");
  name = "junk";
  scene.getAtomName(&name, -1);
  EXPECT_EQ(name, "");

  // Opening again adds nothing.
  TestScene again(engine_.get(), nullptr);
  EXPECT_EQ(again.groupAtoms().updateJa, 8);
  EXPECT_EQ(again.getAtom("show", false), 10);
}

TEST_F(CSceneTest, AFullAtomRangeIsLoggedAndTheStoredNumberReturned) {
  makeSceneDb(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)"
      " INSERT INTO AtomTable SELECT i, 'a' || i FROM n;"
      "UPDATE AtomTable SET name = 'update' WHERE atom = 0; UPDATE AtomTable SET name = '更新' WHERE atom = 1;"
      "UPDATE AtomTable SET name = 'waitCamera' WHERE atom = 2; UPDATE AtomTable SET name = 'カメラ待ち' WHERE atom = 3;");
  TestScene scene(engine_.get(), nullptr);
  LogCapture log;
  EXPECT_EQ(scene.getAtom("new", true), 10000);
  EXPECT_NE(log.taken().find("atom creation count over!!!!!"), std::string::npos);
  EXPECT_EQ(scene.getAtom("new", false), 10000);
  // With an atom above the range the row number SQLite picks is what a look-up finds later.
  ASSERT_EQ(scene.database()->exec("INSERT INTO AtomTable VALUES (20000, 'high');"), 0);
  EXPECT_EQ(scene.getAtom("newer", true), 20001);
  EXPECT_EQ(scene.getAtom("newer", false), 20001);
}

TEST_F(CSceneTest, AMissingDatabaseIsNotMadeAndEveryReadFails) {
  LogCapture log;
  TestScene scene(engine_.get(), nullptr, "nosuch");
  EXPECT_FALSE(std::filesystem::exists(game_ + "nosuch.db"));
  EXPECT_EQ(scene.name(), "nosuch");
  EXPECT_EQ(scene.groupAtoms().update, -1);
  EXPECT_FALSE(scene.loadScene(1));
  EXPECT_FALSE(scene.loadSceneByNumber(0));
  EXPECT_FALSE(scene.readLine(0, nullptr, nullptr));
  EXPECT_EQ(scene.getAtom("x", true), -1);
  std::string text = "junk";
  scene.getLineText(1, 0, &text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(scene.title(), "NO SCENE");
}

TEST_F(CSceneTest, BacklogReadsGiveTheTextPlatesAndVoicesOfAnyLine) {
  makeSceneDb(
      "INSERT INTO scene VALUES (1, 1, 's', NULL, NULL);"
      "INSERT INTO line VALUES (1, 0, 1, 1), (1, 1, 1, 3), (1, 1, 1, 2), (1, 1, 6, 4), (1, 2, 1, 5), (1, 2, 1, 6),"
      "  (1, 3, 6, 1);"
      "INSERT INTO talk VALUES (1, 1, 'hero', NULL, 0, NULL, NULL), (1, 2, 'hero', 'ソフト', 0, NULL, NULL),"
      "  (1, 3, '', '  ', 0, NULL, NULL), (1, 4, 'narr', NULL, 0, NULL, NULL),"
      "  (1, 5, 'hero', NULL, 0, NULL, NULL), (1, 6, 'narr', NULL, 0, NULL, NULL);"
      "INSERT INTO talkText VALUES (1, 2, 1, '二つ目'), (1, 2, 0, '一つ目、'), (1, 3, 0, NULL), (1, 3, 1, '表'),"
      "  (1, 5, 0, 'a'), (1, 6, 0, 'b');"
      "INSERT INTO talkVoice VALUES (1, 1, 0, 0, 0, NULL, NULL, 12, NULL),"
      "  (1, 2, 1, 1, 1, NULL, NULL, NULL, NULL), (1, 2, 0, 0, 0, 150, 900, NULL, 'special'),"
      "  (1, 3, 0, 0, 1, NULL, NULL, 4, NULL), (1, 4, 0, 0, 0, NULL, NULL, 9, NULL),"
      "  (1, 5, 0, 0, 0, NULL, NULL, 0, NULL), (1, 6, 0, 0, 0, NULL, NULL, 3, NULL);");
  TestScene scene(engine_.get(), nullptr);

  std::string text;
  scene.getLineText(1, 1, &text);
  EXPECT_EQ(text, "一つ目、二つ目表");  // talk 2, then talk 3 (its NULL phrase is empty)
  scene.getLineText(1, 9, &text);
  EXPECT_EQ(text, "");

  std::vector<SceneHistoryTalk> history;
  scene.readHistory(1, 1, &history);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].plate, "【ソフト】");
  EXPECT_EQ(history[0].phrases, (std::vector<std::string>{"一つ目、", "二つ目"}));
  EXPECT_EQ(history[1].plate, "");  // a name of spaces shows no plate
  EXPECT_EQ(history[1].phrases, (std::vector<std::string>{"", "表"}));
  scene.readHistory(1, 0, &history);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].plate, "【hero】");  // no name: the target's

  auto isCharacter = [](const std::string& name) { return name == "hero"; };
  std::vector<SceneHistoryVoice> voices;
  // Line 2: hero's rows up to the line (12, the file, the continuing NULL, then 0), and one
  // environment voice with every non-character row; the choice id 4 on line 1 picks no talk.
  scene.readHistoryVoices(1, 2, isCharacter, &voices);
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].target, "hero");
  EXPECT_TRUE(voices[0].character);
  ASSERT_EQ(voices[0].rows.size(), 4u);
  EXPECT_EQ(voices[0].rows[0].number, 12);
  EXPECT_EQ(voices[0].rows[0].volume, -1);
  EXPECT_EQ(voices[0].rows[0].len, -1);
  EXPECT_EQ(voices[0].rows[1].filename, "special");
  EXPECT_EQ(voices[0].rows[1].volume, 150);
  EXPECT_EQ(voices[0].rows[1].len, 900);
  EXPECT_EQ(voices[0].rows[2].filename, "");
  EXPECT_EQ(voices[0].rows[2].number, 0);  // NULL continues the numbering
  EXPECT_EQ(voices[0].rows[3].number, 0);
  EXPECT_EQ(voices[1].target, "");
  EXPECT_FALSE(voices[1].character);
  ASSERT_EQ(voices[1].rows.size(), 2u);
  EXPECT_EQ(voices[1].rows[0].number, 4);  // talk 3 on line 1; talk 4 is no talk of any line
  EXPECT_EQ(voices[1].rows[1].number, 3);

  // Line 3 holds only a choice: nothing to replay.
  scene.readHistoryVoices(1, 3, isCharacter, &voices);
  EXPECT_TRUE(voices.empty());
}

// Every voice of one speaker holds the same rows up to the line and so ends on the same file:
// two talks of hero, and two of speakers that are no character, replay one voice each, not the
// same file twice at once.
TEST_F(CSceneTest, ABacklogLineReplaysOneVoicePerSpeaker) {
  makeSceneDb(
      "INSERT INTO scene VALUES (1, 1, 's', NULL, NULL);"
      "INSERT INTO line VALUES (1, 0, 1, 1), (1, 0, 1, 2), (1, 0, 1, 3), (1, 0, 1, 4);"
      "INSERT INTO talk VALUES (1, 1, 'hero', NULL, 0, NULL, NULL), (1, 2, 'narr', NULL, 0, NULL, NULL),"
      "  (1, 3, 'hero', NULL, 0, NULL, NULL), (1, 4, '', NULL, 0, NULL, NULL);"
      "INSERT INTO talkVoice VALUES (1, 1, 0, 0, 0, NULL, NULL, 5, NULL), (1, 2, 0, 0, 0, NULL, NULL, 7, NULL),"
      "  (1, 3, 0, 0, 0, NULL, NULL, NULL, NULL), (1, 4, 0, 0, 0, NULL, NULL, 9, NULL);");
  TestScene scene(engine_.get(), nullptr);
  std::vector<SceneHistoryVoice> voices;
  scene.readHistoryVoices(1, 0, [](const std::string& name) { return name == "hero"; }, &voices);
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].target, "hero");
  ASSERT_EQ(voices[0].rows.size(), 2u);
  EXPECT_EQ(voices[0].rows[0].number, 5);
  EXPECT_EQ(voices[0].rows[1].number, 0);  // 5 + 1 when applied
  EXPECT_FALSE(voices[1].character);
  ASSERT_EQ(voices[1].rows.size(), 2u);
  EXPECT_EQ(voices[1].rows[0].number, 7);
  EXPECT_EQ(voices[1].rows[1].number, 9);
}

TEST_F(CSceneTest, TheCompiledInSchemaIsTheOneScenesAreBuiltWith) {
  makeSceneDb("");
  const QelDataResource* schema = qelResourceFindData(vnResources(), "SQL", VN_SQL_SCENE_SCHEMA);
  ASSERT_TRUE(schema);
  const std::string text(schema->bytes, schema->size);
  EXPECT_NE(text.find("-- シーンID"), std::string::npos);  // CP932, as the engine's text

  Database fromResource(nullptr, nullptr);
  ASSERT_EQ(fromResource.exec(text.c_str()), 0);
  Database built(game_.c_str(), "scene.db", DbOpen::kReadOnly);
  auto schemaOf = [](Database& db) {
    std::vector<std::string> rows;
    SqlStatement q(db.handle(), "SELECT type || ' ' || name || ' ' || sql FROM sqlite_master WHERE sql NOT NULL ORDER BY name;");
    while (q.next()) rows.push_back(q.getText(0));
    return rows;
  };
  const std::vector<std::string> expected = schemaOf(fromResource);
  EXPECT_EQ(expected.size(), 13u);  // ten tables, three indexes
  EXPECT_EQ(schemaOf(built), expected);
  // Column order is what the readers rely on.
  SqlStatement columns(built.handle(), "SELECT group_concat(name, ',') FROM pragma_table_info('talkVoice');");
  ASSERT_TRUE(columns.next());
  EXPECT_STREQ(columns.getText(0), "sceneId,talkId,voiceIdx,startPhrase,endPhrase,volume,len,number,filename");
}

TEST_F(CSceneTest, FailingSqlLeavesAnExistingDatabaseAsItWas) {
  makeSceneDb("INSERT INTO scene VALUES (1, 1, 'kept', NULL, NULL);");
  const std::string source = (dir_ / "bad.sql").string();
  std::ofstream(source) << "INSERT INTO scene VALUES (2, 2, 'new', NULL, NULL);\nINSERT INTO nosuch VALUES (1);\n";
  const std::string command =
      "timeout 60 '" + std::string(VN_SOURCE_DIR) + "/scripts/make-scene-db' '" + game_ + "scene.db' '" + source + "' 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  TestScene scene(engine_.get(), nullptr);
  EXPECT_TRUE(scene.loadScene(1));
  EXPECT_FALSE(scene.loadScene(2));
}

// The tool's answers to the author: a usage text for help and for a call without a database,
// and an SQL error named by the author's file and line, not by the line of the text the tool
// hands to sqlite3 (the schema's lines and earlier files come first there).
TEST_F(CSceneTest, TheToolTellsItsUsageAndNamesTheAuthorsFileAndLineOfAnError) {
  const std::string first = (dir_ / "first.sql").string();
  const std::string second = (dir_ / "second.sql").string();
  std::ofstream(first) << "INSERT INTO scene VALUES (1, 1, 'a', NULL, NULL);\n\nINSERT INTO scene VALUES (2, 2, 'b', NULL, NULL)";
  std::ofstream(second) << ";\n-- a comment\n\nINSERT INTO nosuch VALUES (1);\n";
  const std::string tool = "'" + std::string(VN_SOURCE_DIR) + "/scripts/make-scene-db'";
  const std::string db = "'" + game_ + "out.db'";
  const struct {
    std::string arguments;
    int status;
    std::string says;
  } cases[] = {
      {"--help", 0, "Usage: scripts/make-scene-db"},
      {"", 2, "Usage: scripts/make-scene-db"},
      {"--nonsense " + db, 2, "unknown option --nonsense"},
      {db + " '" + first + "' '" + second + "'", 1, second + ":4: no such table: nosuch"},
      {db + " '" + first + "'", 1, first + ":3: "},  // the last statement lacks its ";"
  };
  for (const auto& c : cases) {
    const std::string command = "timeout 60 " + tool + " " + c.arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) said.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << command << "\n" << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << command << "\n" << said;
  }
  EXPECT_FALSE(std::filesystem::exists(game_ + "out.db"));
}
