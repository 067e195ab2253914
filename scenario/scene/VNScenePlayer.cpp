#include "scenario/scene/VNScenePlayer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/VNGameFiles.h"
#include "engine/core/VNEngineServices.h"
#include "engine/db/CMemFile.h"
#include "engine/db/Database.h"
#include "engine/db/Variable.h"
#include "engine/script/VNLua.h"
#include "platform/codec/QelPng.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelFileReplace.h"
#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelMem.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/text/VNTextContext.h"
#include "presentation/text/VNTextLayer.h"
#include "scenario/sound/VNSoundSystem.h"
#include "scenario/stage/VNEnvironment.h"
#include "scenario/stage/VNTalkObject.h"
#include "scenario/talk/VNChoice.h"
#include "scenario/talk/VNTalk.h"

namespace {

enum PlayerMethod {
  M_START = 1, M_STOP = 2, M_GET_SCENE = 3, M_GET_LINE = 4, M_REPLAY_VOICE = 5, M_GET_HISTORY_LINES = 6,
  M_OUTPUT_HISTORY = 7, M_PLAY_HISTORY_VOICE = 8, M_SAVE = 9, M_LOAD = 10, M_GET_SAVE_RESULT_SET = 11,
  M_GET_VARIABLE = 12, M_SET_VARIABLE = 13, M_RESET = 14, M_SKIP_SCENE = 15, M_END_SCENE = 16,
  M_PLAY_SCENES = 18, M_CAN_SAVE = 19, M_CAN_BACK = 20, M_IS_SHOWN = 21, M_START_NO = 22, M_CHECK = 23,
  M_GET_CHECK_TIME = 24, M_GET_CHECK_TITLE = 25, M_GET_CHECK_MESSAGE = 26, M_SNAP = 27, M_SET_SHOWN = 29,
  M_IS_READED = 30, M_GET_RESULT_SET = 40,
};

// "getResultSet" stands twice: the later row wins, so the name always means the scene database;
// the save database's statement is reached by its id only.
const MethodEntry kPlayerMethods[] = {
    {"start", M_START}, {"stop", M_STOP}, {"getScene", M_GET_SCENE}, {"getLine", M_GET_LINE},
    {"replayVoice", M_REPLAY_VOICE}, {"getHistoryLines", M_GET_HISTORY_LINES},
    {"outputHistory", M_OUTPUT_HISTORY}, {"playHistoryVoice", M_PLAY_HISTORY_VOICE}, {"save", M_SAVE},
    {"load", M_LOAD}, {"getResultSet", M_GET_SAVE_RESULT_SET}, {"getVariable", M_GET_VARIABLE},
    {"setVariable", M_SET_VARIABLE}, {"reset", M_RESET}, {"skipScene", M_SKIP_SCENE},
    {"endScene", M_END_SCENE}, {"playScenes", M_PLAY_SCENES}, {"canSave", M_CAN_SAVE},
    {"canBack", M_CAN_BACK}, {"isShown", M_IS_SHOWN}, {"startNo", M_START_NO}, {"check", M_CHECK},
    {"getCheckTime", M_GET_CHECK_TIME}, {"getCheckTitle", M_GET_CHECK_TITLE},
    {"getCheckMessage", M_GET_CHECK_MESSAGE}, {"snap", M_SNAP}, {"setShown", M_SET_SHOWN},
    {"isReaded", M_IS_READED}, {"getResultSet", M_GET_RESULT_SET}, {nullptr, 0},
};

// A story whose scenes lead into each other without anything to wait for would otherwise spin
// inside one engine tick for ever; past this many scene changes in one tick the player waits a
// millisecond. A seek runs many lines in one tick, but few scene changes.
constexpr int kSceneChangesPerTick = 1000;

// Where a line's entry kind is not played yet, it is reported once per player.
enum NotPlayed { NOT_PLAYED_TALK = 1, NOT_PLAYED_CODE = 2, NOT_PLAYED_CHOICE = 4 };

const char kNextQuery[] = "SELECT eval,nextNo FROM next WHERE sceneId=? AND nextId=?;";
const char kChoiceQuery[] = "SELECT nextNo,script FROM choice WHERE sceneId=? AND choiceId=? AND no=?;";

sqlite3* sceneHandle(CScene* scene) { return scene && scene->database() ? scene->database()->handle() : nullptr; }

int appendBytes(void* user, const void* data, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
  return 0;
}

// Whether a save's name stays inside the user folder or the game folder, by the rule every name
// from a game's data follows (VNGameFiles.h). A downloaded game must not write, or make the player
// read, files anywhere else.
bool saveNameAllowed(VNEngine* engine, const char* path) {
  if (!path) {
    qelLogPrintf(2, "save file: no name\r\n");
    return false;
  }
  return vnGameFileFolder(engine, path, "save file") != nullptr;
}

// The saved database of a save file, rebuilt into a new in-memory database through the restricted
// exec. Null, after a log message, for a file that does not open or is no save.
std::unique_ptr<Database> readSaveDatabase(const char* path) {
  QelStream* stream = path ? qelFileOpen(path, "rb") : nullptr;
  if (!stream) {
    qelLogPrintf(2, "save file %s: can't open it\r\n", path ? path : "(none)");
    return nullptr;
  }
  uint8_t* chunk = nullptr;
  int length = 0;
  int read = qelPngReadInfo(stream, nullptr, nullptr, &chunk, &length);
  // Only the save data is read; the picture is the load menu's to draw. The data sits before the
  // picture, so a file cut off in its picture would still give it: a save is taken only when
  // every chunk of its file is there, which is known without inflating any.
  if (read == 0 && chunk) read = stream->ops->seek(stream, 0, SEEK_SET) == 0 ? qelPngCheckWhole(stream) : -1;
  stream->ops->close(stream);
  if (read != 0 || !chunk) {
    qelMemFree(chunk);
    qelLogPrintf(2, "save file %s: no readable save data in it\r\n", path);
    return nullptr;
  }
  const std::string text(reinterpret_cast<const char*>(chunk), static_cast<size_t>(length));
  qelMemFree(chunk);
  auto db = std::make_unique<Database>(nullptr, nullptr);
  std::string why;
  // A variable table of another shape would load, then refuse every write of the game.
  if (db->execRestricted(text.c_str(), &why) != SQLITE_OK || !Variable::hasOwnTable(db.get(), &why)) {
    qelLogPrintf(2, "save file %s: refused: %s\r\n", path, why.c_str());
    return nullptr;
  }
  return db;
}

// The stage a script gave as argument 2; anything else there is reported and the scene plays
// without a stage (talks then have no speaker).
VNEnvironment* stageArgument(IScriptThread* args) {
  VNObject* object = args ? args->argObject(2) : nullptr;
  auto* stage = dynamic_cast<VNEnvironment*>(object);
  if (object && !stage) qelLogPrintf(2, "ScenePlayer: argument 2 is a %s, not an Environment\r\n", object->typeName());
  return stage;
}

}  // namespace

