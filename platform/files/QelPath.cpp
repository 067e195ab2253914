// Path helpers over CP932 text. Every scan for a separator and every case fold steps over whole
// characters: a CP932 trail byte can be 0x5C ('\') or a letter, and must be neither a separator
// nor folded.
#include "platform/files/QelPath.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/files/files_internal.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"

namespace {

// The module folder in CP932, always ending in '/' once stored and NUL-terminated; qelPathResolve
// prefixes it as it stands, so it is empty until a folder has been stored.
char gModuleDir[QEL_MODULE_DIR_SIZE];
bool gModuleDirChosen = false;  // set by qelPathSetModuleDir; the executable's folder otherwise

// A lead byte just before the terminator counts as a single byte, so a scan that skips the trail
// byte never steps past the NUL.
bool isLead(const char* p) {
  return qelCp932IsLead(static_cast<unsigned char>(*p)) && p[1] != '\0';
}

unsigned char foldByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Stores a native folder path (UTF-8, no trailing '/') as the CP932 module folder.
int storeModuleDir(const std::string& native) {
  // The trailing '/' lets qelPathResolve join by plain concatenation; the size check keeps room
  // for the NUL, so a 259-byte CP932 path fits the 260-byte buffer and 260 does not.
  std::string dir = native;
  if (dir.empty() || dir.back() != '/') dir += '/';
  if (!qelUtf8FitsCp932(dir)) {
    qelLogPrintf(2, "module folder cannot be written in CP932: %s\n", dir.c_str());
    return -1;
  }
  std::string cp = qelUtf8ToCp932(dir);
  if (cp.size() >= sizeof gModuleDir) {
    qelLogPrintf(2, "module folder path too long: %s\n", dir.c_str());
    return -1;
  }
  std::memcpy(gModuleDir, cp.c_str(), cp.size() + 1);
  return 0;
}

// One part (base or extension) of a wildcard match; [p, pe) against [n, ne).
int matchPart(const char* p, const char* pe, const char* n, const char* ne) {
  // Walks whole characters on both sides, so '?' consumes a double-byte character as one; a '*'
  // accepts the rest of the part whatever follows it in the pattern.
  while (p < pe && n < ne) {
    if (*p == '*') return 1;
    size_t nlen = (qelCp932IsLead(static_cast<unsigned char>(*n)) && n + 1 < ne) ? 2 : 1;
    if (*p == '?') {
      ++p;
      n += nlen;
      continue;
    }
    size_t plen = (qelCp932IsLead(static_cast<unsigned char>(*p)) && p + 1 < pe) ? 2 : 1;
    if (plen != nlen) return 0;
    if (plen == 2) {
      if (p[0] != n[0] || p[1] != n[1]) return 0;
    } else if ((static_cast<unsigned char>(*p) | 0x20) != (static_cast<unsigned char>(*n) | 0x20)) {
      return 0;
    }
    p += plen;
    n += nlen;
  }
  // Either side has run out: a finished pattern needs a finished name, while a name that ran out
  // first still matches if the pattern goes on with '*', as "ab*" against "ab".
  if (p == pe) return n == ne ? 1 : 0;
  return *p == '*' ? 1 : 0;
}

}  // namespace

const char* qelFilesLastSeparator(const char* name) {
  const char* last = nullptr;
  for (const char* p = name; *p; ++p) {
    if (isLead(p)) {
      ++p;
    } else if (*p == '/' || *p == '\\') {
      last = p;
    }
  }
  return last;
}

int qelFilesCompareNoCase(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (;;) {
    // Both bytes of a double-byte character compare exactly; results are differences of unsigned
    // bytes.
    bool lead = qelCp932IsLead(*x) && x[1] != 0;
    if (lead) {
      if (*x != *y) return *x - *y;
      ++x;
      ++y;
      if (*x != *y) return *x - *y;
    } else {
      int d = foldByte(*x) - foldByte(*y);
      // Stops at the terminator only once both strings agree there; an earlier end shows up as a
      // nonzero difference.
      if (d != 0 || *x == 0) return d;
    }
    ++x;
    ++y;
  }
}

