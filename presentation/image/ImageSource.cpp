// The image lookup: the "cg/" folder rule, file sizes read by content, the Image table's solid
// pictures and the hand-over to animations.
#include "presentation/image/ImageSource.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "platform/codec/QelPng.h"
#include "platform/codec/QelZaw.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/VNAnimation.h"
#include "presentation/image/VNImageTarget.h"

namespace {

// Candidate names were built in 1024-byte buffers: a longer name has none.
constexpr size_t kMaxName = 1023;

// The first '/', else the first '\' that is not the second byte of a double-byte character.
size_t firstSeparator(const std::string& n) {
  // A '/' anywhere wins over every '\', even an earlier one, so "a\b/c" is split at the '/'.
  size_t slash = n.find('/');
  if (slash != std::string::npos) return slash;
  // Stepping by qelCp932CharLen moves over both bytes of a double-byte character, so its second
  // byte is never tested as '\'.
  for (size_t i = 0; i < n.size(); i += qelCp932CharLen(n, i))
    if (n[i] == '\\') return i;
  return std::string::npos;
}

std::vector<std::string> cgCandidates(const char* name, const char* ext) {
  std::vector<std::string> out;
  if (!name) return out;
  std::string n(name);
  std::string suffix = ext ? std::string(".") + ext : std::string();
  // The 3 is the "cg/" prefix, the longest addition any candidate gets. A name that would pass the
  // bound gets no candidates, so every lookup of it fails.
  if (n.size() + 3 + suffix.size() > kMaxName) return out;
  size_t sep = firstSeparator(n);
  if (sep == std::string::npos) {
    out.push_back("cg/" + n + suffix);
  } else {
    out.push_back(n + suffix);
    // The separator itself is kept, so "ev\a" is tried as "ev\a" and then as "cg\a".
    out.push_back("cg" + n.substr(sep) + suffix);
  }
  return out;
}

bool anyCandidateExists(const char* name, const char* ext) {
  for (const std::string& c : cgCandidates(name, ext))
    if (qelFileExists(c.c_str(), QEL_FILE_READ)) return true;
  return false;
}

QelStream* openFirstCandidate(const char* name, const char* ext) {
  for (const std::string& c : cgCandidates(name, ext))
    if (QelStream* s = qelFileOpen(c.c_str(), "rb")) return s;
  return nullptr;
}

// The text from the last '.' begins with ".png" or ".zaw", without ASCII case.
bool hasImageExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // Fewer than four characters from the dot cannot hold ".png" or ".zaw".
  if (!dot || std::strlen(dot) < 4) return false;
  char ext[5] = {};
  // Only the first four characters are folded and compared, so a longer tail such as ".pngx" also
  // passes.
  for (int i = 0; i < 4; ++i) ext[i] = static_cast<char>(dot[i] >= 'A' && dot[i] <= 'Z' ? dot[i] + 32 : dot[i]);
  return std::strcmp(ext, ".png") == 0 || std::strcmp(ext, ".zaw") == 0;
}

ImageSource* solidSource(int width, int height, uint32_t colour, int alpha) {
  // An empty buffer is a valid layer picture, but no solid picture of the game's tables.
  if (width < 1 || height < 1) return nullptr;
  ImageBuffer* b = ImageBuffer::create(width, height, true);
  if (!b) return nullptr;
  qelPixmapFill(b->colour, colour);
  qelPixmapFill(b->alpha, static_cast<uint32_t>(alpha));
  // The buffer's single reference from create passes to the source.
  return new ImageSource(b, nullptr);
}

}  // namespace

// ---- the source ----

ImageSource::ImageSource(ImageBuffer* image, VNAnimation* animation) : image_(image), animation_(animation) {}

ImageSource::~ImageSource() {
  ImageBuffer::release(image_);
  if (animation_) animation_->release();
}

void ImageSource::getSize(int* width, int* height) const {
  // No buffer means an animation or an empty source; both report 100 x 100.
  if (width) *width = image_ ? image_->width : 100;
  if (height) *height = image_ ? image_->height : 100;
}

void ImageSource::applyTo(VNImageTarget& layer) {
  if (animation_) {
    layer.setAnimation(animation_);
    // Started with time scale 1 at clock 0, with no stop frame and no duration, so it runs until
    // its frames end.
    animation_->attach(&layer, 1, 0, 0, 0);
  } else if (image_ && layer.sourceImage() != image_) {
    layer.setSourceImage(image_);
  }
  if (layer.isShown()) layer.invalidate();
}

// ---- files ----

bool vnCgFileExists(const char* name) { return anyCandidateExists(name, nullptr); }
bool vnCgFileExistsExt(const char* name, const char* ext) { return anyCandidateExists(name, ext); }
QelStream* vnCgFileOpen(const char* name) { return openFirstCandidate(name, nullptr); }
QelStream* vnCgFileOpenExt(const char* name, const char* ext) { return openFirstCandidate(name, ext); }

