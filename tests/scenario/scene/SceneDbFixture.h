// Scene databases for the scene tests, built from SQL text by scripts/make-scene-db as a game
// author builds them, in the game folder of a fresh engine fixture.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/engine/VNEngineFixture.h"

// Writes sql (CP932 bytes, as the author's file holds them) into work and builds game/<name>.db
// from it.
inline void makeSceneDbIn(const std::filesystem::path& work, const std::string& game, const std::string& sql,
                          const std::string& name = "scene") {
  const std::string source = (work / (name + ".sql")).string();
  std::ofstream(source, std::ios::binary) << sql;
  const std::string command =
      "timeout 60 '" + std::string(VN_SOURCE_DIR) + "/scripts/make-scene-db' '" + game + name + ".db' '" + source + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class SceneDbFixture : public EngineFixture {
 protected:
  void makeSceneDb(const std::string& sql, const std::string& name = "scene") { makeSceneDbIn(dir_, game_, sql, name); }
};
