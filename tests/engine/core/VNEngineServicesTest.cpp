#include "engine/core/VNEngineServices.h"

#include <gtest/gtest.h>

#include "engine/event/InputEvent.h"

namespace {

class RootProbe : public VNObject {
 public:
  RootProbe() : VNObject(nullptr) {}
  bool dispatchEvent(const InputEvent& event) override {
    types.push_back(event.type);
    return true;
  }
  std::vector<int> types;
};

TEST(VNEngineServices, StandInsServeWhenNoFactoryOrAFailingOneIsSet) {
  vnSetDisplayFactory([](VNEngine*, int, int) -> VNEngineDisplay* { return nullptr; });
  VNEngineDisplay* display = vnCreateDisplay(nullptr, 640, 480);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->width(), 640);
  EXPECT_EQ(display->height(), 480);
  EXPECT_FALSE(display->isSkipKeyDown());
  EXPECT_EQ(display->menu(), nullptr);

  auto* stub = static_cast<VNStubDisplay*>(display);
  RootProbe root;
  display->routeEvent(InputEvent{KEY_PRESS, 0, KEY_RETURN, 0, 0, 0, {}});  // no root: dropped
  stub->setRoot(&root);
  display->routeEvent(InputEvent{MOUSE_PRESS, 0, MOUSE_LEFT, 1, 2, 0, {}});
  EXPECT_EQ(root.types, std::vector<int>{MOUSE_PRESS});
  display->setDispMode(nullptr, true);
  EXPECT_TRUE(display->windowsHidden());
  EXPECT_FALSE(display->canDisp());
  display->release();
  vnSetDisplayFactory(nullptr);

  VNEngineSound* sound = vnCreateSoundSystem(nullptr, 44100, 2);
  ASSERT_NE(sound, nullptr);
  sound->update(true, false);
  sound->release();
}

}  // namespace