// ---- construction and the script interface -----------------------------------------------------

VNScenePlayer::VNScenePlayer(VNEngine* engine, IScriptThread* args)
    : VNScenePlayer(engine,
                    std::make_unique<CScene>(engine, stageArgument(args), args ? args->argString(1, "scene") : "scene")) {}

VNScenePlayer::VNScenePlayer(VNEngine* engine, std::unique_ptr<CScene> scene)
    : VNThread(engine),
      scene_(scene ? std::move(scene) : std::make_unique<CScene>(engine, nullptr)),
      readState_(engine ? engine->userDb() : nullptr),
      nextQuery_(sceneHandle(scene_.get()), kNextQuery),
      choiceQuery_(sceneHandle(scene_.get()), kChoiceQuery) {
  if (VNEnvironment* environment = scene_->environment()) {
    environment->addRef();
    environment_ = CountedRef<VNObject>::adopt(environment);
  }
  const int width = engine ? engine->getScreenWidth() / 4 : 0;
  const int height = engine ? engine->getScreenHeight() / 4 : 0;
  thumbnail_ = qelPixmapCreate(width, height, QEL_FORMAT_XRGB32);
  if (thumbnail_) qelPixmapFillAll(thumbnail_, 0);
  saveDb_ = std::make_unique<Database>(nullptr, nullptr);
  saveVars_ = std::make_unique<Variable>(saveDb_.get());
  readState_.load();
}

VNScenePlayer::~VNScenePlayer() {
  // VNThread's destructor stops only its own part: the engine must not keep this notifier, nor
  // the flags of a player that is gone.
  if (!isEnded()) stop();
  if (VNEngine* e = engine()) e->removeNotifier(this);
  readState_.save();
  // The line's threads go while the player they ask is still whole.
  nextQuery_.close();
  choiceQuery_.close();
  lastTalks_.clear();
  scene_.reset();
  qelPixmapDestroy(thumbnail_);
  saveVars_.reset();
  saveDb_.reset();
}

