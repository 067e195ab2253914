// CText: the parser of the inline markup in running text (talk phrases, backlog lines, script
// text), and the abstract sink it reports to.
//
// Text is CP932. parseNext walks it one character at a time; every escape (\\, \a, \c, \i, \n,
// \r, \s, \w) becomes a call on the sink's operations, and markup never counts as a character.
// Character codes are ints: a single byte, or lead * 256 + trail for a double-byte character.
// The text comes from game data, so a truncated escape or a lead byte before the terminator ends
// the parse there: nothing is ever read past the terminator.
#pragma once

class CText {
 public:
  CText() = default;
  CText(int size, int colour, int edgeColour, int attr)
      : size_(size), colour_(colour), edgeColour_(edgeColour), attr_(attr) {}
  CText(const CText&) = delete;
  CText& operator=(const CText&) = delete;

  // The sink. The defaults answer 0 and the others do nothing here, so a bare CText only counts.
  virtual int defaultColor();
  virtual int defaultEdgeColor();
  virtual int defaultAttr();
  virtual int defaultSize();
  virtual int defaultPitch();
  virtual void putChar(int code);
  virtual void addRuby(int code, int offset);  // offset: percent of the base character's advance
  virtual void newLine();
  virtual void setIndent(int n);
  virtual void setSize(int size, int pitch);
  virtual void setColor(int colour, int edgeColour);
  virtual void setAttr(int attr);
  virtual ~CText();

  // Consumes markup up to and including the next character (or a \w) and tells the sink. False at
  // the end of the text, with the cursor on the terminator. With countOnly nothing is placed or
  // set (only the defaults may be asked).
  bool parseNext(const char** cursor, bool countOnly);
  // The characters of a text as a timed write spends them: the parseNext calls that return true.
  int countChars(const char* text);

  int size() const { return size_; }
  int colour() const { return colour_; }
  int edgeColour() const { return edgeColour_; }
  int attr() const { return attr_; }

 protected:
  int size_ = 0;        // pixels
  int colour_ = 0;      // 0xRRGGBB
  int edgeColour_ = 0;  // 0xRRGGBB, of the shadow or outline
  int attr_ = 0;        // carried into runs; nothing draws by it
};

// The program-wide bare parser that talks count phrase lengths with.
CText& vnCountingText();

// The line-break tables: characters that may not begin a line (they hang past the edge instead)
// and characters that may not end one (they move to the next line instead).
bool vnIsNoLineStartChar(int code);
bool vnIsNoLineEndChar(int code);
