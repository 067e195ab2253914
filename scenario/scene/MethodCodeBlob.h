// The method-code blob of the scene database (the param of a method-code line, the code of a
// talkCode row): items that select a stage object, call its script methods with literal
// arguments, and end the target. This file reads the bytes into items; running them is the
// method-code thread's work.
//
// Layout (every integer a signed 32-bit big-endian word):
//   item   lead byte L, then
//            L & 0x80  call: method atom (-1 = method id 99999), then L & 0x7F arguments
//            L & 0x40  select the target: name atom (0x20: hide its shown message window)
//            neither   end of target (0x20: apply its changes, 0x10: with the update flag)
//   arg    type byte T, then: 0 nil | 1 bool, one byte (nonzero = true) | 2 int, one word |
//          3 string, bytes up to and including a NUL, or to the end of the blob |
//          4 object, the name atom of a script global; any other T is reported and read as int 0
//
// A group of items ends at a call of "update" or "waitCamera" (or their Japanese names); a group
// that ends in an update starts with a stage swap, marked on its first item.
//
// The blob is outside data: every read goes through one checked reader, and an item that does
// not fit in the bytes ends the parse with a message; the items before it are kept.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class IScriptThread;

enum MethodCodeLead {
  MC_CALL = 0x80,
  MC_ARG_COUNT = 0x7F,  // of a call
  MC_SELECT = 0x40,
  MC_HIDE_WINDOW = 0x20,  // of a select
  MC_CHANGE = 0x20,       // of an end of target
  MC_CHANGE_UPDATE = 0x10,
  MC_SWAP_FIRST = 0x100,  // added to the flags of a group's first item
};

enum { MC_METHOD_BY_NAME = 99999 };  // the method id a call with atom -1 invokes

struct MethodCodeArg {
  int type;          // T: 0 nil, 1 bool, 2 int, 3 string, 4 object
  int value;         // bool 0/1, int, or the name atom of an object
  std::string text;  // string (CP932)
};

struct MethodCodeItem {
  int flags;  // the lead byte, plus MC_SWAP_FIRST
  int atom;   // method atom of a call, name atom of a select, 0 for an end of target
  std::vector<MethodCodeArg> args;
};

// The atoms of the names that end a group; -1 (no atom) never matches.
struct MethodCodeGroupAtoms {
  int update = -1;        // "update"
  int updateJa = -1;      // "更新"
  int waitCamera = -1;    // "waitCamera"
  int waitCameraJa = -1;  // "カメラ待ち"
};

// Appends the items of length bytes at code. Messages go to reporter's printMessage, or to the
// log without one. True when the whole blob was read; false when an item was cut short.
bool vnParseMethodCode(const void* code, int length, const MethodCodeGroupAtoms& atoms,
                       std::vector<MethodCodeItem>* items, IScriptThread* reporter);