const char* VNScenePlayer::typeName() const { return "ScenePlayer"; }

void VNScenePlayer::mergeMethodTables(VNMethodMap& map) {
  VNThread::mergeMethodTables(map);
  vnMergeMethodTable(map, kPlayerMethods);
}

void VNScenePlayer::getProperty(IScriptThread* args) {
  const char* name = args ? args->argText(1) : nullptr;
  if (name) saveVars_->getScriptValue(name, args);
}

void VNScenePlayer::setProperty(IScriptThread* args) {
  const char* name = args ? args->argText(1) : nullptr;
  if (name) saveVars_->setScriptValue(name, args, 2);
}

void VNScenePlayer::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case M_START:
      if (args->argCount() == 0) {
        start();
      } else {
        seekTo(args->argInt(0, -1), args->argInt(1, 0), args->argBool(2, false));
      }
      break;
    case M_STOP: stop(); break;
    case M_GET_SCENE:
      if (sceneId_ >= 0) args->setResultInt(sceneId_);
      break;
    case M_GET_LINE:
      if (sceneId_ >= 0) args->setResultInt(lineNo_);
      break;
    case M_REPLAY_VOICE: scene_->replayVoice(); break;
    case M_GET_HISTORY_LINES: args->setResultInt(static_cast<int>(backlog_.size())); break;
    case M_OUTPUT_HISTORY:
      args->setResultInt(outputHistory(dynamic_cast<VNTextLayer*>(args->argObject(0)), args->argInt(1, 0),
                                       args->argInt(2, 0)));
      break;
    case M_PLAY_HISTORY_VOICE: playHistoryVoice(args->argInt(0, -1)); break;
    case M_SAVE: args->setResultBool(save(args->argText(0))); break;
    case M_LOAD: args->setResultBool(load(args->argText(0))); break;
    case M_GET_SAVE_RESULT_SET:
      args->setResultStatement(saveDb_->createStatement(args->argText(0)));
      break;
    case M_GET_RESULT_SET:
      if (Database* db = scene_->database()) args->setResultStatement(db->createStatement(args->argText(0)));
      break;
    case M_GET_VARIABLE:
      if (const char* name = args->argText(0)) saveVars_->getScriptValue(name, args);
      break;
    case M_SET_VARIABLE:
      if (const char* name = args->argText(0)) saveVars_->setScriptValue(name, args, 1);
      break;
    case M_RESET: reset(); break;
    case M_SKIP_SCENE: targetLine_ = scene_->lastLine(); break;
    case M_END_SCENE: lineNo_ = scene_->lastLine(); break;
    case M_PLAY_SCENES: {
      std::vector<int> ids;
      for (int i = 0; i < args->argCount(); ++i) {
        if (args->argType(i) == ARG_INT) ids.push_back(args->argInt(i, 0));
      }
      playScenes(ids);
      break;
    }
    case M_CAN_SAVE: args->setResultBool(!isEnded() && !playList_); break;
    case M_CAN_BACK: args->setResultBool(!isEnded()); break;
    case M_IS_SHOWN: args->setResultBool(readState_.isShown(args->argInt(0, 0), args->argText(1))); break;
    case M_START_NO: startNo(args->argInt(0, 0), args->argInt(1, 0), args->argBool(2, false)); break;
    case M_CHECK: args->setResultBool(check(args->argText(0), args->argText(1))); break;
    case M_GET_CHECK_TIME: args->setResultString(checkTime_.c_str()); break;
    case M_GET_CHECK_TITLE: args->setResultString(checkTitle_.c_str()); break;
    case M_GET_CHECK_MESSAGE: args->setResultString(checkMessage_.c_str()); break;
    case M_SNAP: snap(); break;
    case M_SET_SHOWN: markShown(args->argInt(0, 0), args->argText(1)); break;
    case M_IS_READED: args->setResultBool(readState_.isReaded(args->argInt(0, -1))); break;
    default: VNThread::invoke(args, id); break;
  }
}

// ---- the upward questions ----------------------------------------------------------------------

bool VNScenePlayer::isSeeking() { return prologueNo_ >= 0 || targetLine_ > lineNo_; }

bool VNScenePlayer::isSkipping() { return (engine() && engine()->isSkipping()) || isSeeking(); }