uint32_t qelFilesHashNoCase(const char* text) {
  uint32_t sum = 0;
  // Clearing bit 0x20 makes 'a' (0x61) and 'A' (0x41) add the same amount.
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) sum += *p & 0xDF;
  return sum;
}

int qelPathSetModuleDir(const char* dir) {
  if (!dir || !*dir) {
    gModuleDirChosen = false;
    return 0;
  }
  char real[PATH_MAX];
  struct stat st;
  // realpath makes the stored folder absolute, so later relative names never depend on the current
  // folder.
  if (!realpath(dir, real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
    qelLogPrintf(2, "game folder not found: %s\n", dir);
    return -1;
  }
  if (storeModuleDir(real) != 0) return -1;
  gModuleDirChosen = true;
  return 0;
}

std::string qelPathExecutableDir() {
  char exe[PATH_MAX];
  // readlink does not terminate its result, so the length it returns bounds the string; one byte
  // is held back from the buffer.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string path(exe, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

int qelPathInitModuleDir(void* instance) {
  // A chosen folder wins; otherwise the buffer is cleared first, so a failure leaves the module
  // folder empty.
  if (gModuleDirChosen) return 0;
  gModuleDir[0] = '\0';
  std::string dir = qelPathExecutableDir();
  if (dir.empty()) {
    qelLogPrintf(2, "cannot read the executable's path\n");
    return -1;
  }
  return storeModuleDir(dir);
}

char* qelPathGetModuleDir(char* buffer, size_t size) {
  if (!buffer || size == 0) return nullptr;
  size_t n = qelCp932CutLength(gModuleDir, size - 1);
  std::memcpy(buffer, gModuleDir, n);
  buffer[n] = '\0';
  return buffer;
}

const char* qelPathResolve(const char* name, int mode, char* buffer, size_t size) {
  if (!name) return nullptr;
  if (name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) return name;
  size_t dirLen = std::strlen(gModuleDir);
  size_t nameLen = std::strlen(name);
  // The +1 is the terminator: a 10-byte folder and a 5-byte name need 16 bytes.
  if (!buffer || dirLen + nameLen + 1 > size) return nullptr;
  std::memcpy(buffer, gModuleDir, dirLen);
  std::memcpy(buffer + dirLen, name, nameLen + 1);
  return buffer;
}

bool qelPathIsContained(const char* name) {
  if (!name || name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) return false;
  const char* segment = name;
  for (const char* p = name;; ++p) {
    if (*p != '\0' && isLead(p)) {
      ++p;
      continue;
    }
    if (*p == '\0' || *p == '/' || *p == '\\') {
      // Only a segment that is exactly ".." is refused; "..." or "..a" is an ordinary name.
      if (p - segment == 2 && segment[0] == '.' && segment[1] == '.') return false;
      if (*p == '\0') return true;
      segment = p + 1;
    }
  }
}

bool qelPathIsSingleName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || !qelPathIsContained(name)) return false;
  for (const char* p = name; *p; ++p) {
    if (isLead(p)) {
      ++p;
      continue;
    }
    if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
  }
  return true;
}

int qelPathMatchWildcard(const char* pattern, const char* name) {
  if (!pattern || !name) return 0;
  // These two patterns match every name, including names with no dot.
  if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return 1;
  const char* pEnd = pattern + std::strlen(pattern);
  const char* nEnd = name + std::strlen(name);
  // '.' is never a CP932 trail byte, so a plain search finds the real last dot.
  const char* pDot = std::strrchr(pattern, '.');
  const char* nDot = std::strrchr(name, '.');
  // The base and the extension are matched separately; a side without a dot has an empty
  // extension, so "a.*" matches "a" because the pattern's extension is just '*'.
  if (!matchPart(pattern, pDot ? pDot : pEnd, name, nDot ? nDot : nEnd)) return 0;
  if (!pDot && !nDot) return 1;
  return matchPart(pDot ? pDot + 1 : pEnd, pEnd, nDot ? nDot + 1 : nEnd, nEnd);
}

const char* qelPathFindLastDot(const char* text) { return text ? std::strrchr(text, '.') : nullptr; }
