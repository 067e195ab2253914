// VNScenePlayer: plays the story, script type "ScenePlayer". It owns the CScene of its scene
// database and, one line per step, turns the line's entries into running threads (talks, method
// code, scripts, choices), waits for them, and follows branches and choices from scene to scene.
// Lines below a target line are played in seek mode: silently, without the scripts that run only
// outside a seek, without branches and choices. That is how a load goes back to a saved line: it
// replays the scene from its first line up to the saved one.
//
// Every thread a scene starts has this player's IScriptThread part as its root parent, so the
// player answers whether the scene is seeking or skipping, where messages go and what was shown.
// Around the playing it keeps the backlog (the talk lines played), the read history in user.db,
// and the save database, written into save files as SQL text inside the PNG of a quarter-size
// snapshot.
//
// Divisions of the source, in order: construction and the script interface, the upward
// questions, starting and stopping, stepping, seeking and play lists, the backlog and read state,
// snapshots, saving and loading.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/IScriptThread.h"
#include "engine/object/VNThread.h"
#include "scenario/scene/CScene.h"
#include "scenario/scene/SceneReadState.h"

class Database;
class Variable;
class VNTextLayer;
struct QelPixmap;

// One talk line played: the backlog's entry.
struct SceneBacklogEntry {
  int sceneId;
  int lineNo;
  bool operator==(const SceneBacklogEntry& other) const = default;
};

class VNScenePlayer : public VNThread, public IScriptThread, public IModeChangeNotifier {
 public:
  // Script creation: argument 1 the scene database name (default "scene"), argument 2 the stage.
  VNScenePlayer(VNEngine* engine, IScriptThread* args);
  // A player over a scene made by the caller (tests give a CScene with their own talks); the
  // player holds the scene's stage for as long as it lives.
  VNScenePlayer(VNEngine* engine, std::unique_ptr<CScene> scene);
  ~VNScenePlayer() override;
  VNScenePlayer(const VNScenePlayer&) = delete;
  VNScenePlayer& operator=(const VNScenePlayer&) = delete;

  const char* typeName() const override;  // "ScenePlayer"
  void getProperty(IScriptThread* args) override;  // the save variable named by argument 1
  void setProperty(IScriptThread* args) override;  // ... set to argument 2
  void invoke(IScriptThread* args, int id) override;
  void step() override;
  void start() override;
  void stop() override;

  // The root of the scene's threads.
  VNObject* callerThread() override { return this; }
  bool isSeeking() override;   // a prologue runs, or the target line is not reached yet
  bool isSkipping() override;  // the engine skips, or the player seeks
  // "sceneId:lineNo text" to log level 2 (the prologue's scene id while a prologue runs).
  void printMessageV(const char* format, va_list args) override __attribute__((format(printf, 2, 0)));
  void markShown(int type, const char* name) override;

  // Either mode turning on wakes the display's event waiters, so a talk waiting for a click goes on.
  void skipModeChanged(bool on) override;
  void autoModeChanged(bool on) override;

  // Plays scene sceneId from its first line (its prologue first), in seek mode below line;
  // with stopAtTarget the player stops after that line. Within the current scene, ahead of the
  // current line, it seeks on from where it stands. Nothing happens for a scene that is missing.
  void seekTo(int sceneId, int line, bool stopAtTarget);
  void startNo(int number, int line, bool stopAtTarget);  // the first scene numbered number or more
  void playScenes(const std::vector<int>& sceneIds);      // these scenes in order, then stop
  void reset();                                           // stopped, no scene, empty backlog
  // A choice made (from the choice thread): its script runs, or its scene number becomes the next
  // scene unless a branch or choice already chose one. Ignored for another scene.
  void selectChoice(int sceneId, int choiceId, int no);
  // The objects of the current line wait for the display's next wake (a window transition).
  void waitLineEffect();

  // Writes backlog entries from index on into the layer, each under its index as the layer's
  // current id, until the layer holds maxLines lines or the entries end; the number written.
  int outputHistory(VNTextLayer* layer, int index, int maxLines);
  // The voices of that backlog entry again; nothing for an index outside the backlog.
  void playHistoryVoice(int index);