void VNScenePlayer::printMessageV(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  char line[1024 + 2];
  // Until the prologue's scene is found, the scene it belongs to names the message.
  const int scene = prologueNo_ >= 0 && prologueSceneId_ >= 0 ? prologueSceneId_ : sceneId_;
  int length = std::snprintf(line, 1024, "%d:%d %s", scene, lineNo_, text);
  length = std::clamp(length, 0, 1023);
  std::memcpy(line + length, "\r\n", 3);
  qelLogWrite(2, line);
}

void VNScenePlayer::markShown(int type, const char* name) { readState_.markShown(type, name); }

void VNScenePlayer::skipModeChanged(bool on) {
  if (on && engine() && engine()->display()) engine()->display()->wakeEventWaiters();
}

void VNScenePlayer::autoModeChanged(bool on) { skipModeChanged(on); }

// ---- starting and stopping ---------------------------------------------------------------------

void VNScenePlayer::updateEngineFlags() {
  VNEngine* e = engine();
  if (!e) return;
  e->setCanSave(!isEnded() && !playList_);
  e->setCanBack(!isEnded());
  if (isEnded()) {
    e->removeNotifier(this);
  } else {
    e->addNotifier(this);  // once, however often the player starts
  }
}

void VNScenePlayer::start() {
  if (engine() && engine()->display()) engine()->display()->wakeEventWaiters();
  VNThread::start();
  updateEngineFlags();
}

void VNScenePlayer::stop() {
  VNThread::stop();
  updateEngineFlags();
}

// ---- stepping ----------------------------------------------------------------------------------

void VNScenePlayer::notPlayedYet(int kind) {
  if (notPlayedLogged_ & kind) return;
  notPlayedLogged_ |= kind;
  const char* what = kind == NOT_PLAYED_TALK ? "talk" : kind == NOT_PLAYED_CODE ? "method-code" : "choice";
  qelLogPrintf(0, "scene %d line %d: %s lines are skipped (not played yet)\r\n", sceneId_, lineNo_, what);
}

void VNScenePlayer::attachScript(size_t index, const std::string& source) {
  VNScriptHost* host = engine() ? engine()->scripting() : nullptr;
  // A script that does not load adds no object; its message has gone to printMessage.
  if (VNLua* thread = host ? host->loadScript(source.c_str(), this) : nullptr) scene_->attachObject(index, thread);
}

bool VNScenePlayer::startEntry(size_t index, bool atTarget) {
  const std::vector<SceneLine>& lines = scene_->lines();
  if (index >= lines.size() || !lines[index].object) return false;
  CountedRef<VNThread> object = lines[index].object;  // held: starting may clear the line
  object.get()->start();
  // A thread that could not start would never wake the player: the line goes on without it.
  if (object.get()->isEnded()) return false;
  object.get()->addWaiter(this, -1, INTERRUPT_NONE);
  // The line a seek lands on starts once the stage the seek built up has been drawn.
  if (atTarget) {
    if (VNDisplay* display = vnDisplayOf(engine())) display->waitUpdate(object.get());
  }
  return true;
}

void VNScenePlayer::step() {
  // While seeking, lines that start nothing to wait for follow each other inside this one step,
  // under one read transaction on the scene database: outside a transaction SQLite takes and
  // drops its file lock, and checks the file, for every query, which made a load's seek over
  // thousands of lines several times slower. The transaction never outlives the step.
  Database* db = scene_->database();
  const bool batch = isSeeking() && db && db->handle() && sqlite3_get_autocommit(db->handle());
  if (batch && db->exec("BEGIN;") != SQLITE_OK) return stepLine();
  do {
    stepLine();
  } while (batch && isRunnable() && isSeeking());
  if (batch && !sqlite3_get_autocommit(db->handle())) db->exec("COMMIT;");
}

void VNScenePlayer::stepLine() {
  if (prologueNo_ >= 0) {
    stepPrologue();
  } else {
    stepScene();
  }
}

