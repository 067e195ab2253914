// scenario/scene: the scene database and what reads it for the scene player: scenes, their lines
// as lists of typed entries, atoms, the backlog queries (CScene), the method-code blob reader
// (MethodCodeBlob) and the read history kept in user.db (SceneReadState).
//
// CScene: the one reader of a scene database ("<name>.db" in the base folder) for its scene
// player. It keeps the current scene row, turns one numbered line into its list of SceneLine
// entries, creating the talk and method-code threads through two virtual factories (a test or a
// later layer replaces them), maps atom numbers to names for method code, and answers the backlog's
// questions about past lines. The database's tables are those of resources/scene.sql; the engine
// never creates them, it only adds the reserved atoms that are missing.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/VNThread.h"
#include "scenario/scene/MethodCodeBlob.h"

class CVoice;
class IScriptThread;
class VNEngine;
class VNEnvironment;
class VNTextContext;

// One counted reference: copies take a reference, the destructor drops it.
template <class T>
class CountedRef {
 public:
  CountedRef() = default;
  // Takes over a creation reference.
  static CountedRef adopt(T* object) {
    CountedRef ref;
    ref.object_ = object;
    return ref;
  }
  CountedRef(const CountedRef& other) : object_(other.object_) {
    if (object_) object_->addRef();
  }
  CountedRef(CountedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CountedRef& operator=(CountedRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~CountedRef() {
    if (object_) object_->release();
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// A text column of a scene query as bytes (CP932 holds no NUL); NULL gives empty text.
std::string sceneColumnText(SqlStatement& row, int column);

// What a line needs of its talks: the talk thread type derives from this.
class SceneTalk : public VNThread {
 public:
  using VNThread::VNThread;
  virtual bool hasVoice() const = 0;    // one of its voice blocks names a file or a number >= 0
  virtual int textLength() const = 0;   // characters of all its phrases, markup not counted
  virtual void setLastTalk(bool last) = 0;  // the last talk with text of its line
  virtual void replayVoice() = 0;
  // A talk a seek passed over shows the screen it leaves once read to its end: its window and
  // name plate, its whole text, and the clear its end does. Nothing plays and nothing waits.
  virtual void showFinished() {}
};

struct SceneLine {
  enum Type {
    COMMENT = 0,           // text
    TALK = 1,              // value: talkId; object: the talk
    METHOD_CODE = 2,       // object: the method-code thread
    SCRIPT = 3,            // text: Lua that always runs, also while seeking
    SCRIPT_UNLESS_SEEKING = 4,  // text: Lua that runs only when not seeking
    NEXT = 5,              // value: nextId of a branch row
    CHOICE = 6,            // value: choiceId
  };
  int type = COMMENT;
  CountedRef<VNThread> object;  // the talk or method code; later the script thread or choice
  std::string text;
  int value = 0;

  SceneTalk* talk() const;  // the talk of a talk entry, else null
};

// A talk of a backlog line: its name plate ("【name】", empty when there is none) and phrases.
struct SceneHistoryTalk {
  std::string plate;
  std::vector<std::string> phrases;
};

// One talkVoice row as the voice numbering reads it: number 0 continues from the previous row.
struct SceneVoiceRow {
  std::string filename;  // empty: use number
  int number;            // NULL reads as 0
  int volume;            // -1 = unspecified
  int len;               // ms; -1 = from the file
};

// The voice rows a speaker of a backlog line has had up to that line, in play order.
struct SceneHistoryVoice {
  std::string target;  // the character's name; empty for the environment
  bool character;
  std::vector<SceneVoiceRow> rows;
};

class CScene {
 public:
  CScene(VNEngine* engine, VNEnvironment* environment, const char* name = "scene");
  virtual ~CScene();
  CScene(const CScene&) = delete;
  CScene& operator=(const CScene&) = delete;

  // A new talk thread with that parent (one creation reference), or null.
  virtual SceneTalk* newTalk(IScriptThread* parent, int talkId);
  // A new method-code thread over length bytes at code (one creation reference), or null.
  virtual VNThread* newMethodCode(IScriptThread* parent, const void* code, int length);

  // The current scene: ids -1, title "NO SCENE", memo "NO MEMO", lastLine 0.
  void resetScene();
  // Clear the line list and read the scene with that id, or the first scene whose number is at
  // least number. False when there is none; the current scene then stays as it was.
  bool loadScene(int sceneId);
  bool loadSceneByNumber(int number);
  // Whether the database holds a scene with that id; nothing changes.
  bool hasScene(int sceneId);
  // The scene that loadSceneByNumber(number) would load: its id and number; false when there is
  // none. Nothing changes.
  bool findSceneByNumber(int number, int* sceneId, int* foundNumber);

  // Stops and releases the object of every entry, then empties the list.
  void clearLines();
  // Replaces the list with the entries of line lineNo of the current scene, in type, then param
  // order. A talk or method-code entry whose thread could not be made stays, without an object. *hasVoice (when given) tells whether a talk of the line has a voice. True when the
  // list is not empty.
  bool readLine(int lineNo, IScriptThread* parent, bool* hasVoice = nullptr);
  const std::vector<SceneLine>& lines() const { return lines_; }
  // The player attaches a script thread or choice to an entry (one reference taken over).
  void attachObject(size_t index, VNThread* object);

  // The atom of a name; with create a missing one is added. -1 when there is none (or it could
  // not be stored).
  int getAtom(const char* name, bool create);
  // The name of an atom; empty for a negative atom or one not in the table.
  void getAtomName(std::string* out, int atom);
  const MethodCodeGroupAtoms& groupAtoms() const { return groupAtoms_; }

  // The voices of the current line's talks again.
  void replayVoice();

  // Backlog reads of any line of any scene. The talks of a line come in talk-id order.
  void getLineText(int sceneId, int lineNo, std::string* out);  // all phrases, concatenated
  void readHistory(int sceneId, int lineNo, std::vector<SceneHistoryTalk>* out);
  // Per speaker of the line, once each (all speakers that are not characters share the
  // environment's voice): every voice row of that speaker on lines up to lineNo.
  void readHistoryVoices(int sceneId, int lineNo, const std::function<bool(const std::string&)>& isCharacter,
                         std::vector<SceneHistoryVoice>* out);
  // Writes a backlog line into a text window: per talk its plate on a line of its own, then its
  // phrases, followed by a new line.
  void outputHistory(VNTextContext* context, int sceneId, int lineNo);
  // Plays the voices of a backlog line again, each speaker's through a voice of its own that
  // follows the speaker's file naming; the voices of an earlier replay stop first.
  void playHistoryVoice(int sceneId, int lineNo);
  void clearHistoryVoices();

  const std::string& name() const { return name_; }
  int sceneId() const { return sceneId_; }
  int number() const { return number_; }
  const std::string& title() const { return title_; }
  const std::string& memo() const { return memo_; }
  int lastLine() const { return lastLine_; }  // -1 for a scene without lines
  int prevNo() const { return prevNo_; }      // -1 = none
  VNEngine* engine() const { return engine_; }
  VNEnvironment* environment() const { return environment_; }
  Database* database() const { return db_.get(); }

 private:
  bool loadFrom(SqlStatement& query);
  std::vector<int> talkIds(int sceneId, int lineNo);
  void phrases(int sceneId, int talkId, std::vector<std::string>* out);

  std::string name_;
  int sceneId_ = -1;
  int number_ = -1;
  std::string title_;
  std::string memo_;
  int lastLine_ = 0;
  int prevNo_ = -1;
  VNEngine* engine_;                 // not owned
  VNEnvironment* environment_;       // not owned; the player's stage
  std::unique_ptr<Database> db_;     // before the statements: they are finalized first
  SqlStatement sceneById_;
  SqlStatement lineEntries_;
  SqlStatement lastLineQuery_;
  SqlStatement sceneByNumber_;
  SqlStatement talkIds_;
  SqlStatement talkPlate_;
  SqlStatement talkPhrases_;
  SqlStatement atomByName_;
  SqlStatement atomInsert_;
  SqlStatement atomName_;
  SqlStatement atomMax_;
  MethodCodeGroupAtoms groupAtoms_;
  std::vector<SceneLine> lines_;
  std::vector<std::unique_ptr<CVoice>> historyVoices_;
};
