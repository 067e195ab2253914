// The stage tests' game: an engine on the headless screen whose system.db holds the stage tables
// of the authors' reference (examples/env-tables.sql), so the tests read exactly what a game
// author is shown, followed by each test's own rows (more rows, or rows that are broken on
// purpose). The pictures the reference names are rows of the Image table: solid colours of known
// sizes, found by name without image files.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "scenario/VNScenarioTypes.h"
#include "tests/presentation/DisplayFixture.h"

class EnvironmentFixture : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    vnRegisterScenarioTypes();
  }

  static std::string referenceTables() {
    std::ifstream in(std::string(VN_SOURCE_DIR) + "/examples/env-tables.sql", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // system.db: the Image rows, then the reference tables (unless left out, for tests of missing
  // tables), then extra.
  void writeStageDb(const std::string& extra = "", bool withReference = true) {
    writeSystemDb(std::string(kImages) + (withReference ? referenceTables() : std::string()) + extra);
  }

  static constexpr const char* kImages =
      "create table Image (name TEXT, width INTEGER, height INTEGER, color INTEGER, alpha INTEGER,"
      " PRIMARY KEY (name));"
      "insert into Image values ('emo_sweat', 24, 32, 3381759, 255);"
      "insert into Image values ('emo_sweat_r', 24, 32, 3355647, 255);"
      "insert into Image values ('white', null, null, 16777215, 255);"
      "insert into Image values ('cloud01', 300, 120, 15724527, 200);"
      "insert into Image values ('moon', 64, 64, 16772744, 255);";
};
