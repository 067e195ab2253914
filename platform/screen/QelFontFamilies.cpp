// The font families the display offers: installed Japanese outline faces of fixed pitch, under the
// names the font layer opens. A family that stands in for a system face ("ＭＳ 明朝" is drawn by
// IPAMincho) is offered under that face's name only, which is the name game data and the stored
// settings use; the settings sheet can then select it.
//
// Fontconfig reports Japanese fixed-pitch faces as "dual" spacing (half-width Latin beside
// full-width kana), so dual counts as fixed as mono does. Names come back in UTF-8 and are handed
// on in CP932; each family is reported once, in byte order, so the list does not depend on the
// order fontconfig happens to scan its folders.
#include <fontconfig/fontconfig.h>

#include <set>
#include <string>

#include "platform/font/QelFont.h"
#include "platform/screen/screen_internal.h"
#include "platform/util/QelCp932.h"

void qelScreenEnumJapaneseFonts(QelFontFamilyFn fn, void* user) {
  if (!fn || !qelFontConfigReady()) return;
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::set<std::string> names;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(fonts->fonts[i], FC_SPACING, 0, &spacing);
    if (spacing != FC_MONO && spacing != FC_DUAL) continue;
    FcChar8* family = nullptr;
    const char* systemFace = nullptr;
    for (int n = 0; !systemFace && FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      systemFace = qelFontSystemFaceOf(reinterpret_cast<const char*>(family));
    }
    if (systemFace) {
      names.insert(systemFace);
      continue;
    }
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      // Only names the font layer lists: those that CP932 can write.
      const char* utf8 = reinterpret_cast<const char*>(family);
      if (!qelUtf8FitsCp932(utf8)) continue;
      std::string cp932 = qelUtf8ToCp932(utf8);
      // Vertical faces ("@" names) are not offered.
      if (!cp932.empty() && cp932[0] != '@') names.insert(cp932);
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcLangSetDestroy(langs);
  FcPatternDestroy(pattern);
  for (const std::string& n : names) fn(user, n.c_str());
}
