// The environment's set-up: the env* tables of system.db read into the stores, the envVariable
// look-ups, the name-to-index look-ups the rest of the stage uses, and stage objects made by name
// (env layers from envLayer rows, characters from envCharacter rows).
//
// The tables are game data, so every row is read through one row reader that checks each column:
// an integer column takes NULL (its default), an integer, a whole-number real or a text holding a
// whole number (what SQLite itself would have stored as an integer); a text column takes
// anything but a blob. A row with a column of the wrong type or an index out of its range is
// written to the log with its table and key and skipped, and the set-up goes on with the next
// row. A table that cannot be read at all (missing, or with other columns) leaves its store
// empty, also with a message. Keys and texts are only ever arguments of a message, never its
// format.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/IScriptThread.h"
#include "platform/util/QelCp932.h"
#include "presentation/image/ImageSource.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"

namespace {

enum { TYPE_INTEGER = 1, TYPE_FLOAT = 2, TYPE_TEXT = 3, TYPE_BLOB = 4, TYPE_NULL = 5 };

// A whole number that fits an int, from the text SQLite gives for an integer, a real or a text.
bool parseWhole(const char* text, int type, int* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  if (type == TYPE_FLOAT) {
    const double d = std::strtod(text, &end);
    if (*end || !std::isfinite(d) || d != std::trunc(d) || d < INT_MIN || d > INT_MAX) return false;
    *out = static_cast<int>(d);
    return true;
  }
  const long long v = std::strtoll(text, &end, 10);
  if (*end || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// One row of an env table: typed column reads that report the first column of the wrong type,
// after which the row is refused.
class EnvRow {
 public:
  EnvRow(VNEngine* engine, SqlStatement& statement, const char* table)
      : engine_(engine), st_(statement), table_(table) {}

  // The row's key as messages name it: a text quoted, a number as it is.
  void setKey(const std::string& key) { key_ = "'" + key + "'"; }
  void keyFrom(int column) {
    switch (st_.getType(column)) {
      case TYPE_NULL: key_ = "NULL"; break;
      case TYPE_BLOB: key_ = "(blob)"; break;
      case TYPE_TEXT: setKey(st_.getText(column)); break;
      default: key_ = st_.getText(column); break;
    }
  }

  int integer(int column, const char* name, int def) {
    const int type = st_.getType(column);
    if (type == TYPE_NULL) return def;
    int value = def;
    if (type != TYPE_BLOB && parseWhole(st_.getText(column), type, &value)) return value;
    refuse(name, "is not a whole number");
    return def;
  }
  std::string text(int column, const char* name) {
    if (st_.getType(column) == TYPE_BLOB) {
      refuse(name, "is a blob, not a text");
      return {};
    }
    const char* t = st_.getText(column);
    return t ? t : "";
  }
  bool isNull(int column) { return st_.getType(column) == TYPE_NULL; }
  int type(int column) { return st_.getType(column); }

  // Refuses the row with a reason (only the first reason of a row is written).
  void refuse(const char* column, const char* why) {
    if (!ok_) return;
    ok_ = false;
    if (column) {
      vnPrintMessage(engine_, "%s row %s: %s %s; row skipped", table_, key_.c_str(), column, why);
    } else {
      vnPrintMessage(engine_, "%s row %s: %s; row skipped", table_, key_.c_str(), why);
    }
  }
  bool ok() const { return ok_; }

 private:
  VNEngine* engine_;
  SqlStatement& st_;
  const char* table_;
  std::string key_ = "?";
  bool ok_ = true;
};

// The statement of one loader's query on system.db, or null when the table cannot be read (with a
// message when report is set).
std::unique_ptr<SqlStatement> openTable(VNEngine* engine, const char* table, const char* sql, bool report = true) {
  Database* db = engine->systemDb();
  if (!db) return nullptr;
  std::unique_ptr<SqlStatement> st(db->createStatement(sql));
  if (!st->isPrepared()) {
    if (report) {
      vnPrintMessage(engine, "%s: the table cannot be read (%s); none of its rows are used", table,
                     st->errorMessage());
    }
    return nullptr;
  }
  return st;
}

// The envVariable look-up. A missing table is told once, by initVariable; each look-up then gives
// its default silently, as a missing row does.
const char kVariableQuery[] = "select value from envVariable where name=?;";

// Depth arithmetic in 64 bits, brought back into the int range: data may hold any percentage.
int saturate(long long v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// The index of a name; when absent -1, or with create the next index (the caller fills its row).
int indexOf(std::map<std::string, int>& map, const char* name, bool create) {
  if (!name) return -1;
  auto it = map.find(name);
  if (it != map.end()) return it->second;
  if (!create) return -1;
  const int index = static_cast<int>(map.size());
  map.emplace(name, index);
  return index;
}

}  // namespace

// ---- envVariable --------------------------------------------------------------------------------

int VNEnvironment::getVariableInt(const char* name, int def) {
  if (!name) return def;
  std::unique_ptr<SqlStatement> st = openTable(engine(), "envVariable", kVariableQuery, false);
  if (!st) return def;
  st->bindText(name);
  if (!st->next()) return def;
  EnvRow row(engine(), *st, "envVariable");
  row.setKey(name);
  const int value = row.integer(0, "value", def);
  st->reset();
  return value;
}

void VNEnvironment::getVariableText(const char* name, std::string* out, const char* def) {
  *out = def ? def : "";
  if (!name) return;
  std::unique_ptr<SqlStatement> st = openTable(engine(), "envVariable", kVariableQuery, false);
  if (!st) return;
  st->bindText(name);
  if (!st->next()) return;
  EnvRow row(engine(), *st, "envVariable");
  row.setKey(name);
  if (!row.isNull(0)) {
    std::string value = row.text(0, "value");
    if (row.ok()) *out = std::move(value);
  }
  st->reset();
}

int VNEnvironment::depthOfPercent(int percent) const {
  return saturate(static_cast<long long>(crossPointZ_) + originZ_ -
                  static_cast<long long>(crossPointZ_) * percent / 100);
}

void VNEnvironment::initVariable() {
  openTable(engine(), "envVariable", kVariableQuery);
  const int defaultOriginY = -(screenHeight_ / 2);
  originX_ = getVariableInt("originX", 0);
  originY_ = getVariableInt("originY", defaultOriginY);
  originZ_ = getVariableInt("originZ", 200);
  originYoff_ = getVariableInt("originYoff", 0);
  crossPointX_ = getVariableInt("crossPointX", 0);
  crossPointY_ = getVariableInt("crossPointY", 0);
  crossPointZ_ = getVariableInt("crossPointZ", 400);
  // Every projection divides by the distance to the vanishing point.
  if (crossPointZ_ == 0) {
    vnPrintMessage(engine(), "envVariable row 'crossPointZ': 0 is no distance; 400 is used");
    crossPointZ_ = 400;
  }
  backDepth_ = depthOfPercent(getVariableInt("back", 37));
  foreDepth_ = depthOfPercent(getVariableInt("fore", 80));
  borderDepth_ = depthOfPercent(getVariableInt("border", 90));
  weatherDepth_ = depthOfPercent(getVariableInt("weather", 115));
  getVariableText("topBorder", &topBorderImage_, "");
  getVariableText("bottomBorder", &bottomBorderImage_, "");
  borderHeight_ = static_cast<int>(screenWidth_ * 0.09375);
  appliedStage_ = -1;  // the next change redraws the stage
  // With no stage chosen yet the first stage of the table is taken, when there is one: an index
  // into an empty table would name no row.
  if (stageIndex_ == -1 && !stages_.empty()) stageIndex_ = 0;
  initZorder();
}

// ---- envUpdate ----------------------------------------------------------------------------------

void VNEnvironment::initUpdate() {
  std::unique_ptr<SqlStatement> st = openTable(engine(), "envUpdate", "select * from envUpdate;");
  if (!st) return;
  while (st->next()) {
    EnvRow row(engine(), *st, "envUpdate");
    row.keyFrom(0);
    const int type = row.integer(0, "type", 0);
    const int effect = row.integer(1, "effectType", 0);
    const int time = row.integer(2, "time", 0);
    const int p1 = row.integer(3, "param1", 0);
    const int p2 = row.integer(4, "param2", 0);
    if (row.ok() && (row.isNull(0) || type < 0 || type >= UPDATE_ROWS)) row.refuse("type", "is outside 0..7");
    if (!row.ok()) continue;
    delete[] updateParams_[type];
    updateEffect_[type] = effect;
    updateTime_[type] = time;
    updateCount_[type] = 2;
    updateParams_[type] = new int[2]{p1, p2};
  }
}

// ---- envZorder ----------------------------------------------------------------------------------

int VNEnvironment::getZorderIndex(int z, bool create) {
  auto it = zorderIndex_.find(z);
  if (it != zorderIndex_.end()) return it->second;
  if (!create) return -1;
  const int index = static_cast<int>(zorders_.size());
  zorderIndex_.emplace(z, index);
  zorders_.push_back({z, 0});
  return index;
}

void VNEnvironment::addZorder(int percent, int offset) {
  const int index = getZorderIndex(depthOfPercent(percent), true);
  zorders_[index].yOffset = saturate(offset + static_cast<long long>(originYoff_) * percent / 100);
}

void VNEnvironment::initZorder() {
  zorders_.clear();
  zorderIndex_.clear();
  // Ascending percentages: the row index is the depth number of character image names, so it
  // must not depend on how SQLite happens to return the rows.
  std::unique_ptr<SqlStatement> st =
      openTable(engine(), "envZorder", "select zorder,offset from envZorder order by zorder;");
  if (!st) return;
  while (st->next()) {
    EnvRow row(engine(), *st, "envZorder");
    row.keyFrom(0);
    const int percent = row.integer(0, "zorder", 0);
    const int offset = row.integer(1, "offset", 0);
    if (row.ok()) addZorder(percent, offset);
  }
}

// ---- envPosition --------------------------------------------------------------------------------

int VNEnvironment::getPositionIndex(const char* name, bool create) {
  return indexOf(positionNames_, name, create);
}

void VNEnvironment::initCharacterPosition() {
  positions_.clear();
  positionNames_.clear();
  std::unique_ptr<SqlStatement> st = openTable(engine(), "envPosition", "select name,type,param from envPosition;");
  if (!st) return;
  while (st->next()) {
    EnvRow row(engine(), *st, "envPosition");
    row.keyFrom(0);
    const std::string name = row.text(0, "name");
    const int type = row.integer(1, "type", 0);
    const int param = row.integer(2, "param", 0);
    // Type and param are taken as they are and judged when a character takes the position: the
    // depth table can grow later (addZorder), and a type the engine does not know is a position
    // that changes nothing.
    if (!row.ok()) continue;
    const int index = getPositionIndex(name.c_str(), true);
    if (index == static_cast<int>(positions_.size())) positions_.push_back({});
    positions_[index] = {type, param};
  }
}

// ---- envTime and envStage -----------------------------------------------------------------------

int VNEnvironment::getTimeIndex(const char* name, bool create) { return indexOf(timeNames_, name, create); }

void VNEnvironment::initTime() {
  timePostfixes_.clear();
  timeNames_.clear();
  std::unique_ptr<SqlStatement> st = openTable(engine(), "envTime", "select name,postfix from envTime order by id;");
  if (st) {
    while (st->next()) {
      EnvRow row(engine(), *st, "envTime");
      row.keyFrom(0);
      const std::string name = row.text(0, "name");
      std::string postfix = row.text(1, "postfix");
      if (!row.ok()) continue;
      const int index = getTimeIndex(name.c_str(), true);
      if (index == static_cast<int>(timePostfixes_.size())) timePostfixes_.emplace_back();
      timePostfixes_[index] = std::move(postfix);
    }
  }
  resetTime();
}

int VNEnvironment::getStageIndex(const char* name, bool create) {
  const int before = static_cast<int>(stageNamesIndex_.size());
  const int index = indexOf(stageNamesIndex_, name, create);
  if (index == before) stageNames_.emplace_back(name ? name : "");
  return index;
}

void VNEnvironment::initStage() {
  stages_.clear();
  stageNamesIndex_.clear();
  stageNames_.clear();
  std::unique_ptr<SqlStatement> st = openTable(
      engine(), "envStage",
      "select name,background,foreground,crossPointX,crossPointY,originX,originY from envStage;");
  if (st) {
    while (st->next()) {
      EnvRow row(engine(), *st, "envStage");
      row.keyFrom(0);
      const std::string name = row.text(0, "name");
      // A NULL point is 9999: the stage takes the envVariable of that name.
      EnvStageRow stage{row.text(1, "background"), row.text(2, "foreground"), row.integer(3, "crossPointX", 9999),
                        row.integer(4, "crossPointY", 9999),  row.integer(5, "originX", 9999),
                        row.integer(6, "originY", 9999)};
      if (!row.ok()) continue;
      const int index = getStageIndex(name.c_str(), true);
      if (index == static_cast<int>(stages_.size())) stages_.emplace_back();
      stages_[index] = std::move(stage);
    }
  }
  resetStage();
}

// ---- envAction and envEmotion -------------------------------------------------------------------

int VNEnvironment::getActionIndex(const char* name, bool create) { return indexOf(actionNames_, name, create); }

void VNEnvironment::initAction() {
  actions_.clear();
  actionNames_.clear();
  std::unique_ptr<SqlStatement> st = openTable(
      engine(), "envAction", "select name,actionType,type,time,param1,param2,param3 from envAction;");
  if (st) {
    while (st->next()) {
      EnvRow row(engine(), *st, "envAction");
      row.keyFrom(0);
      const std::string name = row.text(0, "name");
      EnvActionRow action{row.integer(1, "actionType", 0), row.integer(2, "type", 0), row.integer(3, "time", 0),
                          row.integer(4, "param1", 0),     row.integer(5, "param2", 0), row.integer(6, "param3", 0)};
      // The kind picks one of a layer's six module slots.
      if (row.ok() && (action.kind < 0 || action.kind > 5)) row.refuse("actionType", "is outside 0..5");
      if (!row.ok()) continue;
      const int index = getActionIndex(name.c_str(), true);
      if (index == static_cast<int>(actions_.size())) actions_.emplace_back();
      actions_[index] = action;
    }
  }
  // Pending actions are action indexes, which the new table numbers afresh.
  resetProps(true);
  for (auto& [name, object] : objects_) {
    if (auto* image = dynamic_cast<VNEnvImage*>(object)) image->resetProps(true);
  }
}

int VNEnvironment::getEmotionIndex(const char* name, bool create) { return indexOf(emotionNames_, name, create); }

void VNEnvironment::initEmotion() {
  emotions_.clear();
  emotionNames_.clear();
  std::unique_ptr<SqlStatement> st = openTable(
      engine(), "envEmotion", "select name,image,imageReverse,x,y,opacity,actionName from envEmotion;");
  if (st) {
    while (st->next()) {
      EnvRow row(engine(), *st, "envEmotion");
      row.keyFrom(0);
      const std::string name = row.text(0, "name");
      const std::string image = row.text(1, "image");
      const std::string reverse = row.text(2, "imageReverse");
      const int x = row.integer(3, "x", 0);
      const int y = row.integer(4, "y", 0);
      const int opacity = row.integer(5, "opacity", 100);
      std::string action = row.text(6, "actionName");
      if (!row.ok()) continue;
      const int index = getEmotionIndex(name.c_str(), true);
      if (index == static_cast<int>(emotions_.size())) emotions_.emplace_back();
      EnvEmotionRow& emotion = emotions_[index];
      // The pictures are resolved now, once: the image with the look-up's not-found message, the
      // reverse image (optional) silently.
      emotion.image.reset(vnLoadImageSource(engine(), image.c_str(), true));
      emotion.imageReverse.reset(vnLoadImageSource(engine(), reverse.c_str(), false));
      emotion.x = x;
      emotion.y = y;
      emotion.opacity = opacity;
      emotion.actionName = std::move(action);
    }
  }
  for (auto& [name, object] : objects_) {
    if (auto* character = dynamic_cast<VNCharacter*>(object)) character->clearEmotion();
  }
}

// ---- envSound and envSoundBase ------------------------------------------------------------------

void VNEnvironment::initSound() {
  sounds_.clear();
  std::unique_ptr<SqlStatement> st =
      openTable(engine(), "envSound", "select name,intro,loop,mode,loopMode,title from envSound;");
  if (!st) return;
  while (st->next()) {
    EnvRow row(engine(), *st, "envSound");
    row.keyFrom(0);
    const std::string name = row.text(0, "name");
    EnvSoundRow sound{row.text(1, "intro"), row.text(2, "loop"), row.integer(3, "mode", 0),
                      row.integer(4, "loopMode", 0) != 0, !row.isNull(5)};
    if (row.ok()) sounds_[name] = std::move(sound);
  }
}

void VNEnvironment::initSoundBase() {
  soundBases_.clear();
  std::unique_ptr<SqlStatement> st =
      openTable(engine(), "envSoundBase", "select prefix,mode,loopMode from envSoundBase;");
  if (!st) return;
  while (st->next()) {
    EnvRow row(engine(), *st, "envSoundBase");
    row.keyFrom(0);
    std::string prefix = row.text(0, "prefix");
    const int mode = row.integer(1, "mode", 0);
    const bool loops = row.integer(2, "loopMode", 0) != 0;
    // An empty prefix would begin every sound name.
    if (row.ok() && prefix.empty()) row.refuse("prefix", "is empty");
    if (!row.ok()) continue;
    // Two prefixes of which one begins the other are one entry: the first one keeps the key and
    // takes the later values, so no sound name can ever match two entries.
    bool merged = false;
    for (EnvSoundBaseRow& base : soundBases_) {
      if (qelCp932HasPrefixNoCase(base.prefix, prefix) || qelCp932HasPrefixNoCase(prefix, base.prefix)) {
        base.mode = mode;
        base.loops = loops;
        merged = true;
        break;
      }
    }
    if (!merged) soundBases_.push_back({std::move(prefix), mode, loops});
  }
}

// ---- envLayerMode and envLayer ------------------------------------------------------------------

namespace {

// A level: an integer is a depth, a text names an envVariable that holds a percentage (140 when
// there is none), NULL takes the fallback.
int readLevel(VNEnvironment* environment, EnvRow& row, int column, int fallback) {
  if (row.type(column) == TYPE_TEXT) {
    const std::string name = row.text(column, "level");
    return environment->depthOfPercent(environment->getVariableInt(name.c_str(), 140));
  }
  return row.integer(column, "level", fallback);
}

bool checkOffsetMode(EnvRow& row, int offsetMode) {
  if (row.ok() && (offsetMode < 0 || offsetMode > 8)) row.refuse("offsetMode", "is outside 0..8");
  return row.ok();
}

}  // namespace

void VNEnvironment::initLayerMode() {
  layerRows_.clear();
  layerModes_.clear();
  std::unique_ptr<SqlStatement> st = openTable(
      engine(), "envLayerMode",
      "SELECT id,dispMode,clearMode,x,y,offsetMode,level,levelOffset,lock FROM envLayerMode ORDER BY id;");
  if (st) {
    while (st->next()) {
      EnvRow row(engine(), *st, "envLayerMode");
      row.keyFrom(0);
      const int id = row.integer(0, "id", 0);
      EnvLayerModeRow mode{};
      mode.dispMode = row.integer(1, "dispMode", 0);
      mode.clearMode = row.integer(2, "clearMode", 0);
      mode.x = row.integer(3, "x", 0);
      mode.y = row.integer(4, "y", 0);
      mode.offsetMode = row.integer(5, "offsetMode", 8);
      mode.z = readLevel(this, row, 6, 0);
      mode.levelOffset = row.integer(7, "levelOffset", 0);
      mode.lock = row.integer(8, "lock", 0) != 0;
      if (checkOffsetMode(row, mode.offsetMode)) layerModes_[id] = mode;
    }
  }
  initLayer();
}

void VNEnvironment::initLayer() {
  layerRows_.clear();
  std::unique_ptr<SqlStatement> st = openTable(
      engine(), "envLayer",
      "SELECT name,mode,image,type,opacity,x,y,offsetMode,level,levelOffset,lock,title FROM envLayer;");
  if (!st) return;
  while (st->next()) {
    EnvRow row(engine(), *st, "envLayer");
    row.keyFrom(0);
    const std::string name = row.text(0, "name");
    const int modeId = row.integer(1, "mode", 0);
    if (!row.ok()) continue;
    auto mode = layerModes_.find(modeId);
    if (mode == layerModes_.end()) {
      row.refuse("mode", "is no envLayerMode id");
      continue;
    }
    const EnvLayerModeRow& m = mode->second;
    EnvLayerRow layer{};
    layer.image = row.text(2, "image");
    layer.type = row.integer(3, "type", 0);
    layer.opacity = row.integer(4, "opacity", 100);
    layer.modeId = modeId;
    layer.dispMode = m.dispMode;
    layer.clearMode = m.clearMode;
    layer.x = row.integer(5, "x", m.x);
    layer.y = row.integer(6, "y", m.y);
    layer.offsetMode = row.integer(7, "offsetMode", m.offsetMode);
    const int level = readLevel(this, row, 8, m.z);
    const int levelOffset = row.integer(9, "levelOffset", m.levelOffset);
    layer.z = saturate(static_cast<long long>(level) + levelOffset);
    layer.lock = row.isNull(10) ? m.lock : row.integer(10, "lock", 0) != 0;
    layer.titled = !row.isNull(11);
    if (checkOffsetMode(row, layer.offsetMode)) layerRows_[name] = std::move(layer);
  }
}

void VNEnvironment::initAll() {
  initVariable();
  initUpdate();
  initCharacterPosition();
  initTime();
  initStage();
  initSound();
  initSoundBase();
  initAction();
  initEmotion();
  initLayerMode();
}

// ---- stage objects by name ----------------------------------------------------------------------

VNEnvLayer* VNEnvironment::createEnvLayer(const char* rowName, IScriptThread* caller) {
  if (!rowName) return nullptr;
  auto it = layerRows_.find(rowName);
  if (it == layerRows_.end()) return nullptr;
  const EnvLayerRow& r = it->second;
  auto* layer = new VNEnvLayer(engine(), this, r.image.c_str(), r.type, r.opacity, r.modeId, r.dispMode,
                               r.clearMode, r.x, r.y, r.offsetMode, r.z, r.lock);
  layer->reconfig();
  if (caller && r.titled) caller->markShown(0, r.image.c_str());
  return layer;
}

VNEnvObject* VNEnvironment::getObject(const char* name, IScriptThread* caller) {
  if (!name) return nullptr;
  auto it = objects_.find(name);
  if (it != objects_.end()) return it->second;
  if (VNEnvLayer* layer = createEnvLayer(name, caller)) {
    objects_.emplace(name, layer);
    return layer;
  }
  std::unique_ptr<SqlStatement> st =
      openTable(engine(), "envCharacter", "select name,voiceBase from envCharacter where name=?;");
  if (!st) return nullptr;
  st->bindText(name);
  if (!st->next()) return nullptr;
  EnvRow row(engine(), *st, "envCharacter");
  row.setKey(name);
  const std::string voiceBase = row.text(1, "voiceBase");
  st->reset();
  if (!row.ok()) return nullptr;
  auto* character = new VNCharacter(engine(), this, name, voiceBase.c_str());
  character->reconfig();
  objects_.emplace(name, character);
  return character;
}

VNCharacter* VNEnvironment::getCharacter(const char* name) {
  return dynamic_cast<VNCharacter*>(getObject(name, nullptr));
}

// ---- rows by index, for the stage objects --------------------------------------------------------

const EnvActionRow* VNEnvironment::actionRow(int index) const {
  return index >= 0 && index < static_cast<int>(actions_.size()) ? &actions_[index] : nullptr;
}
const EnvEmotionRow* VNEnvironment::emotionRow(int index) const {
  return index >= 0 && index < static_cast<int>(emotions_.size()) ? &emotions_[index] : nullptr;
}
const EnvPositionRow* VNEnvironment::positionRow(int index) const {
  return index >= 0 && index < static_cast<int>(positions_.size()) ? &positions_[index] : nullptr;
}
const EnvZorderRow* VNEnvironment::zorderRow(int index) const {
  return index >= 0 && index < static_cast<int>(zorders_.size()) ? &zorders_[index] : nullptr;
}
