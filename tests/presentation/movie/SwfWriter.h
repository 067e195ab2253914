// Small uncompressed Flash movies written byte by byte for the Flash tests: a stage of one colour,
// rectangles placed in given frames, FSCommands, address loads and stops. Only the few records
// those need.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class SwfWriter {
 public:
  // A stage of width x height pixels at fps frames per second, of colour 0xRRGGBB, for the player
  // of `version` (ExternalInterface needs 8).
  SwfWriter(int width, int height, int fps, uint32_t colour, int version = 6)
      : width_(width), height_(height), fps_(fps), version_(version) {
    std::string rgb = {char(colour >> 16), char(colour >> 8), char(colour)};
    tag(9, rgb);  // SetBackgroundColor
  }

  // A rectangle (pixels) of colour 0xRRGGBB, shown from the current frame on.
  void rectangle(int x, int y, int width, int height, uint32_t colour) {
    const int id = ++shapes_;
    std::string shape;
    put16(shape, id);
    shape += rect(x * 20, (x + width) * 20, y * 20, (y + height) * 20);
    shape += '\x01';  // one fill style: solid
    shape += '\x00';
    shape += {char(colour >> 16), char(colour >> 8), char(colour)};
    shape += '\x00';  // no line styles
    shape += '\x10';  // one bit for fill style numbers, none for line styles
    Bits b;
    // Style change: fill style 1, move to the top left corner.
    b.put(0, 1), b.put(0, 1), b.put(0, 1), b.put(1, 1), b.put(0, 1), b.put(1, 1);
    b.put(15, 5), b.put(x * 20, 15), b.put(y * 20, 15);
    b.put(1, 1);
    // Four straight edges around the rectangle, each vertical or horizontal.
    const int dx = width * 20, dy = height * 20;
    edge(b, false, dx), edge(b, true, dy), edge(b, false, -dx), edge(b, true, -dy);
    b.put(0, 6);  // end of the shape
    shape += b.bytes();
    tag(2, shape);  // DefineShape
    std::string place = {'\x06'};  // a character with a matrix
    put16(place, id);  // depth: one per shape
    put16(place, id);
    place += '\x00';  // the identity matrix
    tag(26, place);  // PlaceObject2
  }

  // FSCommand(command, arguments) when the current frame shows.
  void fsCommand(const std::string& command, const std::string& arguments) { getUrl("FSCommand:" + command, arguments); }
  // getURL(url, target) when the current frame shows; the target "_level1" loads a movie into
  // level 1.
  void getUrl(const std::string& url, const std::string& target) {
    std::string action = {'\x83'};  // GetURL
    put16(action, static_cast<int>(url.size() + target.size() + 2));
    action += url + '\0' + target + '\0';
    actions_ += action;
  }
  void stop() { actions_ += '\x07'; }
  // flash.external.ExternalInterface.call(function, argument) when the current frame shows: the
  // page runs its script function with the argument.
  void externalCall(const std::string& function, const std::string& argument) {
    // The arguments last to first, their number, the object, the method's name.
    push('\0' + argument + '\0');
    push('\0' + function + '\0');
    push(std::string("\x07\x02\0\0\0", 5));  // the 32-bit integer 2
    push(std::string("\0flash\0", 7));
    actions_ += '\x1C';  // GetVariable
    for (const std::string member : {"external", "ExternalInterface"}) {
      push('\0' + member + '\0');
      actions_ += '\x4E';  // GetMember
    }
    push(std::string("\0call\0", 6));
    actions_ += '\x52';  // CallMethod
    actions_ += '\x17';  // Pop: the call's result
  }

  // Ends the current frame.
  void showFrame() {
    if (!actions_.empty()) {
      tag(12, actions_ + '\0');  // DoAction
      actions_.clear();
    }
    tag(1, "");
    ++frames_;
  }

  std::string bytes() const {
    std::string body = rect(0, width_ * 20, 0, height_ * 20);
    body += '\x00';
    body += char(fps_);  // 8.8 fixed point
    put16(body, frames_);
    body += tags_;
    body += std::string(2, '\0');  // End
    std::string out = "FWS";
    out += char(version_);
    const uint32_t length = static_cast<uint32_t>(8 + body.size());
    for (int i = 0; i < 4; ++i) out += char(length >> (8 * i));
    return out + body;
  }

 private:
  class Bits {
   public:
    void put(int64_t value, int count) {
      for (int i = count - 1; i >= 0; --i) {
        if (used_ == 0) bytes_ += '\0';
        if ((value >> i) & 1) bytes_.back() = char(bytes_.back() | (0x80 >> used_));
        used_ = (used_ + 1) % 8;
      }
    }
    const std::string& bytes() const { return bytes_; }

   private:
    std::string bytes_;
    int used_ = 0;
  };

  // Push of one typed value (its type byte first).
  void push(const std::string& value) {
    actions_ += '\x96';
    put16(actions_, static_cast<int>(value.size()));
    actions_ += value;
  }
  static void put16(std::string& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
  }
  // Coordinates in twips, 16 bits each with the sign.
  static std::string rect(int xMin, int xMax, int yMin, int yMax) {
    Bits b;
    b.put(16, 5);
    b.put(xMin, 16), b.put(xMax, 16), b.put(yMin, 16), b.put(yMax, 16);
    return b.bytes();
  }
  static void edge(Bits& b, bool vertical, int delta) {
    b.put(1, 1), b.put(1, 1);  // an edge, straight
    b.put(14, 4);              // 16 bits a delta
    b.put(0, 1);               // vertical or horizontal
    b.put(vertical ? 1 : 0, 1);
    b.put(delta, 16);
  }
  void tag(int code, const std::string& data) {
    put16(tags_, (code << 6) | 0x3F);  // the long form, whatever the length
    for (int i = 0; i < 4; ++i) tags_ += char(data.size() >> (8 * i));
    tags_ += data;
  }

  int width_, height_, fps_, version_;
  int frames_ = 0;
  int shapes_ = 0;
  std::string tags_;
  std::string actions_;
};
