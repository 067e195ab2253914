// A test parameterised by the widest vectors (in bytes: 64, 32, 16, or 0 for the portable loops)
// the compositor may use; widths this CPU does not have are skipped, and the widest is chosen
// again afterwards, as at module start.
#pragma once
#include <gtest/gtest.h>

#include "platform/blit/QelBpix.h"
#include "platform/compose/compose_internal.h"

class VectorWidthTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    qelBpixModuleStart();
    if (qelComposeUseVectorsUpTo(GetParam()) != GetParam()) GTEST_SKIP() << "no " << GetParam() << "-byte vectors here";
  }
  void TearDown() override { qelComposeUseVectorsUpTo(64); }
};
