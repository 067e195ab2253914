// Divisions, in order: construction and the character's tables, the setters, image names and
// placement, the stage protocol (change, moves, the message-window face), script methods.
#include "scenario/stage/VNCharacter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/IScriptThread.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/widget/VNMessageWindow.h"
#include "scenario/stage/StageLayerOps.h"
#include "scenario/stage/VNEnvironment.h"

namespace {

// A text column: NULL reads as "".
std::string textOf(SqlStatement& s, int column) {
  const char* text = s.getText(column);
  return text ? text : "";
}

// Decimal digits without sign or leading zeros; a negative number adds nothing.
void appendDecimal(std::string* out, int n) {
  // For example, 12 appends "12", while -3 appends nothing, so an image name built from it simply
  // lacks that field's digits.
  if (n >= 0) *out += std::to_string(n);
}

// What an author needs to mend a pose that is not there: whose poses were looked in, and which
// there are, by index.
std::string poseChoices(const std::string& character, const std::map<std::string, int>& names, size_t count,
                        bool byIndex) {
  if (count == 0) return "character '" + character + "' has no poses in envCharacterPose";
  // Turns the name-to-index map back into a list ordered by index. An index outside 0..count-1 is
  // dropped, and a slot no name claims stays empty.
  std::vector<std::string> byNumber(count);
  for (const auto& [name, index] : names) {
    if (index >= 0 && static_cast<size_t>(index) < count) byNumber[index] = name;
  }
  std::string list;
  // Names {stand:0, sit:1} give "stand, sit".
  for (const std::string& name : byNumber) list += (list.empty() ? "" : ", ") + name;
  if (byIndex) {
    // count is at least 1 here, so a count of 3 reads "poses 0 to 2".
    return "character '" + character + "' has poses 0 to " + std::to_string(count - 1) + " in envCharacterPose: " + list;
  }
  return "character '" + character + "' has no such pose in envCharacterPose; its poses: " + list;
}

// Drops the one reference the pointer holds and nulls it, so a second call on the same pointer
// does nothing.
void releaseLayer(VNLayer** layer) {
  if (*layer) (*layer)->release();
  *layer = nullptr;
}

}  // namespace

// Script names, Japanese and English aliases, map to method ids, and several names share one id.
// The nullptr entry ends the table.
const MethodEntry VNCharacter::kMethodTable[] = {
    {"ポーズ", METHOD_SET_POSE},
    {"setPose", METHOD_SET_POSE},
    {"表情", METHOD_SET_FACE},
    {"setFace", METHOD_SET_FACE},
    {"位置", METHOD_SET_POSITION},
    {"setPosition", METHOD_SET_POSITION},
    {"エモ", METHOD_SET_EMOTION},
    {"エモーション", METHOD_SET_EMOTION},
    {"setEmotion", METHOD_SET_EMOTION},
    {"getPose", METHOD_GET_POSE},
    {"setX", METHOD_SET_X},
    {"setZ", METHOD_SET_Z},
    {"addYoffset", METHOD_ADD_Y_OFFSET},
    {nullptr, 0},
};

// ---- construction and the tables -------------------------------------------------------------