  void snap();  // the thumbnail from the screen, and the title and text of the current line
  // A save file at path: false, with a log message, when it cannot be written whole; the file that
  // was there then stays as it was.
  bool save(const char* path);
  // Goes back to the line of a save file: false, with a log message, for a file that is no save of
  // this game; the running game then stays as it was. The thread is not started.
  bool load(const char* path);
  // The time, title and message of a save file, kept for getCheckTime/Title/Message.
  bool check(const char* path, const char* format);

  static void mergeMethodTables(VNMethodMap& map);

  CScene* scene() const { return scene_.get(); }
  int sceneId() const { return sceneId_; }
  int lineNo() const { return lineNo_; }
  int nextNo() const { return nextNo_; }
  int prologueNo() const { return prologueNo_; }
  int targetLine() const { return targetLine_; }
  bool stopsAtTarget() const { return stopAtTarget_; }
  bool playList() const { return playList_; }
  const std::vector<SceneBacklogEntry>& backlog() const { return backlog_; }
  SceneReadState& readState() { return readState_; }
  Variable* saveVariables() const { return saveVars_.get(); }
  QelPixmap* thumbnail() const { return thumbnail_; }
  const std::string& snapTitle() const { return snapTitle_; }
  const std::string& snapMessage() const { return snapMessage_; }
  const std::string& checkTime() const { return checkTime_; }
  const std::string& checkTitle() const { return checkTitle_; }
  const std::string& checkMessage() const { return checkMessage_; }

 private:
  void stepLine();
  void stepPrologue();
  void stepScene();
  bool endScene();  // goes on to the next scene; false when the story has none
  // Starts the entry's object and waits on it; false when the entry has none.
  bool startEntry(size_t index, bool atTarget);
  void attachScript(size_t index, const std::string& source);
  void followBranch(int nextId);
  // nextNo takes the number a branch or choice row (described by row) chose, unless one chose
  // before it; a number without its scene is logged.
  void chooseNext(int number, const char* row);
  // The stage shows what the silent lines changed, and the player waits for it to be drawn.
  void showStage();
  // The talks of the last talk line are kept: the line a seek lands on, when it has no talk,
  // shows the ones the seek passed over finished, and a choice line takes away the text that skip
  // mode left where play clears it.
  void keepPassedTalks(bool read, bool atTarget);
  void enterScene(int sceneId, int line, bool stopAtTarget);  // the loaded scene from its start
  void playNext();
  void trimBacklog(int sceneId);
  void notPlayedYet(int kind);
  void updateEngineFlags();

  std::unique_ptr<CScene> scene_;
  // The talks of the last talk line in this scene, and whether a seek passed over them: a seek
  // that lands on a line without a talk shows those finished, as they stood when the line was
  // reached in play.
  std::vector<CountedRef<VNThread>> lastTalks_;
  bool lastTalksPassed_ = false;
  CountedRef<VNObject> environment_;    // the scene's stage, held while the player lives
  std::vector<SceneBacklogEntry> backlog_;
  SceneReadState readState_;
  int nextNo_ = -1;           // scene number chosen for after this scene; -1 = none
  int prologueNo_ = -1;       // number of the scene played silently before this one; -1 = none
  int prologueSceneId_ = -1;  // its sceneId once loaded; -1 until then
  int sceneId_ = -1;
  int lineNo_ = -1;           // -1 = before the first line
  int targetLine_ = 0;        // lines below it play in seek mode
  bool stopAtTarget_ = false;
  QelPixmap* thumbnail_ = nullptr;  // owned; a quarter of the screen each way, pixel format 0
  std::string snapTitle_, snapMessage_;
  std::unique_ptr<Database> saveDb_;   // in memory; before its variables, which go first
  std::unique_ptr<Variable> saveVars_;
  std::string checkTime_, checkTitle_, checkMessage_;
  bool playList_ = false;
  std::deque<int> playIds_;   // scene ids still to play
  SqlStatement nextQuery_;    // on the scene database; finalized before it closes
  SqlStatement choiceQuery_;
  unsigned notPlayedLogged_ = 0;  // kinds of lines already reported as not played yet
  int sceneChangeClock_ = -1;     // engine clock of the counted scene changes
  int sceneChanges_ = 0;
};