void VNScenePlayer::stepPrologue() {
  if (prologueSceneId_ < 0 || scene_->sceneId() != prologueSceneId_) {
    if (!scene_->loadSceneByNumber(prologueNo_)) {
      printMessage("can't read sceneNo:%d", prologueNo_);
      prologueNo_ = -1;
      return;
    }
    prologueSceneId_ = scene_->sceneId();
  }
  const bool first = lineNo_ == -1;
  ++lineNo_;
  if (first) {
    if (VNEnvironment* stage = scene_->environment()) stage->reset();
  }
  if (lineNo_ > scene_->lastLine()) {
    // nextNo stays: nothing in a prologue can choose a scene, so a value here came from the save
    // that was loaded, and forgetting it would lose the branch taken before the save.
    lineNo_ = -1;
    prologueNo_ = -1;
    prologueSceneId_ = -1;
    if (!isSeeking()) showStage();
    return;
  }
  if (!scene_->readLine(lineNo_, this)) return;
  for (size_t i = 0; i < scene_->lines().size(); ++i) {
    const SceneLine& entry = scene_->lines()[i];
    switch (entry.type) {
      case SceneLine::SCRIPT:
        if (!entry.object) attachScript(i, entry.text);
        break;
      case SceneLine::TALK:
        if (!entry.object) notPlayedYet(NOT_PLAYED_TALK);
        break;
      case SceneLine::METHOD_CODE:
        if (!entry.object) notPlayedYet(NOT_PLAYED_CODE);
        break;
      default:
        break;
    }
    startEntry(i, false);
  }
}

void VNScenePlayer::stepScene() {
  if (scene_->sceneId() != sceneId_) scene_->loadScene(sceneId_);
  const bool first = lineNo_ == -1;
  ++lineNo_;
  bool atTarget = false;
  if (first) {
    VNEnvironment* stage = scene_->environment();
    if (stage && scene_->prevNo() < 0) stage->reset();
    if (VNDisplay* display = vnDisplayOf(engine())) display->setTitle(scene_->title().c_str());
  } else if (!isSeeking()) {
    // What the previous line (or the seek before it) changed while skipping becomes visible.
    if (VNEnvironment* stage = scene_->environment()) stage->changeAll(this);
    atTarget = lineNo_ == targetLine_;
  }
  if (lineNo_ > scene_->lastLine()) {
    if (!endScene()) stop();
    return;
  }

  bool hasVoice = false;
  const bool read = scene_->readLine(lineNo_, this, &hasVoice);
  keepPassedTalks(read, atTarget);
  if (read) {
    if (VNEngine* e = engine()) e->setLineRead(readState_.reachLine(sceneId_, lineNo_));
    if (hasVoice) {
      // The previous line's voices end when a new voice is about to speak.
      if (VNSoundSystem* sound = vnSoundSystemOf(engine())) sound->stopMode(CVoice::VOICE_MODE, 0);
    }
    const bool seeking = isSeeking();
    bool hasTalk = false;
    for (size_t i = 0; i < scene_->lines().size(); ++i) {
      const SceneLine& entry = scene_->lines()[i];
      switch (entry.type) {
        case SceneLine::TALK:
          hasTalk = true;
          if (!entry.object) notPlayedYet(NOT_PLAYED_TALK);
          break;
        case SceneLine::METHOD_CODE:
          if (!entry.object) notPlayedYet(NOT_PLAYED_CODE);
          break;
        case SceneLine::SCRIPT:
          if (!entry.object) attachScript(i, entry.text);
          break;
        case SceneLine::SCRIPT_UNLESS_SEEKING:
          if (!seeking && !entry.object) attachScript(i, entry.text);
          break;
        case SceneLine::NEXT:
          if (!seeking) followBranch(entry.value);
          break;
        case SceneLine::CHOICE:
          if (!seeking && !entry.object) scene_->attachObject(i, new VNChoice(this, sceneId_, entry.value));
          break;
        default:
          break;
      }
      startEntry(i, atTarget);
    }
    if (hasTalk) backlog_.push_back({sceneId_, lineNo_});
  }
  if (stopAtTarget_ && lineNo_ >= targetLine_) stop();
}

void VNScenePlayer::keepPassedTalks(bool read, bool atTarget) {
  std::vector<CountedRef<VNThread>> talks;
  bool choice = false;
  if (read) {
    for (const SceneLine& entry : scene_->lines()) {
      if (entry.type == SceneLine::TALK && entry.object) talks.push_back(entry.object);
      choice = choice || entry.type == SceneLine::CHOICE;
    }
  }
  if (!isSeeking() && talks.empty()) {
    // The seek passed over the talk whose text the screen showed at this line when it was played.
    if (atTarget && lastTalksPassed_) {
      for (const CountedRef<VNThread>& talk : lastTalks_) {
        if (auto* t = dynamic_cast<SceneTalk*>(talk.get())) t->showFinished();
      }
    }
    // A choice shows the screen that play shows, however it was reached: no text that skip mode
    // left standing for the next talk to replace.
    if (choice) {
      for (const CountedRef<VNThread>& talk : lastTalks_) {
        if (auto* t = dynamic_cast<VNTalk*>(talk.get())) t->clearSkippedText();
      }
    }
  }
  if (!talks.empty()) {
    lastTalks_.swap(talks);
    lastTalksPassed_ = isSeeking();
  } else if (!isSeeking()) {
    lastTalksPassed_ = false;
  }
}