VNCharacter::VNCharacter(VNEngine* engine, VNEnvironment* environment, const char* name, const char* voiceBase)
    : VNTalkObject(engine, environment, environment ? environment->originZ() : 0),
      name_(name ? name : ""),
      prevDepth_(z_) {
  // The base class receives the voice base as its name, while the character's own name stays in
  // name_ for the table queries and showName.
  setName(voiceBase);
  Database* db = engine ? engine->systemDb() : nullptr;
  // Without a system database every table stays empty, so every later pose or face lookup fails.
  if (!db) return;
  // Prepares the statement, binds the character name to its single parameter and hands each row to
  // row. The unique_ptr frees the statement, and a statement that fails to prepare skips that
  // table without a message.
  auto query = [&](const char* sql, auto&& row) {
    std::unique_ptr<SqlStatement> s(db->createStatement(sql));
    if (!s || !s->isPrepared()) return;
    s->bindText(name_.c_str());
    while (s->next()) row(*s);
  };
  query("select baseId,filename,emoX,emoY,emoRev from envCharacterBase where charName=? order by baseId;",
        [&](SqlStatement& s) {
          setBase(s.getInt(0), textOf(s, 1).c_str(), s.getInt(2), s.getInt(3), s.getInt(4) != 0);
        });
  // addPose numbers poses in order of first appearance, so this ORDER BY decides which index
  // setPoseById and getPose use for each pose name.
  query("select name,baseId,dressId from envCharacterPose where charName=? order by baseId,dressId;",
        [&](SqlStatement& s) { addPose(textOf(s, 0).c_str(), s.getInt(1), s.getInt(2)); });
  query("select name,baseId,faceId from envCharacterFace where charName=? order by baseId,faceId;",
        [&](SqlStatement& s) { addFace(textOf(s, 0).c_str(), s.getInt(1), s.getInt(2)); });
  // Runs after poses and faces are loaded because addPoseFace drops any row whose pose or face
  // name is not yet known.
  query("select name,poseName,faceName from envCharacterPoseFace where charName=?;", [&](SqlStatement& s) {
    addPoseFace(textOf(s, 0).c_str(), textOf(s, 1).c_str(), textOf(s, 2).c_str());
  });
  // Each row's zorder is a depth index that setYOffset turns into a z through the environment.
  query("select zorder,yoffset from envCharacterYOffset where charName=?;",
        [&](SqlStatement& s) { setYOffset(s.getInt(0), s.getInt(1)); });
}

VNCharacter::~VNCharacter() {
  releaseLayer(&emotionLayer_);
  releaseLayer(&bodyLayer_);
  ImageBuffer::release(bodyCache_);
}

const char* VNCharacter::typeName() const { return "Character"; }

// The base class's methods are merged first, then this class's table.
void VNCharacter::mergeMethodTables(VNMethodMap& map) {
  VNTalkObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNCharacter::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  // With no body layer the waiter is not registered at all.
  if (bodyLayer_) bodyLayer_->addWaiter(waiter, timeout, interrupt);
}

void VNCharacter::setBase(int baseId, const char* filename, int emoX, int emoY, bool emoRev) {
  // operator[] creates or overwrites, so a later row with the same baseId replaces the earlier
  // one.
  Base& base = bases_[baseId];
  base.filename = filename ? filename : "";
  base.emoX = emoX;
  base.emoY = emoY;
  base.emoRev = emoRev;
}

void VNCharacter::addPose(const char* name, int baseId, int dressId) {
  // A new name gets the next index, poses_.size(). A repeated name keeps its first index, but its
  // base and dress are overwritten; rows A, B, A give A=0 and B=1, with A's data taken from the
  // third row.
  auto [it, added] = poseNames_.emplace(name ? name : "", static_cast<int>(poses_.size()));
  if (added) poses_.emplace_back();
  poses_[it->second] = {baseId, dressId};
}

void VNCharacter::addFace(const char* name, int baseId, int faceId) {
  auto [it, added] = faceNames_.emplace(name ? name : "", static_cast<int>(faces_.size()));
  if (added) faces_.emplace_back();
  // Each row adds one base-id-to-face-id pair, so one face name gathers ids for several bases.
  faces_[it->second][baseId] = faceId;
}

void VNCharacter::addPoseFace(const char* name, const char* poseName, const char* faceName) {
  auto pose = poseNames_.find(poseName ? poseName : "");
  auto face = faceNames_.find(faceName ? faceName : "");
  if (pose == poseNames_.end() || face == faceNames_.end()) return;
  // Packs the face index into the low 16 bits and the pose index above them; pose 2 with face 5
  // gives 0x20005. setPoseFace unpacks it, which holds only for face indices below 65536.
  poseFaces_[name ? name : ""] = face->second | pose->second << 16;
}

void VNCharacter::setYOffset(int depthIndex, int yOffset) {
  const EnvZorderRow* row = environment() ? environment()->zorderRow(depthIndex) : nullptr;
  if (!row) return;
  // An offset of 0 erases the entry, so computePosition falls back to the origin plane's offset
  // for that depth.
  if (yOffset != 0) {
    yOffsets_[row->z] = yOffset;
  } else {
    yOffsets_.erase(row->z);
  }
}

// ---- setters -------------------------------------------------------------------------------

