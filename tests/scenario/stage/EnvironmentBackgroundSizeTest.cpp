// The stage's background layer across pictures of different sizes: a layer at least as large as
// the next picture is reused and takes the picture's size, still centred; a larger picture gets
// a layer of its own.
#include <gtest/gtest.h>

#include <string>

#include "presentation/layer/VNLayer.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

class EnvironmentBackgroundSizeTest : public EnvironmentFixture {
 protected:
  void TearDown() override {
    if (held_) held_->release();
    held_ = nullptr;
    EnvironmentFixture::TearDown();
  }
  // Applies the stage and time, and keeps the background layer alive, so that a layer made
  // afterwards can never take its address.
  VNLayer* change(const char* stage, const char* time) {
    EXPECT_TRUE(env_->setStageByName(stage));
    EXPECT_TRUE(env_->setTime(time));
    env_->change(&caller_, false, true, true);
    VNLayer* layer = env_->backgroundLayer();
    if (layer) layer->addRef();
    if (held_) {
      if (held_ != layer) held_->hide();  // a layer the stage let go is off the screen
      held_->release();
    }
    held_ = layer;
    tick(*engine_, 34);
    return layer;
  }
  void expectCentred(VNLayer* layer, int w, int h, uint32_t colour) {
    int lw = 0, lh = 0, x = 0, y = 0;
    layer->getSize(&lw, &lh);
    layer->getPosition(&x, &y);
    EXPECT_EQ(lw, w);
    EXPECT_EQ(lh, h);
    EXPECT_EQ(x, 400 - w / 2);
    EXPECT_EQ(y, 300 - h / 2);
    EXPECT_EQ(shown(400 - w / 2, 300 - h / 2), colour);
    EXPECT_EQ(shown(400 + w / 2 - 1, 300 + h / 2 - 1), colour);
    if (w < 800) {
      EXPECT_EQ(shown(400 - w / 2 - 1, 300), 0u);  // the black base around it
    }
  }

  VNEnvironment* env_ = nullptr;
  VNLayer* held_ = nullptr;
  StageCaller caller_;
};

TEST_F(EnvironmentBackgroundSizeTest, ASmallerPictureReusesTheLayerAndALargerOneGetsItsOwn) {
  writePicture("bg_school_d", 800, 600, 0xC03020);
  writePicture("bg_school_e", 400, 300, 0x2040C0);
  writePicture("bg_school_n", 640, 480, 0x30A040);
  env_ = makeEnvironment<VNEnvironment>();
  VNLayer* day = change("school", "day");
  ASSERT_NE(day, nullptr);
  expectCentred(day, 800, 600, 0xC03020);
  VNLayer* evening = change("school", "evening");
  EXPECT_EQ(evening, day);
  expectCentred(evening, 400, 300, 0x2040C0);
  VNLayer* night = change("school", "night");  // larger than the layer has become
  EXPECT_NE(night, evening);
  expectCentred(night, 640, 480, 0x30A040);
}

}  // namespace
