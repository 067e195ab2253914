// Divisions in order: entries and construction, scenes, lines, atoms, backlog reads.
//
// Every value that comes from a script or the player goes into the statements through binds.
// The statements are prepared once: a load that seeks to a saved line reads hundreds of lines in
// one engine tick.
#include "scenario/scene/CScene.h"

#include <sqlite3.h>

#include "engine/core/VNEngine.h"
#include "engine/core/VNGameFiles.h"
#include "engine/object/IScriptThread.h"
#include "platform/log/QelLog.h"
#include "presentation/text/VNTextContext.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvironment.h"
#include "scenario/talk/VNMethodCode.h"
#include "scenario/talk/VNTalk.h"

namespace {

// Atoms are allocated below this bound; authored atoms may lie anywhere.
constexpr int kAtomLimit = 10000;

// A scene database is game data: it is read from the game folder only, by a name without "..",
// and neither it nor the files SQLite opens beside it may be a link that leads out. A refused
// name is answered as a missing database (every query fails), by a connection that reads nothing
// from disk and writes nowhere.
std::unique_ptr<Database> openSceneDatabase(VNEngine* engine, const std::string& name) {
  const std::string file = name + ".db";
  if (!engine) return std::make_unique<Database>(nullptr, file.c_str(), DbOpen::kExisting);
  std::string folder = engine->basePath().empty() ? "./" : engine->basePath();
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  std::string path;
  vnFindDatabaseFile(&path, folder, file.c_str());
  bool allowed = true;
  for (const char* beside : {"", "-journal", "-wal", "-shm"})
    allowed = allowed && vnGameDataFile(engine, file.c_str(), path + beside, "scene database");
  if (!allowed) return std::make_unique<Database>(nullptr, nullptr, DbOpen::kReadOnly);
  return std::make_unique<Database>(engine->basePath().c_str(), file.c_str(), DbOpen::kExisting);
}

}  // namespace

std::string sceneColumnText(SqlStatement& row, int column) {
  const char* text = row.getText(column);
  return text ? std::string(text, static_cast<size_t>(row.getBytes(column))) : std::string();
}

SceneTalk* SceneLine::talk() const {
  return type == TALK ? dynamic_cast<SceneTalk*>(object.get()) : nullptr;
}

// ---- construction ------------------------------------------------------------------------------

CScene::CScene(VNEngine* engine, VNEnvironment* environment, const char* name)
    : name_(name ? name : "scene"),
      engine_(engine),
      environment_(environment),
      // A missing scene database is not made: a mistyped name would leave an empty file in the
      // game folder. Every query on the failed connection then fails, and every load with it.
      db_(openSceneDatabase(engine, name_)),
      sceneById_(db_->handle(), "SELECT sceneId, title, number, prevNo, memo FROM scene WHERE sceneId=? ;"),
      lineEntries_(db_->handle(), "SELECT type, param FROM line WHERE sceneId=? AND lineNo=? ORDER BY type,param;"),
      lastLineQuery_(db_->handle(), "SELECT MAX(lineNo) FROM line WHERE sceneId=?;"),
      sceneByNumber_(db_->handle(),
                     "SELECT sceneId, title, number, prevNo, memo FROM scene WHERE number>=? ORDER BY number;"),
      // In param order, as the line plays them, so the backlog and a save's message list a line's
      // talks as they were shown.
      talkIds_(db_->handle(), "SELECT param FROM line WHERE sceneId=? AND lineNo=? AND type=1 ORDER BY param;"),
      talkPlate_(db_->handle(), "SELECT target,name FROM talk WHERE talkId=? and sceneId=?;"),
      talkPhrases_(db_->handle(), "SELECT text FROM talkText WHERE talkId=? AND sceneId=? ORDER BY phrase;"),
      atomByName_(db_->handle(), "select atom from AtomTable where name=?;"),
      atomInsert_(db_->handle(), "insert into AtomTable values (?, ?);"),
      atomName_(db_->handle(), "select name from AtomTable where atom=?;"),
      atomMax_(db_->handle(), "SELECT MAX(atom) from AtomTable WHERE atom>=? AND atom<?;") {
  resetScene();
  groupAtoms_.update = getAtom("update", true);
  groupAtoms_.updateJa = getAtom("更新", true);
  groupAtoms_.waitCamera = getAtom("waitCamera", true);
  groupAtoms_.waitCameraJa = getAtom("カメラ待ち", true);
}

CScene::~CScene() { clearLines(); }