bool VNCharacter::setPoseById(int index) {
  // An out-of-range index is rejected with the pose unchanged. A new pose also drops the emotion
  // mark and resets properties, which a face change does not.
  if (index < 0 || index >= static_cast<int>(poses_.size())) return false;
  pose_ = index;
  clearEmotion();
  resetProps(false);
  return true;
}

bool VNCharacter::setPoseByName(const char* name) {
  auto it = poseNames_.find(name ? name : "");
  return it != poseNames_.end() && setPoseById(it->second);
}

bool VNCharacter::setFaceById(int index) {
  if (index < 0 || index >= static_cast<int>(faceNames_.size())) return false;
  face_ = index;
  return true;
}

bool VNCharacter::setFaceByName(const char* name) {
  auto it = faceNames_.find(name ? name : "");
  return it != faceNames_.end() && setFaceById(it->second);
}

bool VNCharacter::setPoseFace(const char* name) {
  // No range check is needed because both indices were taken from the loaded tables by
  // addPoseFace.
  auto it = poseFaces_.find(name ? name : "");
  if (it == poseFaces_.end()) return false;
  face_ = it->second & 0xFFFF;
  pose_ = it->second >> 16;
  clearEmotion();
  resetProps(false);
  return true;
}

bool VNCharacter::setPosition(const char* name, int time, const char* fromName, int opacity, int fromOpacity) {
  VNEnvironment* env = environment();
  // An unresolved name makes the method return false with nothing changed.
  const EnvPositionRow* row = env && name ? env->positionRow(env->getPositionIndex(name, false)) : nullptr;
  if (!row) return false;
  // The row type decides what param means: 0 a stage state, 1 a stage x, 2 a depth index.
  switch (row->type) {
    case 0:
      state_ = row->param;
      // Calling setZorder with the unchanged z re-ranks the level through levelBehindAll, since z
      // is not greater than z_.
      setZorder(z_);
      resetProps(false);
      break;
    case 1: {
      x_ = row->param;
      if (state_ != STATE_ON_STAGE) {
        state_ = STATE_ON_STAGE;
        setZorder(z_);
      }
      moveTime_ = time;
      // When a from-position resolves, its param becomes the start x, and explicitStart_ makes
      // change place a new body there and move it from there.
      if (const EnvPositionRow* from = fromName ? env->positionRow(env->getPositionIndex(fromName, false)) : nullptr) {
        prevX_ = from->param;
        explicitStart_ = true;
      }
      // From invoke the defaults are opacity 100 and a fromOpacity of -1, which leaves the start
      // opacity untouched.
      setOpacity(opacity, time, fromOpacity);
      break;
    }
    case 2:
      // A depth that does not resolve changes nothing, yet the method still returns true because
      // the position itself resolved.
      if (const EnvZorderRow* depth = env->zorderRow(row->param)) {
        setZorder(depth->z);
        state_ = STATE_ON_STAGE;
      }
      break;
    default: break;
  }
  return true;
}

// Unlike a type-1 position this sets no z order. A time of -1, the script default, makes the move
// happen at once.
void VNCharacter::setX(int x, int time) {
  x_ = x;
  state_ = STATE_ON_STAGE;
  moveTime_ = time;
}

bool VNCharacter::setZ(int depthIndex) {
  const EnvZorderRow* row = environment() ? environment()->zorderRow(depthIndex) : nullptr;
  if (!row) return false;
  setZorder(row->z);
  state_ = STATE_ON_STAGE;
  return true;
}

bool VNCharacter::setEmotion(const char* name, int time) {
  VNEnvironment* env = environment();
  const int index = env && name ? env->getEmotionIndex(name, false) : -1;
  if (index < 0) return false;
  emotionIndex_ = index;
  // emotionChanged_ makes showEmotion build the mark at the next change, once effects may play.
  emotionChanged_ = true;
  emotionTime_ = time;
  return true;
}

void VNCharacter::clearEmotion() {
  releaseLayer(&emotionLayer_);
  emotionIndex_ = -1;
  emotionTime_ = -1;
  emotionChanged_ = true;
}

void VNCharacter::hide() {
  state_ = STATE_OFF_STAGE;
  clearEmotion();
  resetProps(false);
}

