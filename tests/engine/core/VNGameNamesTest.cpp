#include "engine/core/VNGameNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/db/Database.h"
#include "engine/db/Variable.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/TestTempDir.h"

namespace {

// The names come from the game's data, so they may try to leave the documents folder: every
// name that is not one folder name is refused, logged and replaced.
TEST(VNGameNames, SystemVariablesNameTheGameAndUnusableNamesAreReplaced) {
  const struct {
    std::optional<std::string> company, product;  // the system variables; none when missing
    const char* basePath;
    std::string wantCompany;
    std::string wantProduct;
    bool refused;
  } cases[] = {
      {std::nullopt, std::nullopt, "/games/snow/", "QEL", "snow", false},
      {"Studio", "Snow Day", "/games/snow/", "Studio", "Snow Day", false},
      {"\x8F\x74", "\x95\x5C", "/games/snow/", "\x8F\x74", "\x95\x5C", false},  // CP932 text, trail byte 0x5C
      {"", "", "/games/snow/", "QEL", "snow", false},
      {"..", "../../evil", "/games/snow/", "QEL", "snow", true},
      {"a/b", "a\\b", "/games/snow/", "QEL", "snow", true},
      {".", "/etc", "/games/snow/", "QEL", "snow", true},
      {"ok", "line\nbreak", "/games/snow/", "ok", "snow", true},
      {std::nullopt, std::nullopt, "/", "QEL", "vnengine", false},  // a folder without a name
      // A folder entry holds 255 bytes of UTF-8; a CP932 double-byte character there takes three,
      // so 255 bytes of CP932 may not fit.
      {std::string(300, 'c'), std::string(300, 'p'), "/games/snow/", "QEL", "snow", true},
      {std::string(255, 'c'), "\x82\xA0" + std::string(253, 'p'), "/games/snow/", std::string(255, 'c'), "snow",
       true},
  };
  for (const auto& c : cases) {
    Database db(nullptr, nullptr);
    Variable vars(&db);
    if (c.company) vars.setString("companyName", c.company->c_str());
    if (c.product) vars.setString("productName", c.product->c_str());
    LogCapture log;
    const VNGameNames names = vnGameNames(&vars, c.basePath);
    const std::string where = c.basePath + std::string(" ") + c.company.value_or("-") + " " + c.product.value_or("-");
    EXPECT_EQ(names.company, c.wantCompany) << where;
    EXPECT_EQ(names.product, c.wantProduct) << where;
    EXPECT_EQ(log.text().find("cannot name a folder; refused") != std::string::npos, c.refused) << where << log.text();
  }
}

TEST(VNGameNames, ReadFromTheGamesSystemDbOrTheFolderWithoutOne) {
  const std::filesystem::path dir = vnTestTempDir("vn_names_");
  const std::string game = (dir / "Rain").string() + "/";
  std::filesystem::create_directories(game);
  LogCapture log;
  VNGameNames names = vnReadGameNames(game);
  EXPECT_EQ(names.company, "QEL");
  EXPECT_EQ(names.product, "Rain");
  EXPECT_FALSE(std::filesystem::exists(game + "system.db"));  // nothing is made
  EXPECT_EQ(log.text(), "");  // a missing system.db is for the start to report, once
  {
    Database db(game.c_str(), "system.db");
    ASSERT_EQ(db.exec("create table VariableTable (name TEXT, value, PRIMARY KEY (name));"
                      "insert into VariableTable values ('companyName', 'Studio');"
                      "insert into VariableTable values ('productName', 'Rain Day');"),
              0);
  }
  names = vnReadGameNames(game);
  EXPECT_EQ(names.company, "Studio");
  EXPECT_EQ(names.product, "Rain Day");
  std::filesystem::remove_all(dir);
}

}  // namespace
