#include "tests/engine/VNTestDisplay.h"

#include <gtest/gtest.h>

namespace {

// Every engine made by these tests gets the test display unless a test installs another.
class TestDisplayEnvironment : public testing::Environment {
 public:
  void SetUp() override { vnSetDisplayFactory(vnTestDisplayFactory); }
};

testing::Environment* const kTestDisplayEnvironment = testing::AddGlobalTestEnvironment(new TestDisplayEnvironment);

}  // namespace