// The z is stored directly as the origin, and every prev value is set equal to its current one, so
// the change below sees only the state difference and removes the body.
void VNCharacter::reset() {
  hide();
  x_ = prevX_ = 0;
  if (environment()) storeZ(environment()->originZ());
  prevDepth_ = z_;
  face_ = prevFace_ = pose_ = prevPose_ = 0;
  clearEmotion();
  resetProps(false);
  forget();
  if (VNMessageWindow* window = ownMessageWindow()) {
    window->clear(false, false);
    window->hide();
  }
  change(nullptr, false, false, true);
}

void VNCharacter::cancelPending() {
  VNTalkObject::cancelPending();
  clearEmotion();
  // Zero makes the next x change jump instead of animating.
  moveTime_ = 0;
  explicitStart_ = false;
}

// ---- image names and placement -------------------------------------------------------------

bool VNCharacter::composeImageNames(int depth, int* emoX, int* emoY, bool* emoRev, std::string* body,
                                    std::string* face) {
  *emoX = *emoY = 0;
  *emoRev = false;
  body->clear();
  face->clear();
  VNEnvironment* env = environment();
  // The size code is 9999 for the message-window face, otherwise the depth's index in the z-order
  // table; an unknown depth gives -1 and fails.
  const int c = depth == FACE_DEPTH ? 9999 : env ? env->getZorderIndex(depth, false) : -1;
  if (c < 0 || pose_ < 0 || pose_ >= static_cast<int>(poses_.size())) return false;
  const Pose& pose = poses_[pose_];
  auto base = bases_.find(pose.baseId);
  if (base == bases_.end()) return false;

  std::string stem = base->second.filename + "_";
  appendDecimal(&stem, c);
  stem += "_";
  int faceId = 0;
  if (face_ >= 0 && face_ < static_cast<int>(faces_.size())) {
    const std::map<int, int>& ids = faces_[face_];
    auto it = ids.find(pose.baseId);
    if (it == ids.end()) it = ids.find(0);  // a face of base 0 serves every base
    if (it != ids.end()) faceId = it->second;
  }
  *body = stem;
  appendDecimal(body, pose.dressId);
  *body += "_0";
  // A face id of 0 means no face image, so face stays empty.
  if (faceId != 0) {
    *face = stem;
    appendDecimal(face, pose.dressId);
    *face += "_";
    appendDecimal(face, faceId);
    // The size query serves as an existence check. With base file "chr", code 2, dress 3 and face
    // 4 it tries "chr_2_3_4", then falls back to dress 0: "chr_2_0_4".
    if (!vnGetImageFileSize(face->c_str(), nullptr, nullptr)) {
      *face = stem + "0_";
      appendDecimal(face, faceId);
    }
  }
  *emoX = base->second.emoX;
  *emoY = base->second.emoY;
  *emoRev = base->second.emoRev;
  return true;
}

void VNCharacter::computePosition(int x, int depth, int* sx, int* sy) {
  VNEnvironment* env = environment();
  *sx = *sy = 0;
  if (!env) return;
  // A depth with its own entry adds it in screen pixels after projection, so it is not scaled by
  // depth.
  auto it = yOffsets_.find(depth);
  if (it != yOffsets_.end()) {
    env->stageToScreen(x, depth, 0, sx, sy);
    *sy += it->second;
    return;
  }
  // The offset given for the origin plane acts as a stage y at every other depth.
  auto origin = yOffsets_.find(env->originZ());
  env->stageToScreen(x, depth, origin == yOffsets_.end() ? 0 : origin->second, sx, sy);
}

VNMessageWindow* VNCharacter::getMessageWindow() {
  VNMessageWindow* own = VNTalkObject::getMessageWindow();
  // Without an own window this is the environment's, and without an environment it is the own one,
  // possibly null.
  return own || !environment() ? own : environment()->getMessageWindow();
}

// ---- the stage protocol --------------------------------------------------------------------