void VNScenePlayer::showStage() {
  if (VNEnvironment* stage = scene_->environment()) stage->changeAll(this);
  if (VNDisplay* display = vnDisplayOf(engine())) display->waitUpdate(this);
}

void VNScenePlayer::followBranch(int nextId) {
  nextQuery_.reset();
  nextQuery_.bindInt(sceneId_);
  nextQuery_.bindInt(nextId);
  if (!nextQuery_.next()) return;
  const bool unconditional = nextQuery_.isNull(0);
  const std::string condition = sceneColumnText(nextQuery_, 0);
  const int number = nextQuery_.getInt(1);
  nextQuery_.reset();
  // The first branch that holds wins; the condition runs only while none has.
  if (nextNo_ >= 0) return;
  if (!unconditional && !(engine() && engine()->evalScript(condition.c_str()) != 0)) return;
  char row[96];
  std::snprintf(row, sizeof row, "next row (sceneId=%d, nextId=%d)", sceneId_, nextId);
  chooseNext(number, row);
}

void VNScenePlayer::chooseNext(int number, const char* row) {
  if (nextNo_ >= 0) return;  // an earlier branch or choice wins
  nextNo_ = number;
  if (number < 0) return;    // chooses nothing
  // A number the scene table lacks would end the story, or pass over scenes, looking just like
  // data that meant it: the row that chose it is named here.
  int foundId = -1, found = -1;
  if (!scene_->findSceneByNumber(number, &foundId, &found)) {
    printMessage("%s names scene number %d, but the scene table of %s.db has no scene numbered %d or higher: "
                 "the story ends after this scene",
                 row, number, scene_->name().c_str(), number);
  } else if (found != number) {
    printMessage("%s names scene number %d, which the scene table of %s.db lacks: the next number, %d (sceneId %d), "
                 "plays after this scene",
                 row, number, scene_->name().c_str(), found, foundId);
  }
}

bool VNScenePlayer::endScene() {
  VNEngine* e = engine();
  if (e && e->clock() != sceneChangeClock_) {
    sceneChangeClock_ = e->clock();
    sceneChanges_ = 0;
  }
  if (++sceneChanges_ > kSceneChangesPerTick) {
    --lineNo_;  // this step is taken again after the pause
    setDelay(1);
    return true;
  }
  const int ended = scene_->number();
  bool loaded;
  if (playList_) {
    loaded = false;
    if (!playIds_.empty()) {
      const int id = playIds_.front();
      playIds_.pop_front();
      loaded = scene_->loadScene(id);
    }
  } else {
    if (nextNo_ < 0) nextNo_ = ended + 1;
    loaded = scene_->loadSceneByNumber(nextNo_);
  }
  if (!loaded) return false;
  lastTalks_.clear();
  nextNo_ = -1;
  prologueNo_ = scene_->prevNo() == ended ? -1 : scene_->prevNo();
  prologueSceneId_ = -1;
  sceneId_ = scene_->sceneId();
  lineNo_ = -1;
  targetLine_ = 0;
  return true;
}

// ---- seeking and play lists --------------------------------------------------------------------

void VNScenePlayer::enterScene(int sceneId, int line, bool stopAtTarget) {
  trimBacklog(sceneId);
  lastTalks_.clear();
  nextNo_ = -1;
  lineNo_ = -1;
  sceneId_ = sceneId;
  targetLine_ = line;
  prologueNo_ = scene_->prevNo();
  prologueSceneId_ = -1;
  stopAtTarget_ = stopAtTarget;
  start();
}

void VNScenePlayer::seekTo(int sceneId, int line, bool stopAtTarget) {
  playList_ = false;
  playIds_.clear();
  if (sceneId == sceneId_ && lineNo_ < line) {
    for (const SceneLine& entry : scene_->lines()) {
      if (auto* talk = dynamic_cast<VNTalk*>(entry.talk())) talk->finishText();
    }
    scene_->clearLines();
    targetLine_ = line;
    stopAtTarget_ = stopAtTarget;
    start();
    return;
  }
  if (!scene_->loadScene(sceneId)) return;
  enterScene(sceneId, line, stopAtTarget);
}

