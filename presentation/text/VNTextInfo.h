// VNTextInfo: one run of text, that is text of one font setting on one line, as a text layer keeps
// it in its line list; RubyMark: one ruby character attached to a base character of a run.
//
// A text context starts runs and appends characters to them; the layer owns them, draws them and
// deletes them. appendChar is the bookkeeping that placing a character always does, whether the
// layer draws the character at once or later.
#pragma once
#include <deque>
#include <string>
#include <vector>

struct RubyMark {
  int position;  // byte position of the base character in the run's text
  int code;      // the ruby character
  int offset;    // percent of the base character's advance
};

// A ruby character waiting for the next placed character.
struct PendingRuby {
  int code;
  int offset;
};

class VNTextInfo {
 public:
  VNTextInfo() = default;
  virtual ~VNTextInfo() = default;

  // Appends the character's bytes (one, or lead and trail), widens the run by the advance and takes
  // every pending ruby character, in order, as a mark on this character.
  void appendChar(int code, int advance, std::deque<PendingRuby>& pending);

  int x = 0;           // left in text coordinates (0 = left margin)
  int y = 0;           // top of the line in text coordinates (0 = first line)
  int width = 0;       // sum of the advances of its characters
  int size = 0;
  int attr = 0;
  int colour = 0;      // 0xRRGGBB
  int edgeColour = 0;  // 0xRRGGBB
  int id = -1;         // selection id; negative = not selectable
  std::string text;    // CP932 bytes
  std::vector<RubyMark> ruby;
};