void VNCharacter::change(IScriptThread* caller, bool update, bool cancelIfSkipping, bool applyLevels) {
  // this-> selects the member function, which the bool parameter of the same name hides.
  if (cancelIfSkipping && this->cancelIfSkipping(caller)) return;
  VNEnvironment* env = environment();
  const bool skipping = caller && caller->isSkipping();
  // A change that skip mode remembered (the character's changed flag) is applied in full when it is
  // caught up, its face too: else a face set while skipping would never be shown.
  const bool changed = (caller && !skipping) || isChanged() || state_ != prevState_ || pose_ != prevPose_ ||
                       z_ != prevDepth_;
  auto stageChanged = [env] {
    if (env) env->markStageChanged();
  };
  bool appeared = false;
  bool moved = false;
  bool newBody = false;

  // Face-only and off-stage both drop the body, the cache and the mark, and both count as appeared
  // for the update type.
  if (state_ != STATE_ON_STAGE) {
    releaseLayer(&bodyLayer_);
    ImageBuffer::release(bodyCache_);
    bodyCache_ = nullptr;
    clearEmotion();
    resetProps(false);
    stageChanged();
    appeared = true;
  } else if (prevState_ != STATE_ON_STAGE || pose_ != prevPose_ || (face_ != prevFace_ && changed) ||
             z_ != prevDepth_) {
    std::string body, face;
    // A failed composition drops the body so that no stale picture stays on stage.
    if (!composeImageNames(z_, &emoPointX_, &emoPointY_, &emoPointRev_, &body, &face)) {
      if (caller) {
        caller->printMessage("指定されたポーズの画像ファイルは登録されていません。%d %d %d", pose_, face_, z_);
      }
      releaseLayer(&bodyLayer_);
      ImageBuffer::release(bodyCache_);
      bodyCache_ = nullptr;
    } else {
      int startX = x_;
      if (!bodyLayer_) {
        if (explicitStart_) startX = prevX_;
        appeared = true;
      }
      if (z_ != prevDepth_ || pose_ != prevPose_) moved = true;
      // The body file is re-read only for a new layer, a new depth or pose, or a switch to no
      // face. Any other face change restores the body from the cache.
      const bool reload = !bodyLayer_ || z_ != prevDepth_ || pose_ != prevPose_ || (face_ != prevFace_ && face.empty());
      if (reload) {
        int width = 0, height = 0;
        // When the size cannot be read, the screen size is used, the engine's if there is no
        // environment.
        if (!vnGetImageFileSize(body.c_str(), &width, &height)) {
          width = env ? env->screenWidth() : engine()->getScreenWidth();
          height = env ? env->screenHeight() : engine()->getScreenHeight();
        }
        // A size change discards the layer and cache, so they are rebuilt below at the new size.
        if (width != bodyWidth_ || height != bodyHeight_) {
          releaseLayer(&bodyLayer_);
          ImageBuffer::release(bodyCache_);
          bodyCache_ = nullptr;
        }
        bodyWidth_ = width;
        bodyHeight_ = height;
      }
      if (!bodyLayer_) {
        // A new layer is created at its target depth, so the depth-change move below does not fire
        // for it.
        prevDepth_ = z_;
        int sx = 0, sy = 0;
        computePosition(startX, z_, &sx, &sy);
        bodyLayer_ = new VNLayer(engine(), sx, sy, bodyWidth_, bodyHeight_, true, z_, 5, level_);
        ImageBuffer::release(bodyCache_);
        bodyCache_ = ImageBuffer::create(bodyWidth_, bodyHeight_, true);
        newBody = true;
      }
      if (reload) {
        if (!bodyLayer_->loadImage(body.c_str()) && caller) {
          caller->printMessage("指定された立ち絵画像をロードできません: %s", body.c_str());
        }
        // The cache is filled before the face is merged, which keeps it faceless for later face
        // changes.
        bodyLayer_->copyImageTo(bodyCache_);
      } else {
        // The body without face from the cache: the old face goes without reading the file.
        bodyLayer_->copyImage(bodyCache_);
      }
      if (!face.empty() && !bodyLayer_->mergeImage(face.c_str()) && caller) {
        caller->printMessage("指定された表情画像をロードできません: %s", face.c_str());
      }
      bodyLayer_->show();
      stageChanged();
    }
  }

  // Pending properties go to the body on every change, not only on rebuilds.
  if (bodyLayer_) applyTo(bodyLayer_);
  showEmotion(newBody);

  // A depth change snaps at once. An x change moves over moveTime_, or at once while skipping (500
  // ms becomes 0).
  if (z_ != prevDepth_) updatePosition(0, false);
  if (x_ != prevX_) updatePosition(skipping ? 0 : moveTime_, explicitStart_);

  prevX_ = x_;
  prevDepth_ = z_;
  prevState_ = state_;
  prevPose_ = pose_;
  // prevFace_ advances only on a counted change, so a face set while skipping stays different and
  // is shown when caught up.
  if (changed) prevFace_ = face_;
  explicitStart_ = false;
  updateFaceImage(state_);
  if (applyLevels && env) env->applyLevels();
  // The first match decides: 1 appeared or left, 2 moved, 3 other change, 0 nothing.
  if (update && env) env->updateType(caller, appeared ? 1 : moved ? 2 : changed ? 3 : 0);
}

