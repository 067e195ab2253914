#include <climits>

#include "engine/object/VNThread.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "presentation/layer/VNLayer.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

// An environment whose perspective a test sets directly.
class CameraEnvironment : public TestEnvironment {
 public:
  using TestEnvironment::TestEnvironment;
  ~CameraEnvironment() override {
    // The test owns the layers it lent.
    background_ = nullptr;
    foreground_ = nullptr;
  }
  // The defaults of an 800 x 600 game: Z0 200, C 400, origin (0, -300), vanishing point (0, 0).
  void space(int originZ, int crossZ, int ox, int oy, int vx, int vy) {
    originZ_ = originZ;
    crossPointZ_ = crossZ;
    stageOriginX_ = ox;
    stageOriginY_ = oy;
    vanishX_ = vx;
    vanishY_ = vy;
  }
  void camera(int x, int y) {
    cameraX_ = x;
    cameraY_ = y;
  }
  void depthRow(int z, int yOffset) {
    zorderIndex_[z] = static_cast<int>(zorders_.size());
    zorders_.push_back({z, yOffset});
  }
  // The layer stands as the shown picture of a stage already applied, so that changing the
  // stage keeps it instead of dropping it.
  void lendBackground(VNLayer* layer) {
    background_ = layer;
    stages_.push_back({"lent", "", 9999, 9999, 9999, 9999});
    stageIndex_ = appliedStage_ = static_cast<int>(stages_.size()) - 1;
    appliedTime_ = timeIndex_;
  }
  void clearFlags() {
    stageChanged_ = false;
    levelsChanged_ = false;
  }
};

class IdleThread : public VNThread {
 public:
  explicit IdleThread(VNEngine* engine) : VNThread(engine) {}
  void step() override {}
};

class CameraTest : public StageFixture {
 protected:
  CameraEnvironment* openCamera() {
    open();
    auto* env = new CameraEnvironment(engine_.get());
    env_ = env;
    env->space(200, 400, 0, -300, 0, 0);
    return env;
  }
  void TearDown() override {
    for (VNObject* o : owned_) o->release();
    owned_.clear();
    StageFixture::TearDown();
  }
  template <typename T>
  T* keep(T* o) {
    owned_.push_back(o);
    return o;
  }
  std::vector<VNObject*> owned_;
};

struct Point {
  int x, y;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << ", " << p.y << ")"; }

TEST_F(CameraTest, StagePointsProjectThroughTheVanishingPointWithEachProductTruncated) {
  CameraEnvironment* env = openCamera();
  struct Space {
    int ox, oy, vx, vy, cx, cy;
  };
  struct Case {
    const char* name;
    Space space;
    int x, y, z;
    Point stage, projected;
  };
  const Space defaults{0, -300, 0, 0, 0, 0};
  const Space moved{10, -300, 50, 30, -20, 7};
  const Case cases[] = {
      // The origin plane: the bottom centre, and the screen centre without the origin.
      {"origin plane", defaults, 0, 0, 200, {400, 600}, {400, 300}},
      // At the vanishing distance every point meets the vanishing point.
      {"vanishing depth", defaults, 100, 50, 600, {400, 300}, {400, 300}},
      {"half way", defaults, 100, 0, 400, {450, 450}, {450, 300}},
      // −101·200/400 is −50 (toward zero), not −51.
      {"negative term", defaults, -101, -101, 400, {350, 400}, {350, 250}},
      // sx = 400 + 10 + 40·100/400 + 20·300/400 = 435; sy = 300 + 300 + 13·300/400 − 330·100/400 + 12.
      {"moved stage and camera", moved, 40, 20, 300, {435, 539}, {427, 302}},
      // In front of the origin plane (d < 0) things grow: k = 500.
      {"near", moved, 40, 20, 100, {425, 698}, {413, 323}},
  };
  env->depthRow(300, 12);  // only exactly z 300 has an offset
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env->space(200, 400, c.space.ox, c.space.oy, c.space.vx, c.space.vy);
    env->camera(c.space.cx, c.space.cy);
    Point s{}, p{};
    env->stageToScreen(c.x, c.z, c.y, &s.x, &s.y);
    env->projectPoint(c.x, c.y, c.z, &p.x, &p.y);
    EXPECT_EQ(s, c.stage);
    EXPECT_EQ(p, c.projected);
  }
}

