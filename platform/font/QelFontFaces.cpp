// Faces: the face list of the font module, the names game data uses for the system's Japanese
// faces, fontconfig matching, the FreeType faces shared by fonts and the CP932-to-Unicode table.
//
// The face list gives each listed name an id (counting from 0 in the order names are added) that
// keys the glyph cache. It holds every installed family, then the system face names whose
// stand-in is installed (so Mincho and Gothic never share an id), then the faces added by file.
// A lookup moves the name to the front, so the names in use are found first. It is built on the
// first lookup after the module starts, as the start would have built it, once fontconfig (started
// on a thread of its own by the module start) is ready.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/font/font_internal.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"

namespace {

// The face names game data asks for and the installed families that draw them.
struct Alias {
  const char* name;     // CP932
  const char* family;   // fontconfig family
};
const Alias kAliases[] = {
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ 明朝", "IPAMincho"},
};

struct FaceNode {
  FaceNode* next;
  char* name;
  int id;
};

struct Location {
  std::string path;
  int index;
};

struct State {
  FaceNode* faces = nullptr;   // newest or most recently looked up first
  int nextId = 0;
  bool started = false;
  bool listed = false;                                 // the face list is built (on the first lookup)
  std::vector<std::string> startFiles;                 // faces added by file before the module started
  std::vector<std::string> laterFiles;                 // ... and after it, until the list is built
  FT_Library library = nullptr;
  int liveFaces = 0;                                   // opened FreeType faces not yet done
  std::map<std::string, QelFontFace*> open;            // by "path|index"; holds one reference each
  std::map<std::string, Location> resolved;            // face name -> file
  std::map<std::string, std::string> files;            // faces added by file
  uint16_t* unicode = nullptr;                         // 65536 entries: 0 = no character, 0xFFFF = not converted yet
};
State gState;

// Fontconfig reads and parses its whole configuration when it starts, the largest part of the
// first text's cost; the font module starts it on this thread, so it runs while the program makes
// its window and loads its first pictures. Started once a process: fontconfig stays started.
struct FontconfigStart {
  std::thread thread;
  bool started = false;
  void wait() {
    if (thread.joinable()) thread.join();
  }
  ~FontconfigStart() { wait(); }  // a process that ends without stopping the module
};
FontconfigStart gFontconfig;

void startFontconfig() {
  if (gFontconfig.started) return;
  gFontconfig.started = true;
  gFontconfig.thread = std::thread([] { FcInit(); });
}

bool listed(const char* name) {
  for (FaceNode* n = gState.faces; n; n = n->next) {
    if (std::strcmp(n->name, name) == 0) return true;
  }
  return false;
}

void addFace(const std::string& name) {
  if (name.empty() || listed(name.c_str())) return;
  auto* n = static_cast<FaceNode*>(qelMemAlloc(sizeof(FaceNode)));
  char* copy = static_cast<char*>(qelMemAlloc(name.size() + 1));
  if (!n || !copy) {
    qelMemFree(n);
    qelMemFree(copy);
    return;
  }
  std::memcpy(copy, name.c_str(), name.size() + 1);
  *n = {gState.faces, copy, gState.nextId++};
  gState.faces = n;
}

void freeFaceList() {
  while (FaceNode* n = gState.faces) {
    gState.faces = n->next;
    qelMemFree(n->name);
    qelMemFree(n);
  }
  gState.nextId = 0;
}

// Every installed family in UTF-8, in byte order so the ids do not depend on the scan order.
std::set<std::string> installedFamilies() {
  std::set<std::string> families;
  if (!qelFontConfigReady()) return families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k) {
      families.insert(reinterpret_cast<const char*>(family));
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return families;
}

const char* aliasFamily(const std::string& name) {
  for (const Alias& a : kAliases) {
    if (name == a.name) return a.family;
  }
  return nullptr;
}

bool matchFile(const std::string& name, Location* out) {
  auto f = gState.files.find(name);
  if (f != gState.files.end()) {
    *out = {f->second, 0};
    return true;
  }
  if (!qelFontConfigReady()) return false;
  const char* alias = aliasFamily(name);
  std::string family = alias ? alias : qelCp932ToUtf8(name);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    *out = {reinterpret_cast<const char*>(file), index};
    found = true;
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

void doneFace(QelFontFace* face) {
  FT_Done_Face(face->ft);
  qelMemFree(face->path);
  qelMemFree(face);
  if (--gState.liveFaces == 0 && !gState.started && gState.library) {
    FT_Done_FreeType(gState.library);
    gState.library = nullptr;
  }
}

// U+FFFF is no character, so no CP932 code maps to it: it marks a table entry not converted yet.
constexpr uint16_t kNotConverted = 0xFFFF;

// The table starts with every entry unconverted: a code is converted the first time it is drawn,
// so start-up converts none of the 65536.
void buildUnicodeTable() {
  if (gState.unicode) return;
  gState.unicode = static_cast<uint16_t*>(qelMemAlloc(65536 * sizeof(uint16_t)));
  if (gState.unicode) std::fill_n(gState.unicode, 65536, kNotConverted);
}

// The character of one code: a single byte that is no lead byte, or a lead byte and a trail byte
// (0x40 to 0xFC without 0x7F); 0 for any other code and for a code CP932 has no character for.
uint16_t convertCode(int code) {
  char bytes[2];
  size_t n = 0;
  const int lead = code >> 8, low = code & 0xFF;
  if (lead == 0) {
    if (low == 0 || qelCp932IsLead(static_cast<unsigned char>(low))) return 0;
    bytes[n++] = static_cast<char>(low);
  } else {
    if (!qelCp932IsLead(static_cast<unsigned char>(lead)) || low < 0x40 || low > 0xFC || low == 0x7F) return 0;
    bytes[n++] = static_cast<char>(lead);
    bytes[n++] = static_cast<char>(low);
  }
  std::u16string u = qelCp932ToUtf16(std::string_view(bytes, n));
  return u.size() == 1 && u[0] != 0xFFFD && u[0] != kNotConverted ? u[0] : 0;
}

// The face list as the module start would have built it: every installed family, the system
// faces whose stand-in is installed, then the faces added by file in the order they came.
void listFaces() {
  if (gState.listed || !gState.started) return;
  gState.listed = true;
  std::set<std::string> families = installedFamilies();
  for (const std::string& f : families) {
    if (qelUtf8FitsCp932(f)) addFace(qelUtf8ToCp932(f));
  }
  for (const Alias& a : kAliases) {
    if (families.count(a.family)) addFace(a.name);
  }
  for (const std::string& f : gState.startFiles) addFace(f);
  for (const std::string& f : gState.laterFiles) addFace(f);
  gState.startFiles.clear();
  gState.laterFiles.clear();
}

}  // namespace

int qelFontModuleStart() {
  freeFaceList();
  gState.resolved.clear();
  qelFontBuildGreyTable();
  buildUnicodeTable();
  gState.started = true;
  startFontconfig();
  // The list is built on the first lookup.
  gState.listed = false;
  gState.startFiles.clear();
  gState.laterFiles.clear();
  for (const auto& f : gState.files) gState.startFiles.push_back(f.first);
  return 0;
}

bool qelFontConfigReady() {
  gFontconfig.wait();
  return FcInit();
}

void qelFontModuleStop() {
  gFontconfig.wait();
  qelGlyphPoolStop();
  freeFaceList();
  gState.resolved.clear();
  gState.started = false;
  gState.listed = false;
  for (auto& f : gState.open) qelFontFaceRelease(f.second);   // faces still used by fonts stay open
  gState.open.clear();
  if (gState.liveFaces == 0 && gState.library) {
    FT_Done_FreeType(gState.library);
    gState.library = nullptr;
  }
}

int qelFontFaceLookup(const char* name) {
  if (!name) return -1;
  listFaces();
  FaceNode* prev = nullptr;
  for (FaceNode* n = gState.faces; n; prev = n, n = n->next) {
    if (std::strcmp(n->name, name) != 0) continue;
    if (prev) {
      prev->next = n->next;
      n->next = gState.faces;
      gState.faces = n;
    }
    return n->id;
  }
  return -1;
}

const char* qelFontSystemFaceOf(const char* family) {
  for (const Alias& a : kAliases) {
    if (family && std::strcmp(a.family, family) == 0) return a.name;
  }
  return nullptr;
}

int qelFontAddFaceFile(const char* name, const char* path) {
  if (!name || !path) return -1;
  gState.files[name] = path;
  gState.resolved.erase(name);
  if (gState.listed) {
    addFace(name);
  } else if (gState.started) {
    gState.laterFiles.push_back(name);
  }
  return 0;
}

QelFontFace* qelFontFaceOpen(const char* name) {
  auto r = gState.resolved.find(name);
  if (r == gState.resolved.end()) {
    Location where;
    if (!matchFile(name, &where)) return nullptr;
    r = gState.resolved.emplace(name, where).first;
  }
  std::string key = r->second.path + "|" + std::to_string(r->second.index);
  auto o = gState.open.find(key);
  if (o != gState.open.end()) {
    ++o->second->refs;
    return o->second;
  }
  if (!gState.library && FT_Init_FreeType(&gState.library) != 0) {
    gState.library = nullptr;
    return nullptr;
  }
  FT_Face ft = nullptr;
  if (FT_New_Face(gState.library, r->second.path.c_str(), r->second.index, &ft) != 0) {
    qelLogPrintfLevel1("font: cannot read %s\n", r->second.path.c_str());
    return nullptr;
  }
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
  auto* face = static_cast<QelFontFace*>(qelMemAllocZero(sizeof(QelFontFace)));
  if (!face) {
    FT_Done_Face(ft);
    return nullptr;
  }
  face->ft = ft;
  face->refs = 2;   // the caller's and the open list's
  const std::string& path = r->second.path;
  face->path = static_cast<char*>(qelMemAlloc(path.size() + 1));   // null: no pool copies, all else works
  if (face->path) std::memcpy(face->path, path.c_str(), path.size() + 1);
  face->index = r->second.index;
  ++gState.liveFaces;
  gState.open[key] = face;
  return face;
}

void qelFontFaceRelease(QelFontFace* face) {
  if (face && --face->refs == 0) doneFace(face);
}

uint32_t qelFontUnicodeOf(int code) {
  if (!gState.unicode) buildUnicodeTable();
  if (code < 0 || code > 0xFFFF || !gState.unicode) return 0;
  uint16_t& u = gState.unicode[code];
  if (u == kNotConverted) u = convertCode(code);
  return u;
}

unsigned qelFontGlyphIndex(QelFont* font, int code) {
  if (qelFontIsControl(code) || !font->face) return 0;
  uint32_t u = qelFontUnicodeOf(code);
  return u ? FT_Get_Char_Index(font->face->ft, u) : 0;
}
