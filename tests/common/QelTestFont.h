// A TrueType font with fixed metrics, built in memory, so layout and pixel tests are exact.
//
// The face "QelBox" has 1024 units per em and every coordinate is a multiple of 1/8 em, so at
// sizes that are multiples of 8 every edge falls on a pixel boundary and coverage is 0 or full.
// Ascent 7/8 em, descent 1/8 em. Glyphs (in eighths of the size s, y up from the baseline):
//   full box   U+3041-U+3096 (hiragana), advance 8: x 1..7, y 0..6
//   frame      U+30A1-U+30F6 (katakana), advance 8: x 1..7, y 0..6 with a hole x 3..5, y 2..4
//   half bar   U+0021-U+007E and U+FF61-U+FF9F, advance 4: x 1..3, y 0..5
//   space      U+0020 advance 4, U+3000 advance 8, no outline
//   wide bar   U+25A0, advance 32: x 0..32, y -1..7
// Nothing else is mapped (kanji, for example, are absent).
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/font/QelFont.h"

namespace qeltestfont {

struct Box {
  int x0, y0, x1, y1;   // eighths of the em
};
struct Glyph {
  int advance;              // eighths
  std::vector<Box> boxes;   // the first is drawn, a second inside it is a hole
};

inline void be16(std::string& s, int v) {
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
}
inline void be32(std::string& s, uint32_t v) {
  be16(s, static_cast<int>(v >> 16));
  be16(s, static_cast<int>(v & 0xFFFF));
}

inline std::string buildFont() {
  const int u = 128;   // font units per eighth
  const std::vector<Glyph> glyphs = {
      {0, {}},                                  // .notdef
      {8, {{1, 0, 7, 6}}},                      // full box
      {4, {{1, 0, 3, 5}}},                      // half bar
      {8, {{1, 0, 7, 6}, {3, 2, 5, 4}}},        // frame
      {4, {}},                                  // space
      {8, {}},                                  // ideographic space
      {32, {{0, -1, 32, 7}}},                   // wide bar
  };
  std::vector<std::pair<int, int>> map;   // (code point, glyph), ascending
  map.push_back({0x20, 4});
  for (int c = 0x21; c <= 0x7E; ++c) map.push_back({c, 2});
  map.push_back({0x25A0, 6});
  map.push_back({0x3000, 5});
  for (int c = 0x3041; c <= 0x3096; ++c) map.push_back({c, 1});
  for (int c = 0x30A1; c <= 0x30F6; ++c) map.push_back({c, 3});
  for (int c = 0xFF61; c <= 0xFF9F; ++c) map.push_back({c, 2});

  // glyf and loca: one contour per box, the outer clockwise and a hole anticlockwise.
  std::string glyf, loca;
  int maxPoints = 0, maxContours = 0;
  for (const Glyph& g : glyphs) {
    be32(loca, static_cast<uint32_t>(glyf.size()));
    if (g.boxes.empty()) continue;
    const Box& b = g.boxes[0];
    be16(glyf, static_cast<int>(g.boxes.size()));
    be16(glyf, b.x0 * u), be16(glyf, b.y0 * u), be16(glyf, b.x1 * u), be16(glyf, b.y1 * u);
    for (size_t k = 0; k < g.boxes.size(); ++k) be16(glyf, static_cast<int>(4 * k + 3));
    be16(glyf, 0);   // no instructions
    for (size_t k = 0; k < 4 * g.boxes.size(); ++k) glyf.push_back(1);   // on curve, 16-bit deltas
    std::vector<std::pair<int, int>> pts;
    for (size_t k = 0; k < g.boxes.size(); ++k) {
      const Box& q = g.boxes[k];
      if (k == 0) pts.insert(pts.end(), {{q.x0, q.y0}, {q.x0, q.y1}, {q.x1, q.y1}, {q.x1, q.y0}});
      else pts.insert(pts.end(), {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}});
    }
    int px = 0;
    for (auto& p : pts) be16(glyf, (p.first - px) * u), px = p.first;
    int py = 0;
    for (auto& p : pts) be16(glyf, (p.second - py) * u), py = p.second;
    while (glyf.size() % 4) glyf.push_back(0);
    maxPoints = std::max(maxPoints, static_cast<int>(pts.size()));
    maxContours = std::max(maxContours, static_cast<int>(g.boxes.size()));
  }
  be32(loca, static_cast<uint32_t>(glyf.size()));