SceneTalk* CScene::newTalk(IScriptThread* parent, int talkId) { return new VNTalk(this, talkId, parent); }

VNThread* CScene::newMethodCode(IScriptThread* parent, const void* code, int length) {
  return new VNMethodCode(this, code, length, parent);
}

// ---- scenes ------------------------------------------------------------------------------------

void CScene::resetScene() {
  sceneId_ = -1;
  number_ = -1;
  prevNo_ = -1;
  title_ = "NO SCENE";
  memo_ = "NO MEMO";
  lastLine_ = 0;
}

bool CScene::loadScene(int sceneId) {
  clearLines();
  sceneById_.reset();
  sceneById_.bindInt(sceneId);
  return loadFrom(sceneById_);
}

bool CScene::loadSceneByNumber(int number) {
  clearLines();
  sceneByNumber_.reset();
  sceneByNumber_.bindInt(number);
  return loadFrom(sceneByNumber_);
}

bool CScene::hasScene(int sceneId) {
  sceneById_.reset();
  sceneById_.bindInt(sceneId);
  const bool found = sceneById_.next();
  sceneById_.reset();
  return found;
}

bool CScene::findSceneByNumber(int number, int* sceneId, int* foundNumber) {
  sceneByNumber_.reset();
  sceneByNumber_.bindInt(number);
  const bool found = sceneByNumber_.next();
  if (found) {
    if (sceneId) *sceneId = sceneByNumber_.getInt(0);
    if (foundNumber) *foundNumber = sceneByNumber_.getInt(2);
  }
  sceneByNumber_.reset();
  return found;
}

bool CScene::loadFrom(SqlStatement& query) {
  if (!query.next()) return false;
  sceneId_ = query.getInt(0);
  title_ = sceneColumnText(query, 1);
  number_ = query.getInt(2);
  prevNo_ = query.isNull(3) ? -1 : query.getInt(3);
  memo_ = sceneColumnText(query, 4);
  query.reset();
  // A scene without lines ends at its first step instead of walking the previous scene's count.
  lastLineQuery_.reset();
  lastLineQuery_.bindInt(sceneId_);
  if (!lastLineQuery_.queryInt(&lastLine_)) lastLine_ = -1;
  return true;
}

// ---- lines -------------------------------------------------------------------------------------

void CScene::clearLines() {
  // Moved out first: stopping an object wakes its waiters, which may read a new line meanwhile.
  std::vector<SceneLine> old;
  old.swap(lines_);
  for (SceneLine& entry : old) {
    if (entry.object) entry.object.get()->stop();
  }
}

bool CScene::readLine(int lineNo, IScriptThread* parent, bool* hasVoice) {
  clearLines();
  if (hasVoice) *hasVoice = false;
  std::vector<SceneLine> entries;
  lineEntries_.reset();
  lineEntries_.bindInt(sceneId_);
  lineEntries_.bindInt(lineNo);
  while (lineEntries_.next()) {
    if (lineEntries_.isNull(1)) continue;
    SceneLine entry;
    entry.type = lineEntries_.getInt(0);
    switch (entry.type) {
      case SceneLine::COMMENT:
      case SceneLine::SCRIPT:
      case SceneLine::SCRIPT_UNLESS_SEEKING:
        entry.text = sceneColumnText(lineEntries_, 1);
        break;
      case SceneLine::TALK: {
        entry.value = lineEntries_.getInt(1);
        // A talk that could not be made keeps its entry: the line still counts as a talk line
        // (the backlog lists it).
        if (SceneTalk* talk = newTalk(parent, entry.value)) {
          entry.object = CountedRef<VNThread>::adopt(talk);
          if (hasVoice && talk->hasVoice()) *hasVoice = true;
        }
        break;
      }
      case SceneLine::METHOD_CODE: {
        const void* code = lineEntries_.getBlob(1);
        if (VNThread* thread = newMethodCode(parent, code, lineEntries_.getBytes(1))) {
          entry.object = CountedRef<VNThread>::adopt(thread);
        }
        break;
      }
      case SceneLine::NEXT:
      case SceneLine::CHOICE:
        entry.value = lineEntries_.getInt(1);
        break;
      default:
        continue;
    }
    entries.push_back(std::move(entry));
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    SceneTalk* talk = it->talk();
    if (talk && talk->textLength() > 0) {
      talk->setLastTalk(true);
      break;
    }
  }
  lines_ = std::move(entries);
  return !lines_.empty();
}

