// Faces: the face list the font module builds at start, the names game data uses for the system's
// Japanese faces, fontconfig matching, the FreeType faces shared by fonts and the CP932-to-Unicode
// table.
//
// The face list gives each listed name an id (counting from 0 in the order names are added) that
// keys the glyph cache. It holds every installed family, then the system face names whose
// stand-in is installed (so Mincho and Gothic never share an id), then the faces added by file.
// A lookup moves the name to the front, so the names in use are found first.
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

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
  FT_Library library = nullptr;
  int liveFaces = 0;                                   // opened FreeType faces not yet done
  std::map<std::string, QelFontFace*> open;            // by "path|index"; holds one reference each
  std::map<std::string, Location> resolved;            // face name -> file
  std::map<std::string, std::string> files;            // faces added by file
  uint16_t* unicode = nullptr;                         // 65536 entries, 0 = no character
};
State gState;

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
  if (!FcInit()) return families;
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
  if (!FcInit()) return false;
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
  qelMemFree(face);
  if (--gState.liveFaces == 0 && !gState.started && gState.library) {
    FT_Done_FreeType(gState.library);
    gState.library = nullptr;
  }
}

void buildUnicodeTable() {
  if (gState.unicode) return;
  gState.unicode = static_cast<uint16_t*>(qelMemAllocZero(65536 * sizeof(uint16_t)));
  if (!gState.unicode) return;
  auto store = [](int code, const char* bytes, size_t n) {
    std::u16string u = qelCp932ToUtf16(std::string_view(bytes, n));
    if (u.size() == 1 && u[0] != 0xFFFD) gState.unicode[code] = u[0];
  };
  for (int b = 1; b < 256; ++b) {
    if (qelCp932IsLead(static_cast<unsigned char>(b))) {
      for (int t = 0x40; t <= 0xFC; ++t) {
        if (t == 0x7F) continue;
        char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
        store((b << 8) | t, pair, 2);
      }
    } else {
      char one = static_cast<char>(b);
      store(b, &one, 1);
    }
  }
}

}  // namespace

int qelFontModuleStart() {
  freeFaceList();
  gState.resolved.clear();
  qelFontBuildGreyTable();
  buildUnicodeTable();
  gState.started = true;
  std::set<std::string> families = installedFamilies();
  for (const std::string& f : families) {
    if (qelUtf8FitsCp932(f)) addFace(qelUtf8ToCp932(f));
  }
  for (const Alias& a : kAliases) {
    if (families.count(a.family)) addFace(a.name);
  }
  for (const auto& f : gState.files) addFace(f.first);
  return 0;
}

void qelFontModuleStop() {
  freeFaceList();
  gState.resolved.clear();
  gState.started = false;
  for (auto& f : gState.open) qelFontFaceRelease(f.second);   // faces still used by fonts stay open
  gState.open.clear();
  if (gState.liveFaces == 0 && gState.library) {
    FT_Done_FreeType(gState.library);
    gState.library = nullptr;
  }
}

int qelFontFaceLookup(const char* name) {
  if (!name) return -1;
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
  if (gState.started) addFace(name);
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
  return gState.unicode[code];
}

unsigned qelFontGlyphIndex(QelFont* font, int code) {
  if (qelFontIsControl(code) || !font->face) return 0;
  uint32_t u = qelFontUnicodeOf(code);
  return u ? FT_Get_Char_Index(font->face->ft, u) : 0;
}