TEST_F(CameraTest, SizesScaleWithDepthAndDegenerateValuesNeverDivideByZero) {
  CameraEnvironment* env = openCamera();
  struct Case {
    int w, h, z;
    Point size;
  };
  const Case cases[] = {
      {200, 100, 400, {100, 50}},   // half way: 50 %
      {200, 100, 200, {200, 100}},  // the origin plane
      {200, 100, 600, {0, 0}},      // the vanishing depth
      {333, 101, 300, {249, 75}},   // 333·300/400 = 249.75, 101·300/400 = 75.75
      {-7, 7, 300, {-5, 5}},        // toward zero either way
  };
  for (const Case& c : cases) {
    Point s{};
    env->scaleForDepth(c.w, c.h, c.z, &s.x, &s.y);
    EXPECT_EQ(s, c.size) << c.w << "x" << c.h << " at " << c.z;
  }
  // A vanishing distance of 0 stands for the default 400 rather than dividing by zero.
  env->space(200, 0, 0, -300, 0, 0);
  Point s{}, p{}, size{};
  env->stageToScreen(100, 400, 0, &s.x, &s.y);
  env->projectPoint(0, 0, 200, &p.x, &p.y);
  env->scaleForDepth(200, 100, 400, &size.x, &size.y);
  EXPECT_EQ(s, (Point{450, 450}));
  EXPECT_EQ(p, (Point{400, 300}));
  EXPECT_EQ(size, (Point{100, 50}));
  // Values at the ends of the int range saturate instead of overflowing.
  env->space(200, 400, 0, -300, 0, 0);
  env->camera(INT_MAX, INT_MIN);
  env->stageToScreen(INT_MAX, INT_MIN, INT_MIN, &s.x, &s.y);
  env->projectPoint(INT_MIN, INT_MAX, INT_MAX, &p.x, &p.y);
  env->scaleForDepth(INT_MAX, INT_MIN, INT_MIN, &size.x, &size.y);
  EXPECT_EQ(s.x, INT_MAX);
  EXPECT_EQ(size, (Point{INT_MAX, INT_MIN}));
}

// A background at depth 452 (k = 148) with the camera at x 100 is placed 37 pixels left of the
// centre, while a stage point at that depth moves 37 pixels right.
TEST_F(CameraTest, TheCameraMovesBackgroundsAgainstStagePoints) {
  CameraEnvironment* env = openCamera();
  auto* background = keep(new VNLayer(engine_.get(), 400, 300, 1000, 600, false, 452, 8, 0));
  env->lendBackground(background);
  Point before{}, after{};
  env->stageToScreen(0, 452, 0, &before.x, &before.y);
  env->setCameraPosition(100, 0, 0, false);
  env->stageToScreen(0, 452, 0, &after.x, &after.y);
  EXPECT_EQ(after.x - before.x, 37);
  int x = 0, y = 0;
  background->getOffset(&x, &y);
  EXPECT_EQ(x, 363);
  EXPECT_EQ(y, 300);
  // The camera y enters with a minus sign for both.
  env->setCameraPosition(0, 40, 0, false);
  background->getOffset(&x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300 - 40 * 148 / 400);
  env->stageToScreen(0, 452, 0, &after.x, &after.y);
  EXPECT_EQ(after.y - before.y, -(40 * 148 / 400));
}

