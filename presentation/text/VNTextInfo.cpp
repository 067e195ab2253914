/*
 * Appends one character to a run's CP932 bytes and width, and turns every queued ruby entry into a
 * mark at that character's byte position.
 */
#include "presentation/text/VNTextInfo.h"

void VNTextInfo::appendChar(int code, int advance, std::deque<PendingRuby>& pending) {
  const int position = static_cast<int>(text.size());
  if (code > 0xFF) text.push_back(static_cast<char>((code >> 8) & 0xFF));
  text.push_back(static_cast<char>(code & 0xFF));
  width += advance;
  while (!pending.empty()) {
    ruby.push_back(RubyMark{position, pending.front().code, pending.front().offset});
    pending.pop_front();
  }
}