bool VNCharacter::emotionOffset(int* ex, int* ey) {
  VNEnvironment* env = environment();
  const EnvEmotionRow* row = env ? env->emotionRow(emotionIndex_) : nullptr;
  *ex = *ey = 0;
  if (!row) return false;
  // The row's x is mirrored when the base is reversed, then the base's emotion point is added and
  // the sum is scaled for the depth. The y points upward.
  env->scaleForDepth((emoPointRev_ ? -row->x : row->x) + emoPointX_, row->y + emoPointY_, z_, ex, ey);
  return true;
}

void VNCharacter::showEmotion(bool newBody) {
  VNEnvironment* env = environment();
  int bx = 0, by = 0;
  if (bodyLayer_) bodyLayer_->getOffset(&bx, &by);
  const EnvEmotionRow* row = env ? env->emotionRow(emotionIndex_) : nullptr;
  // An emotion that may not play now stays pending until it may.
  if (emotionChanged_ && row && bodyLayer_ && effectAllowed(EFFECT_EMOTION)) {
    releaseLayer(&emotionLayer_);
    // The reversed image is used only when the base asks for it and the row has one.
    ImageSource* image = emoPointRev_ && row->imageReverse ? row->imageReverse.get() : row->image.get();
    if (image) {
      int ex = 0, ey = 0, width = 0, height = 0;
      emotionOffset(&ex, &ey);
      image->getSize(&width, &height);
      // ey is subtracted because emotion offsets point upward while screen y grows downward.
      emotionLayer_ = new VNLayer(engine(), bx + ex, by - ey, width, height, true, z_, 8, level_ - 1);
      emotionLayer_->setImage(*image);
      emotionLayer_->applyOpacity(row->opacity);
      emotionLayer_->show();
      const EnvActionRow* action = env->actionRow(env->getActionIndex(row->actionName.c_str(), false));
      if (action) {
        // An emotionTime_ of -1 takes the action's own time.
        const int time = emotionTime_ < 0 ? action->time : emotionTime_;
        emotionLayer_->setModule(action->kind, action->type, time, action->p1, action->p2, action->p3);
        // A timed mark goes when its animation ends; an endless one stays.
        emotionLayer_->startModuleThread(time > 0);
      }
    }
    emotionChanged_ = false;
    env->markStageChanged();
  } else if (newBody && emotionLayer_) {
    int ex = 0, ey = 0;
    emotionOffset(&ex, &ey);
    emotionLayer_->applyOffset(bx + ex, by - ey);
  }
}

void VNCharacter::updatePosition(int time, bool fromOld) {
  if (!bodyLayer_) return;
  int ex = 0, ey = 0;
  if (emotionLayer_) emotionOffset(&ex, &ey);
  int x = 0, y = 0;
  // A timed move from a named position first snaps body and mark to the old place, then animates
  // from there.
  if (time > 0 && fromOld) {
    computePosition(prevX_, prevDepth_, &x, &y);
    bodyLayer_->applyOffset(x, y);
    if (emotionLayer_) emotionLayer_->applyOffset(x + ex, y - ey);
  }
  computePosition(x_, z_, &x, &y);
  vnStageSetOffset(bodyLayer_, x, y, time);
  if (emotionLayer_) vnStageSetOffset(emotionLayer_, x + ex, y - ey, time);
}

void VNCharacter::applyLevel() {
  if (bodyLayer_) bodyLayer_->setLevel(z_, level_);
  // The mark sits one level in front of the body, matching how showEmotion creates it.
  if (emotionLayer_) emotionLayer_->setLevel(z_, level_ - 1);
}

