/*
 * Implements the three byte sources a stream reads its encoded bytes from, and picks one by name.
 * The memory source serves blocks registered by number in a process-wide map guarded by
 * gBlocksLock; each open copies the block's pointer and length into its own reader, which keeps a
 * position. The chain source parses a "*chain:" list into file names and a next-item table, reads
 * each file through the file layer, and at the end of one file opens the item it links to, so a
 * loop start makes reading go round. The file source passes every call to the file layer's stream
 * ops.
 */
#include "platform/sound/QelByteSource.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"

namespace {

// Only the prefix's length is compared and case is ignored, so "*MEM:3" matches too; a null name
// never matches.
bool hasPrefix(const char* name, const char* prefix) {
  return name && strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

// ---- file ------------------------------------------------------------------------------------

void* fileOpen(const char* name) { return qelFileOpen(name, "rb"); }
void fileClose(void* handle) {
  auto* s = static_cast<QelStream*>(handle);
  if (s) s->ops->close(s);
}
size_t fileRead(void* buffer, size_t length, void* handle) {
  return qelFileRead(buffer, 1, length, static_cast<QelStream*>(handle));
}
int64_t fileSeek(void* handle, int64_t offset) {
  auto* s = static_cast<QelStream*>(handle);
  return s->ops->seek(s, offset, SEEK_SET);
}
int fileMatches(const char*) { return 1; }
int64_t fileSize(void* handle) {
  auto* s = static_cast<QelStream*>(handle);
  return s->ops->size(s);
}

// ---- memory ----------------------------------------------------------------------------------

struct Block {
  const uint8_t* data;
  size_t length;
};

std::mutex gBlocksLock;
// A function-local static, built on first use, so the map exists before any registration; every
// access holds gBlocksLock.
std::map<int, Block>& blocks() {
  static std::map<int, Block> map;
  return map;
}
// Ids count up from 1, so unregistering one does not free its number for a later block.
int gNextBlock = 1;

struct MemoryReader {
  Block block;
  size_t position;
};

void* memoryOpen(const char* name) {
  if (!hasPrefix(name, "*mem:")) return nullptr;
  char* end = nullptr;
  const long id = std::strtol(name + 5, &end, 10);
  // Digits must follow the prefix and be followed by the end or a '.'; for example "*mem:12.ogg"
  // gives id 12, while "*mem:.ogg" and "*mem:12x" are refused.
  if (end == name + 5 || (*end != '\0' && *end != '.')) return nullptr;
  std::lock_guard<std::mutex> guard(gBlocksLock);
  auto it = blocks().find(static_cast<int>(id));
  if (it == blocks().end()) return nullptr;
  // The reader holds its own copy of the Block, so unregistering the id later does not touch a
  // reader already open.
  return new MemoryReader{it->second, 0};
}
void memoryClose(void* handle) { delete static_cast<MemoryReader*>(handle); }
size_t memoryRead(void* buffer, size_t length, void* handle) {
  auto* m = static_cast<MemoryReader*>(handle);
  // Cannot underflow: seek clamps the position to the length and read advances it by at most what
  // is left.
  const size_t left = m->block.length - m->position;
  const size_t n = length < left ? length : left;
  if (n == 0) return 0;  // an empty block may have no memory at all
  std::memcpy(buffer, m->block.data + m->position, n);
  m->position += n;
  return n;
}
int64_t memorySeek(void* handle, int64_t offset) {
  auto* m = static_cast<MemoryReader*>(handle);
  // Clamps instead of failing; on a 100-byte block a seek to 150 sets the position to 100, and the
  // next read returns 0.
  m->position = offset < 0 ? 0 : (static_cast<size_t>(offset) > m->block.length ? m->block.length : offset);
  return 0;
}
int memoryMatches(const char* name) { return hasPrefix(name, "*mem:") ? 1 : 0; }
int64_t memorySize(void* handle) { return static_cast<int64_t>(static_cast<MemoryReader*>(handle)->block.length); }

// ---- chain -----------------------------------------------------------------------------------

// "*chain:intro<loop>.ogg": items separated by ',', the item after '<' is the loop start, '>' makes
// the item before it go on with the loop start; the extension (from the first '.') is appended to
// every item.
struct Chain {
  std::vector<std::string> names;
  std::vector<int> next;     // play order: the item after each, -1 for none
  // Index into names of the item being read.
  int current = -1;
  // The open file of the current item; null once the chain has ended.
  QelStream* stream = nullptr;
};

bool nameChar(char c) { return c != '\0' && c != ' ' && c != ',' && c != '.' && c != '<' && c != '>'; }

bool parseChain(const char* text, Chain& chain) {
  const char* dot = std::strchr(text, '.');
  const std::string extension = dot ? dot : "";
  const char* end = dot ? dot : text + std::strlen(text);
  int loopStart = -1;
  int previous = -1;
  bool loopNext = false;
  bool closed = false;  // the previous item already goes back to the loop start
  for (const char* p = text; p < end;) {
    if (*p == ' ' || *p == ',') {
      ++p;
    } else if (*p == '<') {
      loopNext = true;
      ++p;
    } else if (*p == '>') {
      // A '>' with no loop start yet, or with no item before it, is skipped.
      if (loopStart >= 0 && previous >= 0) {
        chain.next[previous] = loopStart;
        closed = true;
      }
      ++p;
    } else {
      const char* start = p;
      while (p < end && nameChar(*p)) ++p;
      if (p == start) {
        ++p;
        continue;
      }
      const int item = static_cast<int>(chain.names.size());
      chain.names.push_back(std::string(start, p) + extension);
      chain.next.push_back(-1);
      // The item after a '>' gets no link from the one before it, which keeps that item's jump
      // back to the loop start.
      if (previous >= 0 && !closed) chain.next[previous] = item;
      closed = false;
      if (loopNext) loopStart = item;
      loopNext = false;
      previous = item;
    }
  }
  // For "intro<loop>.ogg" this leaves item 0 "intro.ogg" linked to 1 and item 1 "loop.ogg" linked
  // to itself; a list with no names, such as ".ogg", fails.
  return !chain.names.empty();
}

void* chainOpen(const char* name) {
  if (!hasPrefix(name, "*chain:")) return nullptr;
  auto* chain = new Chain;
  if (!parseChain(name + 7, *chain)) {
    delete chain;
    return nullptr;
  }
  chain->current = 0;
  // Only the first item opens here; later items open as reading reaches them.
  chain->stream = qelFileOpen(chain->names[0].c_str(), "rb");
  if (!chain->stream) {
    delete chain;
    return nullptr;
  }
  return chain;
}

void chainClose(void* handle) {
  auto* chain = static_cast<Chain*>(handle);
  if (!chain) return;
  if (chain->stream) chain->stream->ops->close(chain->stream);
  delete chain;
}

size_t chainRead(void* buffer, size_t length, void* handle) {
  auto* chain = static_cast<Chain*>(handle);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  // An item that gives nothing right after opening would otherwise loop forever.
  size_t emptyOpens = 0;
  while (got < length && chain->stream) {
    const size_t n = qelFileRead(out + got, 1, length - got, chain->stream);
    got += n;
    if (n > 0) {
      emptyOpens = 0;
      continue;
    }
    chain->stream->ops->close(chain->stream);
    chain->stream = nullptr;
    const int next = chain->next[chain->current];
    // A read of 0 bytes ends the item. emptyOpens counts items in a row that gave nothing; more
    // than the number of names means the loop gives no data, so reading stops.
    if (next < 0 || ++emptyOpens > chain->names.size()) break;
    chain->current = next;
    chain->stream = qelFileOpen(chain->names[next].c_str(), "rb");
    // A null stream ends the while loop, and every later read returns 0.
    if (!chain->stream) qelLogPrintf(0, "sound: chain item %s does not open; the chain ends\n", chain->names[next].c_str());
  }
  return got;
}

// A chain cannot seek: the offset comes back as given and reading goes on where it was.
int64_t chainSeek(void*, int64_t offset) { return offset; }
int chainMatches(const char* name) { return hasPrefix(name, "*chain:") ? 1 : 0; }
int64_t chainSize(void*) { return 0; }

}  // namespace

const QelByteSource qelMemoryByteSource = {memoryOpen, memoryClose, memoryRead, memorySeek, memoryMatches, memorySize};
const QelByteSource qelChainByteSource = {chainOpen, chainClose, chainRead, chainSeek, chainMatches, chainSize};
const QelByteSource qelFileByteSource = {fileOpen, fileClose, fileRead, fileSeek, fileMatches, fileSize};

const QelByteSource* qelByteSourceFor(const char* name) {
  // The file source matches every name, so it stays last, after the two prefixed sources.
  for (const QelByteSource* s : {&qelMemoryByteSource, &qelChainByteSource, &qelFileByteSource}) {
    if (s->matches(name)) return s;
  }
  return &qelFileByteSource;
}

int qelMemorySoundRegister(const void* data, size_t length) {
  // Null data is taken only with length 0, an empty block that memoryRead never copies from.
  if (!data && length) return -1;
  std::lock_guard<std::mutex> guard(gBlocksLock);
  const int id = gNextBlock++;
  blocks()[id] = Block{static_cast<const uint8_t*>(data), length};
  return id;
}

// Erasing an unknown id does nothing; readers already open keep their copy of the block.
void qelMemorySoundUnregister(int id) {
  std::lock_guard<std::mutex> guard(gBlocksLock);
  blocks().erase(id);
}