void CScene::attachObject(size_t index, VNThread* object) {
  if (index < lines_.size()) {
    lines_[index].object = CountedRef<VNThread>::adopt(object);
  } else if (object) {
    object->release();
  }
}

void CScene::replayVoice() {
  // A copy: a replay may run script that reads another line.
  const std::vector<SceneLine> current = lines_;
  for (const SceneLine& entry : current) {
    if (SceneTalk* talk = entry.talk()) talk->replayVoice();
  }
}

// ---- atoms -------------------------------------------------------------------------------------

int CScene::getAtom(const char* name, bool create) {
  if (!name) return -1;
  atomByName_.reset();
  atomByName_.bindText(name);
  int atom = -1;
  if (atomByName_.queryInt(&atom) && atom >= 0) return atom;
  if (!create) return -1;

  int highest = -1;
  atomMax_.reset();
  atomMax_.bindInt(0);
  atomMax_.bindInt(kAtomLimit);
  atom = atomMax_.queryInt(&highest) ? highest + 1 : 0;
  atomInsert_.reset();
  if (atom < kAtomLimit) {
    atomInsert_.bindInt(atom);
  } else {
    qelLogPrintf(2, "atom creation count over!!!!!\r\n");
    atomInsert_.bindNull();
  }
  atomInsert_.bindText(name);
  if (atomInsert_.exec() != SQLITE_OK) {
    // A read-only or broken database: no number that was not stored goes out, or two names
    // would share it.
    qelLogPrintf(2, "scene %s: can't add the atom %s: %s\r\n", name_.c_str(), name, atomInsert_.errorMessage());
    return -1;
  }
  // Past the range SQLite picks the row number, which is the atom that was stored.
  return static_cast<int>(sqlite3_last_insert_rowid(db_->handle()));
}

void CScene::getAtomName(std::string* out, int atom) {
  out->clear();
  if (atom < 0) return;
  atomName_.reset();
  atomName_.bindInt(atom);
  atomName_.queryString(out);
}

// ---- backlog reads -----------------------------------------------------------------------------

std::vector<int> CScene::talkIds(int sceneId, int lineNo) {
  std::vector<int> ids;
  talkIds_.reset();
  talkIds_.bindInt(sceneId);
  talkIds_.bindInt(lineNo);
  while (talkIds_.next()) ids.push_back(talkIds_.getInt(0));
  return ids;
}

void CScene::phrases(int sceneId, int talkId, std::vector<std::string>* out) {
  talkPhrases_.reset();
  talkPhrases_.bindInt(talkId);
  talkPhrases_.bindInt(sceneId);
  while (talkPhrases_.next()) out->push_back(sceneColumnText(talkPhrases_, 0));
}

void CScene::getLineText(int sceneId, int lineNo, std::string* out) {
  out->clear();
  std::vector<std::string> texts;
  for (int talkId : talkIds(sceneId, lineNo)) phrases(sceneId, talkId, &texts);
  for (const std::string& text : texts) *out += text;
}

void CScene::readHistory(int sceneId, int lineNo, std::vector<SceneHistoryTalk>* out) {
  out->clear();
  for (int talkId : talkIds(sceneId, lineNo)) {
    SceneHistoryTalk talk;
    talkPlate_.reset();
    talkPlate_.bindInt(talkId);
    talkPlate_.bindInt(sceneId);
    if (talkPlate_.next()) {
      const std::string shown = sceneColumnText(talkPlate_, talkPlate_.isNull(1) ? 0 : 1);
      talkPlate_.reset();
      if (shown.find_first_not_of(' ') != std::string::npos) talk.plate = "【" + shown + "】";
    }
    phrases(sceneId, talkId, &talk.phrases);
    out->push_back(std::move(talk));
  }
}

void CScene::outputHistory(VNTextContext* context, int sceneId, int lineNo) {
  if (!context) return;
  std::vector<SceneHistoryTalk> talks;
  readHistory(sceneId, lineNo, &talks);
  for (const SceneHistoryTalk& talk : talks) {
    if (!talk.plate.empty()) {
      context->writeAll(talk.plate.c_str());
      context->newLine();
    }
    for (const std::string& phrase : talk.phrases) context->writeAll(phrase.c_str());
    context->newLine();
  }
}

void CScene::clearHistoryVoices() { historyVoices_.clear(); }