void VNCharacter::swap(IScriptThread* caller) {
  // While skipping nothing is split off for the transition.
  if (caller && caller->isSkipping()) return;
  releaseLayer(&emotionLayer_);
  if (bodyLayer_ && bodyLayer_->isShownOnOtherPlane()) {
    // The old plane holds its own reference for the transition; the copy shares the pixels.
    auto* copy = new VNLayer(*bodyLayer_);
    copy->show();
    bodyLayer_->release();
    bodyLayer_ = copy;
  }
  if (VNMessageWindow* window = ownMessageWindow()) {
    if (window->isShownOnOtherPlane()) {
      window->show();
    } else {
      window->hide();
    }
  }
}

void VNCharacter::updateFaceImage(int state) {
  VNMessageWindow* window = getMessageWindow();
  // Only the face-only state shows a face in the message window. The window receives the composed
  // body name, or null when composition fails.
  if (!window || state != STATE_FACE_ONLY) return;
  std::string body, face;
  if (composeImageNames(FACE_DEPTH, &faceEmoX_, &faceEmoY_, &faceEmoRev_, &body, &face)) {
    window->setFace(body.c_str());
  } else {
    window->setFace(nullptr);
  }
  if (environment()) environment()->markStageChanged();
}

void VNCharacter::showName(IScriptThread* caller, const char* name) {
  // While seeking nothing changes. The face follows the last applied state, prevState_, rather
  // than a pending one.
  if (caller && caller->isSeeking()) return;
  VNMessageWindow* window = getMessageWindow();
  if (!window) return;
  updateFaceImage(prevState_);
  window->setName(name ? name : name_.c_str());
}

// ---- script methods --------------------------------------------------------------------------

void VNCharacter::invoke(IScriptThread* args, int id) {
  if (!args) return;
  const char* text = args->argText(0);
  // Only a string first argument counts as a name. Otherwise the argument is read as an index, 0
  // by default.
  const bool named = text && args->argType(0) == IScriptThread::ARG_STRING;
  switch (id) {
    case METHOD_SET_POSE:
      if (named) {
        if (!setPoseByName(text)) {
          args->printMessage("不明なポーズ指定: %s (%s)", text,
                             poseChoices(name_, poseNames_, poses_.size(), false).c_str());
        }
      } else if (!setPoseById(args->argInt(0, 0))) {
        args->printMessage("不明なポーズID指定: %d (%s)", args->argInt(0, 0),
                           poseChoices(name_, poseNames_, poses_.size(), true).c_str());
      }
      break;
    case METHOD_SET_FACE:
      if (named) {
        if (!setFaceByName(text)) args->printMessage("不明な表情指定: %s", text);
      } else if (!setFaceById(args->argInt(0, 0))) {
        args->printMessage("不明な表情ID指定: %d", args->argInt(0, 0));
      }
      break;
    case METHOD_SET_POSITION:
      // The defaults are time 0, opacity 100 and from-opacity -1. A non-string position is ignored
      // without a message.
      if (named && !setPosition(text, args->argInt(1, 0), args->argText(2), args->argInt(3, 100), args->argInt(4, -1))) {
        args->printMessage("不明な位置指定: %s", text);
      }
      break;
    case METHOD_SET_EMOTION:
      // Calling it without a name clears the mark.
      if (!named) {
        clearEmotion();
      } else if (!setEmotion(text, args->argInt(1, -1))) {
        args->printMessage("不明なエモーション指定: %s", text);
      }
      break;
    case METHOD_GET_POSE: args->setResultInt(pose_); break;
    case METHOD_SET_X: setX(args->argInt(0, 0), args->argInt(1, -1)); break;
    case METHOD_SET_Z: setZ(args->argInt(0, 0)); break;
    case METHOD_ADD_Y_OFFSET: setYOffset(args->argInt(0, 0), args->argInt(1, 0)); break;
    case METHOD_BY_NAME: {
      if (!text) {
        args->printMessage("指定がありません");
        break;
      }
      // A time of -1 lets each setter use its own default.
      const int time = args->argInt(1, -1);
      // The first reading of the name that fits wins.
      if (setPoseByName(text) || setFaceByName(text) ||
          setPosition(text, time, args->argText(2), args->argInt(3, 100), args->argInt(4, -1)) ||
          setAction(text, time) || setEmotion(text, time)) {
        break;
      }
      // The pose-face reading is tried last, and its failure is not reported.
      setPoseFace(text);
      break;
    }
    default: VNTalkObject::invoke(args, id); break;
  }
}