bool vnImageFileExists(const char* name) {
  if (!name) return false;
  // A '.' anywhere, a folder part included, makes the name be used as given, with no extension
  // added.
  if (std::strchr(name, '.')) return vnCgFileExists(name);
  return vnCgFileExistsExt(name, "png") || vnCgFileExistsExt(name, "zaw");
}

std::string vnImageFileCandidates(const char* name) {
  std::vector<std::string> names;
  if (name && std::strchr(name, '.')) {
    names = cgCandidates(name, nullptr);
  } else if (name) {
    names = cgCandidates(name, "png");
    for (std::string& zaw : cgCandidates(name, "zaw")) names.push_back(std::move(zaw));
  }
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  // A null or overlong name has no candidates and gives the placeholder text.
  return out.empty() ? "(no name fits)" : out;
}

std::string vnFileSearchFolders() {
  std::vector<std::string> folders;
  QelPathIterator it;
  qelPathIteratorInit(&it);
  // Each root gives the candidate of an empty name: the root folder itself.
  while (const char* candidate = qelPathIteratorNext(&it, "")) {
    char buffer[1024];
    const char* folder = qelPathResolve(candidate, QEL_FILE_READ, buffer, sizeof buffer);
    // Roots that resolve to the same folder are listed once, at their first place; unresolved ones
    // are left out.
    if (folder && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.emplace_back(folder);
  }
  std::string out;
  for (const std::string& f : folders) out += (out.empty() ? "" : ", ") + f;
  // A folder F's files are also read from the archive F.axr (or F.ax2 ...) beside it.
  return out + " (each with the archives of its folders)";
}

QelStream* vnOpenImageFile(const char* name) {
  if (!name) return nullptr;
  // A name with a dot and another extension opens nothing; no .png or .zaw is tried in its place.
  if (std::strchr(name, '.')) return hasImageExtension(name) ? vnCgFileOpen(name) : nullptr;
  QelStream* s = vnCgFileOpenExt(name, "png");
  return s ? s : vnCgFileOpenExt(name, "zaw");
}

bool vnGetImageFileSize(const char* name, int* width, int* height) {
  int w = 0, h = 0;
  QelStream* s = vnOpenImageFile(name);
  if (s) {
    // By content, as the load that follows reads it: a zaw file named .png is still a zaw.
    if (!qelZawGetSize(s, &w, &h) && qelPngLoad(s, nullptr, nullptr, &w, &h) != 0) w = h = 0;
    // The stream is closed on every path that opened it.
    s->ops->close(s);
  }
  if (width) *width = w;
  if (height) *height = h;
  // A header with a side of 0, as in 0 x 480, reads as no usable picture.
  return w > 0 && h > 0;
}

bool vnReadPngInfo(QelStream* stream, int* width, int* height, uint8_t** data, int* length) {
  return qelPngReadInfo(stream, width, height, data, length) == 0;
}

void vnFreePngInfo(uint8_t* data) { qelMemFree(data); }

// ---- the lookup ----

ImageSource* vnCreateSolidImage(int width, int height, uint32_t colour, int alpha) {
  return solidSource(width, height, colour, alpha);
}

ImageSource* vnLoadImageTableImage(VNEngine* engine, const char* name) {
  Database* db = engine ? engine->systemDb() : nullptr;
  if (!db || !name) return nullptr;
  SqlStatement st(db->handle(), "select width,height,color,alpha from Image where name=?;");
  st.bindText(name);
  if (!st.next()) return nullptr;
  // Null columns take defaults: a row with only color 255 gives a screen-sized picture filled with
  // 0x0000FF at alpha 255.
  int width = st.isNull(0) ? engine->getScreenWidth() : st.getInt(0);
  int height = st.isNull(1) ? engine->getScreenHeight() : st.getInt(1);
  uint32_t colour = st.isNull(2) ? 0 : static_cast<uint32_t>(st.getInt(2));
  int alpha = st.isNull(3) ? 255 : st.getInt(3);
  st.reset();
  ImageSource* source = solidSource(width, height, colour, alpha);
  // A side below 1, the size bound and a failed allocation all give this same message.
  if (!source) vnPrintMessage(engine, "image %s: size %d x %d refused", name, width, height);
  return source;
}

ImageSource* vnLoadImageSource(VNEngine* engine, const char* name, bool report) {
  if (name && *name) {
    int w = 0, h = 0;
    // The buffer is made at exactly the header's size, and load in copy mode fills it. Its result
    // is not checked: once the header was read, the source is kept with whatever the decoder
    // wrote.
    if (vnGetImageFileSize(name, &w, &h)) {
      // When create refuses the size, the lookup goes on to the Image table and then to the
      // animations.
      if (ImageBuffer* b = ImageBuffer::create(w, h, true)) {
        b->load(name, nullptr, nullptr, false);
        return new ImageSource(b, nullptr);
      }
    }
    if (ImageSource* solid = vnLoadImageTableImage(engine, name)) return solid;
    if (VNAnimation* animation = VNAnimation::load(engine, name)) return new ImageSource(nullptr, animation);
  }
  // A null name is printed as an empty string.
  if (report && engine) vnPrintMessage(engine, "指定された画像がみつかりません: %s", name ? name : "");
  return nullptr;
}