void CScene::playHistoryVoice(int sceneId, int lineNo) {
  clearHistoryVoices();
  VNEnvironment* stage = environment_;
  if (!stage) return;  // nobody to speak with
  std::vector<SceneHistoryVoice> voices;
  readHistoryVoices(
      sceneId, lineNo, [stage](const std::string& name) { return stage->getCharacter(name.c_str()) != nullptr; },
      &voices);
  for (const SceneHistoryVoice& history : voices) {
    const CVoice* speaker = stage;
    if (history.character) speaker = stage->getCharacter(history.target.c_str());
    if (!speaker) continue;
    auto voice = std::make_unique<CVoice>(engine_);
    voice->copyFileFormat(*speaker);
    voice->setPlayFlag(speaker->playFlag());  // a speaker switched off stays silent here too
    // Every row up to the line, in play order: a number 0 goes on from the row before it.
    for (const SceneVoiceRow& row : history.rows) {
      if (!row.filename.empty()) {
        voice->setFile(row.filename.c_str(), row.volume, row.len);
      } else {
        voice->setNumber(row.number, row.volume, row.len);
      }
    }
    voice->load();
    voice->start();
    historyVoices_.push_back(std::move(voice));
  }
}

void CScene::readHistoryVoices(int sceneId, int lineNo, const std::function<bool(const std::string&)>& isCharacter,
                               std::vector<SceneHistoryVoice>* out) {
  out->clear();
  sqlite3* db = db_->handle();
  // Only talk entries name talks: a branch or choice id on the line must not pick a talk.
  SqlStatement targets(db,
                       "SELECT t.target FROM talk t, line l WHERE l.sceneId=? AND l.lineNo=? AND l.type=1 "
                       "AND t.sceneId=l.sceneId AND t.talkId=l.param ORDER BY l.param;");
  // Rows of one line come in play order (talks by param, blocks by voiceIdx): a NULL number
  // continues the numbering from the row before it, so the order decides the file.
  SqlStatement characterRows(
      db,
      "SELECT v.filename, v.number, v.volume, v.len FROM line l, talk t, talkVoice v WHERE l.sceneId = ? "
      "AND l.lineNo <= ? AND l.type = 1 AND t.sceneId = l.sceneId AND t.talkId = l.param AND t.target = ? "
      "AND v.sceneId = t.sceneId AND v.talkId = t.talkId ORDER BY l.lineNo, l.param, v.voiceIdx;");
  SqlStatement environmentRows(
      db,
      "SELECT v.filename, v.number, v.volume, v.len, t.target FROM line l, talk t, talkVoice v WHERE "
      "l.sceneId = ? AND l.lineNo <= ? AND l.type = 1 AND t.sceneId = l.sceneId AND t.talkId = l.param "
      "AND v.sceneId = t.sceneId AND v.talkId = t.talkId ORDER BY l.lineNo, l.param, v.voiceIdx;");
  auto readRow = [](SqlStatement& row) {
    return SceneVoiceRow{sceneColumnText(row, 0), row.isNull(1) ? 0 : row.getInt(1), row.isNull(2) ? -1 : row.getInt(2),
                         row.isNull(3) ? -1 : row.getInt(3)};
  };

  targets.bindInt(sceneId);
  targets.bindInt(lineNo);
  std::vector<std::string> names;
  while (targets.next()) names.push_back(sceneColumnText(targets, 0));
  bool environmentDone = false;
  for (const std::string& target : names) {
    const bool character = !target.empty() && isCharacter && isCharacter(target);
    // Two talks of one speaker on the line would otherwise play the same voice twice at once.
    bool seen = character ? false : environmentDone;
    for (const SceneHistoryVoice& voice : *out) seen = seen || (character && voice.character && voice.target == target);
    if (seen) continue;
    SceneHistoryVoice voice{character ? target : std::string(), character, {}};
    if (character) {
      characterRows.reset();
      characterRows.bindInt(sceneId);
      characterRows.bindInt(lineNo);
      characterRows.bindText(target.c_str());
      while (characterRows.next()) voice.rows.push_back(readRow(characterRows));
    } else {
      environmentDone = true;
      environmentRows.reset();
      environmentRows.bindInt(sceneId);
      environmentRows.bindInt(lineNo);
      while (environmentRows.next()) {
        const std::string speaker = sceneColumnText(environmentRows, 4);
        if (!speaker.empty() && isCharacter && isCharacter(speaker)) continue;
        voice.rows.push_back(readRow(environmentRows));
      }
    }
    out->push_back(std::move(voice));
  }
}
