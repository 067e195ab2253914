// VNTextContext: the writer that lays marked-up text into a text layer (script type
// "VNTextContext", made only by the layer's "getContext").
//
// It is the sink of the markup parser: it keeps a writing position, starts a new run whenever the
// font settings change or a line breaks, and applies the Japanese line-break rules. A character
// that would leave less than one size of reserve at the right edge breaks the line, except that up
// to two characters that may not begin a line hang past the edge, and a character that may not end
// a line moves down when less than two sizes would remain. When the text runs past the bottom the
// layer scrolls (keep-lines and auto-roll layers) or the overflow is logged once.
//
// As a thread it writes a text over a given time: character i of n is placed at duration * i / n
// ms, sleeping on timed waits on the engine between characters; skipping or a click writes the
// rest at once.
#pragma once
#include <deque>
#include <string>

#include "engine/object/VNThread.h"
#include "presentation/text/CText.h"
#include "presentation/text/IVNTextLayer.h"

class IScriptThread;

class VNTextContext : public VNThread, public CText {
 public:
  VNTextContext(VNEngine* engine, IVNTextLayer* layer);
  ~VNTextContext() override;

  const char* typeName() const override;  // "VNTextContext"
  void invoke(IScriptThread* args, int id) override;
  bool tick(bool skipping, bool interrupted, int elapsed) override;
  void step() override;

  int defaultColor() override;
  int defaultEdgeColor() override;
  int defaultAttr() override;
  int defaultSize() override;
  int defaultPitch() override;
  void putChar(int code) override;
  void addRuby(int code, int offset) override;
  void newLine() override;
  void setIndent(int n) override;
  void setSize(int size, int pitch) override;
  void setColor(int colour, int edgeColour) override;
  void setAttr(int attr) override;

  // The timed write: at once when the caller skips or both duration and speed are 0, else over
  // duration ms (0: count characters at the layer's wait per character scaled by speed percent),
  // and the caller's thread waits on this context. count 0 counts the text.
  void write(IScriptThread* caller, const char* text, int count, int duration, int speed);
  void writeAll(const char* text);
  void startTimedWrite(const char* text, int count, int duration, int speed);
  void scrollLine();
  void makeRoom();
  // Places the layer's waiting cursor of the given width behind the text.
  void placeCursor(int width);
  // The layer's clear: back to the first line (a new line on a keep-lines layer unless forced)
  // and the default font settings.
  void reset(bool force);
  // The layer deleted this run.
  void forgetRun(VNTextInfo* run);

  IVNTextLayer* layer() const { return layer_; }
  int indent() const { return indent_; }
  int pitch() const { return pitch_; }
  int lineHeight() const { return lineHeight_; }
  VNTextInfo* currentRun() const { return run_; }
  int hangCount() const { return hangCount_; }
  int y() const { return y_; }
  int lineCount() const { return lineCount_; }
  bool autoRollOn() const { return autoRoll_; }
  int duration() const { return duration_; }
  int count() const { return count_; }

  static void mergeMethodTables(VNMethodMap& map);

  enum {
    METHOD_WRITE = 20,
    METHOD_NEWLINE = 22,
    METHOD_SCROLL = 24,
    METHOD_SET_INDENT = 34,
    METHOD_SET_AUTO_ROLL = 37,
  };

 private:
  // A new run appended to the layer, with the layer's current id.
  VNTextInfo* appendRun(int x, int y, int size, int colour, int edgeColour, int attr);
  // A run at the line start, after making room at the bottom.
  void startRun();
  // A run behind the current one on the same line, for a change of font settings.
  void splitRun(int size, int colour, int edgeColour, int attr);
  void carryOutPendingClear();
  void writeRest();
  // Waits on the engine for ms (INTERRUPT_NONE).
  void sleep(int ms);
  // One line's advance at the current size and pitch, for a line of the given height.
  int lineAdvance(int height) const;

  static const MethodEntry kMethodTable[];

  IVNTextLayer* layer_;           // one reference on its object
  int indent_ = 0;                // pixels: x of a line's first run
  int pitch_ = 0;                 // pixels: the line pitch that goes with the current size
  int lineHeight_ = 0;            // largest run size on the current line
  VNTextInfo* run_ = nullptr;     // owned by the layer; null when the next character starts a run
  int hangCount_ = 0;             // 0..2: characters let past the right edge on this line
  int y_ = 0;                     // top of the current line, text coordinates
  int lineCount_ = 0;             // lines started since the last reset
  std::deque<PendingRuby> pendingRuby_;
  bool autoRoll_ = false;
  bool overflowReported_ = false;
  std::string text_;              // copy of the text of a timed write
  int count_ = 0;                 // characters of the timed write
  int written_ = 0;               // characters consumed so far
  size_t cursor_ = 0;             // read position in text_
  int duration_ = 0;              // ms
};
