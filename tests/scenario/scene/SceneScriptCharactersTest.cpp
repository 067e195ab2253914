// Japanese text in the scripts a scene database carries, on every road it takes into Lua: a line's
// script, a branch's and a choice row's condition, a choice row's script, and the stage's scene
// scripts made by a script line, by a method-code line and by a talk's code. Many common CP932
// characters have the byte of a backslash as their second byte; each must reach the script whole:
// in the global it sets, in the window it writes to and in the comparison of a condition.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "presentation/widget/VNSelectWindow.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/scenario/scene/SceneDbFixture.h"
#include "tests/scenario/scene/ScriptedStageGame.h"

namespace {

// The stage with its message window, the select window a choice fills, and a scene player.
const std::string kStartUp = std::string(kPlainStageStartUp) +
    "selectWin = engine.createObject('SelectWindow', 100, 100, 400, 100, 16, 8, 16, 8, 1)\n";

std::string sqlText(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string sqlBlob(const std::string& bytes) {
  std::string out = "X'";
  char hex[3];
  for (unsigned char c : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", c);
    out += hex;
  }
  return out + "'";
}

// A Lua expression of text's bytes that holds no literal of them.
std::string bytesCall(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += (out.empty() ? "" : ",") + std::to_string(c);
  return "string.char(" + out + ")";
}

// Atoms 1 createScript, 2 the empty name (the stage). A blob that makes the stage's scene script
// "s" of source and applies the stage, which starts it.
std::string createScriptBlob(const std::string& source) {
  return std::string("\x40\x00\x00\x00\x02", 5) + std::string("\x82\x00\x00\x00\x01", 5) + "\x03s" +
         std::string(1, '\0') + "\x03" + source + std::string(1, '\0') + "\x20";
}

enum class Probe { Global, Window };

struct Route {
  const char* name;
  Probe probe;  // the global got, or the text of the message window
  bool choose;  // the line's choice shows, and its first entry is taken
  // The rows of scene s (and of scene s + 1 when it needs one), for text t.
  std::function<std::string(int s, const std::string& t)> rows;
};

std::string line(int s, int no, int type, const std::string& param) {
  return "INSERT INTO line VALUES (" + std::to_string(s) + ", " + std::to_string(no) + ", " + std::to_string(type) +
         ", " + param + ");\n";
}

// Every scene goes on from line 5 to the scene numbered kTheEnd, which ends the story; a branch
// that holds earlier in the scene goes elsewhere first.
constexpr int kTheEnd = 1000;
std::string toTheEnd(int s) {
  return line(s, 5, 5, "9") + "INSERT INTO next VALUES (" + std::to_string(s) + ", 9, " + std::to_string(kTheEnd) +
         ", NULL);\n";
}

const Route kRoutes[] = {
    {"script line", Probe::Global, false,
     [](int s, const std::string& t) { return line(s, 0, 3, sqlText("got = \"" + t + "\";")); }},
    {"script line outside a seek", Probe::Global, false,
     [](int s, const std::string& t) { return line(s, 0, 4, sqlText("got = '" + t + "';")); }},
    {"script line writing in the message window", Probe::Window, false,
     [](int s, const std::string& t) { return line(s, 0, 3, sqlText("msg.puts(0, 0, \"" + t + "\");")); }},
    {"branch condition", Probe::Global, false,
     [](int s, const std::string& t) {
       return line(s, 0, 5, "1") + "INSERT INTO next VALUES (" + std::to_string(s) + ", 1, " + std::to_string(s + 1) +
              ", " + sqlText("return \"" + t + "\" == " + bytesCall(t)) + ");\n" +
              "INSERT INTO scene VALUES (" + std::to_string(s + 1) + ", " + std::to_string(s + 1) +
              ", 'held', NULL, NULL);\n" + line(s + 1, 0, 3, sqlText("got = " + bytesCall(t) + ";")) +
              toTheEnd(s + 1);
     }},
    {"choice row condition", Probe::Global, true,
     [](int s, const std::string& t) {
       return line(s, 0, 6, "1") + "INSERT INTO choice VALUES (" + std::to_string(s) + ", 1, 1, 'yes', NULL, " +
              sqlText("got = " + bytesCall(t) + ";") + ", " + sqlText("return '" + t + "' == " + bytesCall(t)) + ");\n";
     }},
    {"choice row script", Probe::Global, true,
     [](int s, const std::string& t) {
       return line(s, 0, 6, "1") + "INSERT INTO choice VALUES (" + std::to_string(s) + ", 1, 1, 'yes', NULL, " +
              sqlText("got = \"" + t + "\";") + ", NULL);\n";
     }},
    {"stage's scene script made by a script line", Probe::Global, false,
     [](int s, const std::string& t) {
       return line(s, 0, 3, sqlText("stage.createScript('s', 'got = \"" + t + "\";'); stage.change(false);"));
     }},
    {"stage's scene script made by a method-code line", Probe::Global, false,
     [](int s, const std::string& t) { return line(s, 0, 2, sqlBlob(createScriptBlob("got = \"" + t + "\";"))); }},
    {"stage's scene script made by a talk's code", Probe::Global, false,
     [](int s, const std::string& t) {
       const std::string k = "(" + std::to_string(s) + ", 1, ";
       return line(s, 0, 1, "1") + "INSERT INTO talk VALUES " + k + "NULL, NULL, NULL, NULL, NULL);\n" +
              "INSERT INTO talkText VALUES " + k + "0, 'a');\n" + "INSERT INTO talkCode VALUES " + k + "0, " +
              sqlBlob(createScriptBlob("got = '" + t + "';")) + ");\n" + "INSERT INTO talkVoice VALUES " + k +
              "0, 0, 0, NULL, NULL, -1, NULL);\n";
     }},
};

class SceneScriptCharactersTest : public ScriptedStageGame {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    writeStageDb();
  }
  void press(int key) {
    InputEvent event;
    event.type = KEY_PRESS;
    event.param = key;
    engine_->handleInput(event);
    frame();
  }
  std::string probe(Probe p) {
    if (p == Probe::Global) return scriptGlobal(*engine_, "got");
    return text();
  }
};

TEST_F(SceneScriptCharactersTest, DoubleByteCharactersArriveWholeOnEveryRoadIntoTheScripts) {
  // The second byte of each is 0x5C; ソ and 予定表 end with such a character, so in the scripts
  // it stands just before a closing quote. Literals are CP932 in the program, as in a game's files.
  const std::vector<std::string> texts = {"表示", "ソ", "予定表"};
  for (const std::string& t : texts) ASSERT_EQ(t[1], '\\') << t.size();
  // Scene 100 k + 10 i + 1 plays route i for text k.
  auto sceneOf = [](size_t route, size_t text) { return static_cast<int>(100 * text + 10 * route + 1); };
  std::string sql = "INSERT INTO AtomTable VALUES (1, 'createScript'), (2, '');\n"
                    "INSERT INTO scene VALUES (" + std::to_string(kTheEnd) + ", " + std::to_string(kTheEnd) +
                    ", 'end', NULL, NULL);\n" + line(kTheEnd, 0, 3, "'player.stop();'");
  for (size_t k = 0; k < texts.size(); ++k) {
    for (size_t i = 0; i < std::size(kRoutes); ++i) {
      const int s = sceneOf(i, k);
      sql += "INSERT INTO scene VALUES (" + std::to_string(s) + ", " + std::to_string(s) + ", 'r', NULL, NULL);\n" +
             kRoutes[i].rows(s, texts[k]) + toTheEnd(s);
    }
  }
  makeSceneDbIn(dir_, game_, sql);
  startGame(kStartUp.c_str());

  for (size_t k = 0; k < texts.size(); ++k) {
    for (size_t i = 0; i < std::size(kRoutes); ++i) {
      const Route& route = kRoutes[i];
      SCOPED_TRACE(std::string(route.name) + ", text " + std::to_string(k));
      LogCapture log;
      lua("got = nil; player.stop(); msg.clear(true); selectWin.show(false);"
          " player = engine.createObject('ScenePlayer', 'scene', stage); player.start(" +
          std::to_string(sceneOf(i, k)) + ", 0, false)");
      if (route.choose) {
        auto* select = global<VNSelectWindow>("selectWin");
        for (int f = 0; f < 100 && !select->isShown(); ++f) frame();
        ASSERT_TRUE(select->isShown());
        settle();
        press(KEY_DOWN);
        press(KEY_RETURN);
      }
      for (int f = 0; f < 300 && probe(route.probe) != texts[k]; ++f) frame();
      EXPECT_EQ(probe(route.probe), texts[k]) << log.text();
      // The scene plays on to its end (a talk once it is clicked on), and the story ends there.
      auto* player = global<VNScenePlayer>("player");
      for (int f = 0; f < 300 && !player->isEnded(); ++f) f % 10 == 9 ? click() : frame();
      EXPECT_TRUE(player->isEnded() && player->sceneId() == kTheEnd)
          << "at " << player->sceneId() << ":" << player->lineNo();
      EXPECT_EQ(log.text(), "");
    }
  }
}

}  // namespace
