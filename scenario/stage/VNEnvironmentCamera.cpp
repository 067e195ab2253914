// VNEnvironment: the perspective projection, the camera and the depth order of stage images.
//
// The stage shrinks linearly toward a vanishing point at the distance C behind the origin plane
// (depth Z0): a point at depth z has d = z − Z0 and keeps k = C − d parts of C of its size and of
// its distance from the vanishing point. Every product is formed in 64 bits and divided by C on
// its own, truncating toward zero, in the written order; only then are the terms added, so the
// results match the integer formulas exactly (−101·200/400 is −50, not −51).
//
// The camera shifts the whole stage: stage points by +cx·k/C, backgrounds by −cx·k/C, both by
// −cy·k/C. The depth order keeps, per depth, a level for every image (lower = in front), moved in
// steps of 2 so that an image can always be put between two others.
#include <algorithm>
#include <climits>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "engine/object/VNThread.h"
#include "presentation/layer/VNLayer.h"
#include "scenario/stage/StageLayerOps.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"

namespace {

// The distance to the vanishing point; the tables never leave it 0, but a 0 that got here anyway
// would divide every projection by zero, so the table's default stands in.
long long crossDistance(int c) { return c != 0 ? c : 400; }

// a·b/c, the product first (in 128 bits: script values may reach the int limits), truncated
// toward zero.
long long scaled(long long a, long long b, long long c) {
  const __int128 q = static_cast<__int128>(a) * b / c;
  return static_cast<long long>(std::clamp<__int128>(q, LLONG_MIN, LLONG_MAX));
}

int toInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The stage images of the map, in map order; collected first, so that what they do cannot change
// the map under the walk.
std::vector<VNEnvImage*> stageImages(const std::map<std::string, VNEnvObject*>& objects) {
  std::vector<VNEnvImage*> out;
  for (const auto& entry : objects) {
    if (auto* image = dynamic_cast<VNEnvImage*>(entry.second)) out.push_back(image);
  }
  return out;
}

std::vector<VNEnvImage*> imagesAt(const std::map<std::string, VNEnvObject*>& objects, int z) {
  std::vector<VNEnvImage*> out = stageImages(objects);
  out.erase(std::remove_if(out.begin(), out.end(), [z](VNEnvImage* image) { return image->z() != z; }), out.end());
  return out;
}

}  // namespace

void VNEnvironment::stageToScreen(int x, int z, int y, int* sx, int* sy) {
  const long long C = crossDistance(crossPointZ_);
  const long long d = static_cast<long long>(z) - originZ_, k = C - d;
  const long long ox = stageOriginX_, oy = stageOriginY_, vx = vanishX_, vy = vanishY_;
  const EnvZorderRow* row = zorderRow(getZorderIndex(z, false));
  const long long yoff = row ? row->yOffset : 0;
  if (sx) *sx = toInt(screenWidth_ / 2 + ox + scaled(vx - ox, d, C) + scaled(static_cast<long long>(x) + cameraX_, k, C));
  if (sy) {
    *sy = toInt(screenHeight_ / 2 - oy + scaled(static_cast<long long>(y) - cameraY_, k, C) - scaled(vy - oy, d, C) +
                yoff);
  }
}

void VNEnvironment::projectPoint(int x, int y, int z, int* sx, int* sy) {
  const long long C = crossDistance(crossPointZ_);
  const long long d = static_cast<long long>(z) - originZ_, k = C - d;
  if (sx) *sx = toInt(screenWidth_ / 2 + scaled(static_cast<long long>(x) + cameraX_, k, C) + scaled(vanishX_, d, C));
  if (sy) *sy = toInt(screenHeight_ / 2 + scaled(static_cast<long long>(y) - cameraY_, k, C) - scaled(vanishY_, d, C));
}

void VNEnvironment::scaleForDepth(int w, int h, int z, int* sw, int* sh) {
  const long long C = crossDistance(crossPointZ_);
  const long long k = C - (static_cast<long long>(z) - originZ_);
  if (sw) *sw = toInt(scaled(w, k, C));
  if (sh) *sh = toInt(scaled(h, k, C));
}

// Backgrounds and foregrounds are anchored at their centre and stand at the depth of their level.
void VNEnvironment::placeForCamera(VNLayerBase* layer, int time) {
  if (!layer) return;
  const long long C = crossDistance(crossPointZ_);
  const long long k = C - (static_cast<long long>(layer->level()) - originZ_);
  const int x = toInt(screenWidth_ / 2 - scaled(cameraX_, k, C));
  const int y = toInt(screenHeight_ / 2 - scaled(cameraY_, k, C));
  vnStageSetOffset(layer, x, y, time);
}

void VNEnvironment::setCameraPosition(int x, int y, int time, bool keepCharacters) {
  cameraX_ = x;
  cameraY_ = y;
  placeForCamera(background_, time);
  placeForCamera(foreground_, time);
  for (VNEnvImage* image : stageImages(objects_)) {
    if (!keepCharacters || !dynamic_cast<VNCharacter*>(image)) image->updatePosition(time, false);
  }
}

void VNEnvironment::setCamera(IScriptThread* caller, int x, int y, int time, bool keepCharacters) {
  if (cancelIfSkipping(caller)) {
    setCameraPosition(x, y, 0, keepCharacters);
    return;
  }
  if (engine() && engine()->settings().noEffect) {
    changeAll(caller);
    setCameraPosition(x, y, 0, keepCharacters);
    return;
  }
  setCameraPosition(x, y, time, keepCharacters);
}

// The background's camera move ends the wait; a layer takes a waiter only while its move runs.
void VNEnvironment::waitCamera(IScriptThread* caller) {
  if (cancelIfSkipping(caller) || !background_ || !caller) return;
  if (VNObject* thread = caller->callerThread()) background_->addWaiter(thread, -1, INTERRUPT_NONE);
}

// ---- depth order -----------------------------------------------------------------------------

int VNEnvironment::levelBehindAll(int z) {
  int level = 1;
  for (VNEnvImage* image : imagesAt(objects_, z)) {
    if (image->level() >= level) level = image->level() + 2;
  }
  return level;
}

int VNEnvironment::levelBeforeAll(int z) {
  const std::vector<VNEnvImage*> images = imagesAt(objects_, z);
  for (VNEnvImage* image : images) image->storeLevel(image->level() + 2);
  if (!images.empty()) {
    markStageChanged();
    markLevelsChanged();
  }
  return 1;
}

void VNEnvironment::frontImage(VNEnvImage* image) {
  if (!image || image->z() <= 0) return;
  const int own = image->level();
  for (VNEnvImage* other : imagesAt(objects_, image->z())) {
    if (other->level() < own) other->storeLevel(other->level() + 2);
  }
  image->storeLevel(0);
  markStageChanged();
  markLevelsChanged();
}

void VNEnvironment::backImage(VNEnvImage* image) {
  if (!image || image->z() <= 0) return;
  const int own = image->level();
  int highest = own;
  const std::vector<VNEnvImage*> images = imagesAt(objects_, image->z());
  for (VNEnvImage* other : images) highest = std::max(highest, other->level());
  for (VNEnvImage* other : images) {
    if (other->level() > own) other->storeLevel(other->level() - 2);
  }
  image->storeLevel(highest);
  markStageChanged();
  markLevelsChanged();
}

void VNEnvironment::applyLevels() {
  if (!levelsChanged_) return;
  for (VNEnvImage* image : stageImages(objects_)) image->applyLevel();
  levelsChanged_ = false;
}

void VNEnvironment::applyLevel() { applyLevels(); }