void VNScenePlayer::startNo(int number, int line, bool stopAtTarget) {
  playList_ = false;
  playIds_.clear();
  if (!scene_->loadSceneByNumber(number)) return;
  enterScene(scene_->sceneId(), line, stopAtTarget);
}

void VNScenePlayer::playScenes(const std::vector<int>& sceneIds) {
  playList_ = true;
  playIds_.assign(sceneIds.begin(), sceneIds.end());
  playNext();
}

void VNScenePlayer::playNext() {
  if (!playList_ || playIds_.empty() || !scene_->loadScene(playIds_.front())) return;
  const int id = playIds_.front();
  playIds_.pop_front();
  enterScene(id, 0, false);
}

void VNScenePlayer::reset() {
  stop();
  scene_->resetScene();
  // The current line's talks would otherwise go on waiting for a click with no scene behind them.
  scene_->clearLines();
  lastTalks_.clear();
  trimBacklog(-1);
  nextNo_ = sceneId_ = lineNo_ = -1;
  targetLine_ = 0;
  stopAtTarget_ = false;
  readState_.save();
  prologueNo_ = -1;
  prologueSceneId_ = -1;
  playList_ = false;
  playIds_.clear();
}

void VNScenePlayer::selectChoice(int sceneId, int choiceId, int no) {
  if (sceneId != sceneId_) return;
  choiceQuery_.reset();
  choiceQuery_.bindInt(sceneId);
  choiceQuery_.bindInt(choiceId);
  choiceQuery_.bindInt(no);
  if (!choiceQuery_.next()) return;
  const bool runsScript = choiceQuery_.isNull(0);
  const int number = choiceQuery_.getInt(0);
  const std::string script = sceneColumnText(choiceQuery_, 1);
  choiceQuery_.reset();
  if (!runsScript) {
    char row[112];
    std::snprintf(row, sizeof row, "choice row (sceneId=%d, choiceId=%d, no=%d)", sceneId, choiceId, no);
    chooseNext(number, row);
    return;
  }
  VNScriptHost* host = engine() ? engine()->scripting() : nullptr;
  VNLua* thread = host ? host->loadScript(script.c_str(), nullptr) : nullptr;
  if (!thread) return;
  thread->start();
  if (!thread->isEnded()) thread->addWaiter(this, -1, INTERRUPT_NONE);
  thread->release();
}

void VNScenePlayer::waitLineEffect() {
  VNEngineDisplay* display = engine() ? engine()->display() : nullptr;
  if (!display) return;
  const std::vector<SceneLine> lines = scene_->lines();  // a copy: a wait may run anything
  for (const SceneLine& entry : lines) {
    if (entry.object) display->addWaiter(entry.object.get(), -1, INTERRUPT_NONE);
  }
}

// ---- the backlog and read state ----------------------------------------------------------------

int VNScenePlayer::outputHistory(VNTextLayer* layer, int index, int maxLines) {
  // A negative index would read before the first entry.
  if (!layer || index < 0 || index >= static_cast<int>(backlog_.size())) return 0;
  auto* context = new VNTextContext(engine(), layer);
  int written = 0;
  for (size_t i = static_cast<size_t>(index); i < backlog_.size() && context->lineCount() < maxLines; ++i) {
    layer->setCurrentId(static_cast<int>(i));
    scene_->outputHistory(context, backlog_[i].sceneId, backlog_[i].lineNo);
    ++written;
  }
  context->release();
  return written;
}

void VNScenePlayer::playHistoryVoice(int index) {
  if (index < 0 || index >= static_cast<int>(backlog_.size())) return;
  scene_->playHistoryVoice(backlog_[static_cast<size_t>(index)].sceneId, backlog_[static_cast<size_t>(index)].lineNo);
}

void VNScenePlayer::trimBacklog(int sceneId) {
  // Back to just before the latest run of the scene's entries: a scene entered again replays.
  while (!backlog_.empty() && backlog_.back().sceneId != sceneId) backlog_.pop_back();
  while (!backlog_.empty() && backlog_.back().sceneId == sceneId) backlog_.pop_back();
}

// ---- snapshots ---------------------------------------------------------------------------------

void VNScenePlayer::snap() {
  VNEngineDisplay* display = engine() ? engine()->display() : nullptr;
  QelPixmap* screen = display ? display->screenPicture() : nullptr;
  // Box averaging over 4 x 4 pixels: a quarter of the screen each way.
  if (screen && thumbnail_) qelPixmapReduce(thumbnail_, screen, 2);
  scene_->getLineText(sceneId_, lineNo_, &snapMessage_);
  snapTitle_ = scene_->title();
}