// Three images A, B, C at one depth with levels 1, 3, 5.
TEST_F(CameraTest, FrontAndBackReorderTheImagesOfOneDepthInStepsOfTwo) {
  CameraEnvironment* env = openCamera();
  VNEnvLayer* a = envLayer(0, 0, 300);
  VNEnvLayer* b = envLayer(0, 0, 300);
  VNEnvLayer* c = envLayer(0, 0, 300);
  VNEnvLayer* other = envLayer(0, 0, 250);
  VNEnvLayer* flat = envLayer(0, 0, 0);
  env->adopt("a", a);
  env->adopt("b", b);
  env->adopt("c", c);
  env->adopt("other", other);
  env->adopt("flat", flat);
  a->storeLevel(1);
  b->storeLevel(3);
  c->storeLevel(5);
  other->storeLevel(1);
  flat->storeLevel(1);
  auto levels = [&] { return std::vector<int>{a->level(), b->level(), c->level(), other->level()}; };
  env->clearFlags();
  env->frontImage(c);
  EXPECT_EQ(levels(), (std::vector<int>{3, 5, 0, 1}));
  EXPECT_TRUE(env->levelsChanged());
  EXPECT_TRUE(env->stageChanged());
  env->backImage(a);
  EXPECT_EQ(levels(), (std::vector<int>{5, 3, 0, 1}));
  // Behind all: the loop in map order (a 5, b 3, c 0) gives 7.
  EXPECT_EQ(env->levelBehindAll(300), 7);
  EXPECT_EQ(env->levelBehindAll(999), 1);
  // Before all: everyone at the depth steps back by two.
  EXPECT_EQ(env->levelBeforeAll(300), 1);
  EXPECT_EQ(levels(), (std::vector<int>{7, 5, 2, 1}));
  // Images at depth 0 or less are left as they are.
  env->clearFlags();
  env->frontImage(flat);
  env->backImage(flat);
  EXPECT_EQ(flat->level(), 1);
  EXPECT_FALSE(env->levelsChanged());
  env->applyLevels();
  EXPECT_FALSE(env->levelsChanged());
}

// The loop is taken literally: levels 2 then 3 in map order give 4, which is still behind both.
TEST_F(CameraTest, BehindAllFollowsTheMapOrder) {
  CameraEnvironment* env = openCamera();
  VNEnvLayer* first = envLayer(0, 0, 300);
  VNEnvLayer* second = envLayer(0, 0, 300);
  env->adopt("a", first);
  env->adopt("b", second);
  first->storeLevel(2);
  second->storeLevel(3);
  EXPECT_EQ(env->levelBehindAll(300), 4);
  first->storeLevel(3);
  second->storeLevel(2);
  EXPECT_EQ(env->levelBehindAll(300), 5);
}

// A pan over a background wider than the screen: the columns the window shows at chosen frames.
TEST_F(CameraTest, AHeadlessScenePansTheCameraOverTime) {
  CameraEnvironment* env = openCamera();
  auto* background = keep(new VNLayer(engine_.get(), 400, 300, 1000, 600, false, 452, 8, 0));
  ImageBuffer* picture = ImageBuffer::create(1000, 600, false);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 1000; ++x) picture->colour->ops->putPixel(picture->colour, x, y, static_cast<uint32_t>(x));
  }
  background->setImage(picture);
  ImageBuffer::release(picture);
  background->show();
  env->lendBackground(background);
  tick(*engine_, 34);
  // Centred at 400: screen column x shows picture column x + 100.
  EXPECT_EQ(shown(0, 10), 100u);
  EXPECT_EQ(shown(799, 599), 899u);

  auto* thread = keep(new IdleThread(engine_.get()));
  StageCaller caller({}, thread);
  env->setCamera(&caller, 100, 0, 340, false);  // to 363 over 340 ms
  env->waitCamera(&caller);
  EXPECT_TRUE(thread->isWaiting());
  int last = 100;
  for (int frame = 0; frame < 5; ++frame) {
    tick(*engine_, 34);
    const int column = static_cast<int>(shown(0, 10));
    EXPECT_GE(column, last);
    EXPECT_LE(column, 137);
    last = column;
  }
  EXPECT_GT(last, 100);
  EXPECT_LT(last, 137);
  for (int frame = 0; frame < 10; ++frame) tick(*engine_, 34);
  EXPECT_EQ(shown(0, 10), 137u);
  EXPECT_EQ(shown(799, 300), 936u);
  EXPECT_FALSE(thread->isWaiting());

  // A skipping caller and the noEffect setting place the camera at once, and nobody waits.
  caller.skipping = true;
  env->setCamera(&caller, -100, 0, 340, false);
  env->waitCamera(&caller);
  EXPECT_FALSE(thread->isWaiting());
  tick(*engine_, 34);
  EXPECT_EQ(shown(0, 10), 137u - 74u);
  caller.skipping = false;
  engine_->settings().noEffect = true;
  env->setCamera(&caller, 0, 0, 340, false);
  env->waitCamera(&caller);
  EXPECT_FALSE(thread->isWaiting());
  tick(*engine_, 34);
  EXPECT_EQ(shown(0, 10), 100u);
}

}  // namespace
