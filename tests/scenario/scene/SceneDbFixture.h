// Scene databases for the scene tests, built from SQL text by scripts/make-scene-db as a game
// author builds them, in the game folder of a fresh engine fixture.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/engine/VNEngineFixture.h"

class SceneDbFixture : public EngineFixture {
 protected:
  // Writes sql (CP932 bytes, as the author's file holds them) and builds game/<name>.db from it.
  void makeSceneDb(const std::string& sql, const std::string& name = "scene") {
    const std::string source = (dir_ / (name + ".sql")).string();
    std::ofstream(source, std::ios::binary) << sql;
    const std::string command = "'" + std::string(VN_SOURCE_DIR) + "/scripts/make-scene-db' '" + game_ + name +
                                ".db' '" + source + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};