// ---- saving and loading ------------------------------------------------------------------------

bool VNScenePlayer::save(const char* path) {
  if (!path || !*path) {
    qelLogPrintf(2, "save: no file name\r\n");
    return false;
  }
  // The name rule, and where a save is written no link the game ships may lead out of the two
  // folders either.
  std::string resolved;
  if (!vnGameWritePath(engine(), path, "save file", &resolved)) return false;
  // The picture is a quarter of the screen: without one there is nothing to take it from.
  if (!thumbnail_ || thumbnail_->width < 1 || thumbnail_->height < 1) {
    qelLogPrintf(2, "save: there is no screen to take the picture from; %s not written\r\n", path);
    return false;
  }
  readState_.save();
  saveDb_->beginTransaction();
  bool stored = saveVars_->setInt("sceneId", sceneId_);
  // A save during a prologue goes back to the start of the scene: the prologue's line number
  // means nothing in the main scene.
  stored = saveVars_->setInt("lineNo", prologueNo_ >= 0 ? 0 : lineNo_) && stored;
  stored = saveVars_->setInt("nextSceneNo", nextNo_) && stored;
  stored = saveVars_->setString("title", snapTitle_.c_str()) && stored;
  stored = saveVars_->setString("message", snapMessage_.c_str()) && stored;
  stored = saveDb_->commit() == SQLITE_OK && stored;
  // A file of the old values would look like a save of this moment.
  if (!stored) {
    qelLogPrintf(2, "save: the save data cannot be written; %s not written\r\n", path);
    return false;
  }

  CMemFile dump;
  saveDb_->dump(&dump);
  QelPngWriteParams params;
  qelPngWriteParamsInit(&params);
  std::string png;
  params.level = 0;
  params.colour = thumbnail_;
  params.write = appendBytes;
  params.user = &png;
  params.chunkData = dump.data();
  params.chunkLength = dump.getSize();
  // The whole file is made in memory first and replaces the old one in one rename, so a failed
  // or interrupted save leaves the previous save whole.
  if (qelPngWrite(&params) != 0 || qelFileReplace(path, png.data(), png.size()) != 0) {
    qelLogPrintf(2, "save: %s not written\r\n", path);
    return false;
  }
  return true;
}

bool VNScenePlayer::load(const char* path) {
  // Everything is read and checked before anything of the running game changes.
  if (!saveNameAllowed(engine(), path)) return false;
  std::unique_ptr<Database> db = readSaveDatabase(path);
  if (!db) return false;
  auto vars = std::make_unique<Variable>(db.get());
  int savedScene = -1, savedLine = 0, savedNext = -1;
  vars->getInt("sceneId", &savedScene, -1);
  vars->getInt("lineNo", &savedLine, 0);
  // -1 as everywhere else: with 0 a save without the value would go on to the first scene.
  vars->getInt("nextSceneNo", &savedNext, -1);
  if (!scene_->hasScene(savedScene)) {
    qelLogPrintf(2, "save file %s: the scene %d is not in the scene database %s\r\n", path, savedScene,
                 scene_->name().c_str());
    return false;
  }

  saveVars_.reset();
  saveDb_ = std::move(db);
  saveVars_ = std::move(vars);
  reset();
  sceneId_ = savedScene;
  targetLine_ = savedLine;
  nextNo_ = savedNext;
  scene_->loadScene(sceneId_);
  trimBacklog(-1);
  lineNo_ = -1;
  stopAtTarget_ = false;
  prologueNo_ = scene_->prevNo();
  prologueSceneId_ = -1;
  return true;
}

bool VNScenePlayer::check(const char* path, const char* format) {
  checkTitle_.clear();
  checkMessage_.clear();
  if (!saveNameAllowed(engine(), path)) return false;
  int64_t mtime = 0;
  QelStream* stream = qelFileOpen(path, "rb");
  if (!stream) return false;
  mtime = stream->ops->mtime(stream);
  stream->ops->close(stream);
  checkTime_ = vnFormatTime(format ? format : "%m/%d %H:%M", mtime);
  std::unique_ptr<Database> db = readSaveDatabase(path);
  if (!db) return false;
  Variable vars(db.get());
  vars.getString("title", &checkTitle_, "");
  vars.getString("message", &checkMessage_, "");
  return true;
}
