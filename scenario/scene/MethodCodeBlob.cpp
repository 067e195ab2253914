/*
 * Parses a method-code blob into MethodCodeItem entries, appending them to the caller's vector.
 * Each item is a lead byte: with MC_CALL it is followed by a big-endian atom and MC_ARG_COUNT
 * typed arguments, with MC_SELECT by an atom alone, otherwise by nothing. Calls are grouped: an
 * update atom sets MC_SWAP_FIRST on the group's first item and ends the group, a waitCamera atom
 * ends it, and the next call opens a new group. Messages go to the reporter thread, or to
 * vnWriteMessageV without one.
 */
#include "scenario/scene/MethodCodeBlob.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "engine/object/IScriptThread.h"

namespace {

// The one way blob bytes are read: take() is the only place that compares against the size.
class BlobReader {
 public:
  BlobReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool atEnd() const { return pos_ >= size_; }
  size_t position() const { return pos_; }

  bool byte(uint8_t* out) {
    const uint8_t* at;
    if (!take(1, &at)) return false;
    *out = at[0];
    return true;
  }
  bool int32be(int* out) {
    const uint8_t* at;
    if (!take(4, &at)) return false;
    // Bytes 00 00 01 2C give 300; FF FF FF FF gives -1.
    const uint32_t word = (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
                          (static_cast<uint32_t>(at[2]) << 8) | static_cast<uint32_t>(at[3]);
    *out = static_cast<int32_t>(word);
    return true;
  }
  // The bytes up to a NUL, which is consumed, or up to the end.
  void text(std::string* out) {
    const size_t left = size_ - pos_;
    // At the end memchr is not called; length is then 0 and the text is empty.
    const void* nul = left ? std::memchr(data_ + pos_, 0, left) : nullptr;
    const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + pos_)) : left;
    const uint8_t* at = data_ + pos_;
    take(length, &at);
    out->assign(reinterpret_cast<const char*>(at), length);
    if (nul) take(1, &at);
  }

 private:
  bool take(size_t n, const uint8_t** at) {
    // Compared as n against the bytes left, so a huge n cannot overflow pos_ + n; pos_ never
    // exceeds size_.
    if (n > size_ - pos_) return false;
    *at = data_ + pos_;
    pos_ += n;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void report(IScriptThread* reporter, const char* format, ...) __attribute__((format(printf, 2, 3)));
void report(IScriptThread* reporter, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (reporter) {
    reporter->printMessageV(format, args);
  } else {
    vnWriteMessageV(format, args);
  }
  va_end(args);
}

// A reserved atom that could not be made is -1 and then matches nothing.
bool matches(int atom, int reserved) { return reserved >= 0 && atom == reserved; }

// One argument; false when its value does not fit.
bool readArg(BlobReader& in, MethodCodeArg* arg, IScriptThread* reporter) {
  uint8_t type;
  if (!in.byte(&type)) return false;
  *arg = MethodCodeArg{type, 0, {}};
  switch (type) {
    case 0:
      return true;
    case 1: {
      uint8_t value;
      if (!in.byte(&value)) return false;
      // Any nonzero byte reads as 1.
      arg->value = value != 0;
      return true;
    }
    case 2:
    case 4:
      return in.int32be(&arg->value);
    case 3:
      in.text(&arg->text);
      return true;
    // An unknown type takes no payload bytes; the argument becomes type 2 with value 0 and parsing
    // goes on.
    default:
      report(reporter, "invalid type:%d\n", type);
      arg->type = 2;
      return true;
  }
}

}  // namespace

bool vnParseMethodCode(const void* code, int length, const MethodCodeGroupAtoms& atoms,
                       std::vector<MethodCodeItem>* items, IScriptThread* reporter) {
  // Nothing to read is a success that adds no items.
  if (!code || length <= 0) return true;
  BlobReader in(static_cast<const uint8_t*>(code), static_cast<size_t>(length));
  // An index, not a pointer: push_back may move the items.
  size_t group = items->size();  // first item of the open group
  bool closing = false;          // the group ended; the next call opens a new one
  while (!in.atEnd()) {
    const size_t itemStart = in.position();
    uint8_t lead = 0;
    in.byte(&lead);
    MethodCodeItem item{lead, 0, {}};
    bool whole = true;
    if (lead & MC_CALL) {
      if (closing) {
        group = items->size();
        closing = false;
      }
      whole = in.int32be(&item.atom);
      const int count = lead & MC_ARG_COUNT;
      item.args.reserve(static_cast<size_t>(count));
      for (int i = 0; whole && i < count; ++i) {
        item.args.emplace_back();
        whole = readArg(in, &item.args.back(), reporter);
      }
      if (whole) {
        if (matches(item.atom, atoms.waitCamera) || matches(item.atom, atoms.waitCameraJa)) closing = true;
        // An update that is the first call of a new group finds no earlier item to flag (group
        // equals the size), so the group stays open.
        if ((matches(item.atom, atoms.update) || matches(item.atom, atoms.updateJa)) && group < items->size()) {
          (*items)[group].flags |= MC_SWAP_FIRST;
          closing = true;
        }
      }
    } else if (lead & MC_SELECT) {
      whole = in.int32be(&item.atom);
    }
    // Items before the cut-off one stay in the vector.
    if (!whole) {
      report(reporter, "method code of %d bytes: the item at byte %d runs past the end; it and the rest are dropped",
             length, static_cast<int>(itemStart));
      return false;
    }
    items->push_back(std::move(item));
  }
  return true;
}