  std::string head;
  be32(head, 0x00010000), be32(head, 0x00010000), be32(head, 0), be32(head, 0x5F0F3CF5);
  be16(head, 0x000B), be16(head, 8 * u);
  for (int i = 0; i < 4; ++i) be32(head, 0);   // created, modified
  be16(head, 0), be16(head, -1 * u), be16(head, 32 * u), be16(head, 7 * u);
  be16(head, 0), be16(head, 8), be16(head, 2), be16(head, 1), be16(head, 0);

  const int n = static_cast<int>(glyphs.size());
  std::string hhea;
  be32(hhea, 0x00010000), be16(hhea, 7 * u), be16(hhea, -1 * u), be16(hhea, 0), be16(hhea, 32 * u);
  be16(hhea, 0), be16(hhea, 0), be16(hhea, 32 * u), be16(hhea, 1), be16(hhea, 0), be16(hhea, 0);
  for (int i = 0; i < 4; ++i) be16(hhea, 0);
  be16(hhea, 0), be16(hhea, n);

  std::string hmtx;
  for (const Glyph& g : glyphs) be16(hmtx, g.advance * u), be16(hmtx, g.boxes.empty() ? 0 : g.boxes[0].x0 * u);

  std::string maxp;
  be32(maxp, 0x00010000), be16(maxp, n), be16(maxp, maxPoints), be16(maxp, maxContours);
  be16(maxp, 0), be16(maxp, 0), be16(maxp, 2);
  for (int i = 0; i < 8; ++i) be16(maxp, 0);

  // cmap format 4, one segment per code point, then the closing 0xFFFF segment.
  std::string sub;
  int segs = static_cast<int>(map.size()) + 1;
  int range = 1, selector = 0;
  while (range * 2 <= segs) range *= 2, ++selector;
  be16(sub, 4), be16(sub, 16 + 8 * segs), be16(sub, 0), be16(sub, 2 * segs);
  be16(sub, 2 * range), be16(sub, selector), be16(sub, 2 * segs - 2 * range);
  for (auto& m : map) be16(sub, m.first);
  be16(sub, 0xFFFF), be16(sub, 0);
  for (auto& m : map) be16(sub, m.first);
  be16(sub, 0xFFFF);
  for (auto& m : map) be16(sub, (m.second - m.first) & 0xFFFF);
  be16(sub, 1);
  for (int i = 0; i < segs; ++i) be16(sub, 0);
  std::string cmap;
  be16(cmap, 0), be16(cmap, 1), be16(cmap, 3), be16(cmap, 1), be32(cmap, 12);
  cmap += sub;

  std::string family = "QelBox", name;
  be16(name, 0), be16(name, 1), be16(name, 18);
  be16(name, 3), be16(name, 1), be16(name, 0x409), be16(name, 1), be16(name, 2 * static_cast<int>(family.size()));
  be16(name, 0);
  for (char c : family) be16(name, c);

  std::string post;
  be32(post, 0x00030000), be32(post, 0), be16(post, -u), be16(post, u / 2);
  for (int i = 0; i < 5; ++i) be32(post, 0);

  const std::vector<std::pair<std::string, std::string*>> tables = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
      {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  std::string font;
  int count = static_cast<int>(tables.size());
  be32(font, 0x00010000), be16(font, count), be16(font, 128), be16(font, 3), be16(font, count * 16 - 128);
  uint32_t offset = 12 + 16 * count;
  std::string body;
  for (auto& t : tables) {
    font += t.first;
    be32(font, 0), be32(font, offset + static_cast<uint32_t>(body.size()));
    be32(font, static_cast<uint32_t>(t.second->size()));
    body += *t.second;
    while (body.size() % 4) body.push_back(0);
  }
  return font + body;
}

}  // namespace qeltestfont

// Writes the font under the build folder (one file per process: tests run in parallel) and makes
// it known to the font module as the face "QelBox". Returns the file's path.
inline std::string qelTestFontInstall() {
  std::string dir = std::string(VN_BINARY_DIR) + "/test-fonts";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/QelBox-" + std::to_string(getpid()) + ".ttf";
  std::string bytes = qeltestfont::buildFont();
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  qelFontAddFaceFile("QelBox", path.c_str());
  return path;
}

// A fixture base that installs the test font once for its test suite and removes it after:
// derive the suite's fixture from QelTestFontSuite<TheUsualBase>.
template <class Base>
class QelTestFontSuite : public Base {
 protected:
  static void SetUpTestSuite() { fontPath() = qelTestFontInstall(); }
  static void TearDownTestSuite() { std::filesystem::remove(fontPath()); }
  static std::string& fontPath() {
    static std::string path;
    return path;
  }
};
