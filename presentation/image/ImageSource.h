// presentation/image: finding pictures by name. A name resolves, in this order, to an image file
// (PNG or zaw) under the "cg/" folder rule, to a row of the Image table of system.db (a solid
// colour of a given size) or to a frame animation of the Animation table. The result is an
// ImageSource holding either a shared ImageBuffer or a VNAnimation.
//
// The "cg/" rule, for a name N: without '/' or '\' the only candidate is "cg/" + N; otherwise N
// itself, then "cg" followed by N from its first '/' (from its first '\' when there is none), so
// "ev/a.png" is looked for as "ev/a.png" and then "cg/a.png". The Ext forms append "." + ext to
// each candidate. A '\' that is the second byte of a double-byte character is no separator.
#pragma once
#include <cstdint>
#include <string>

struct ImageBuffer;
struct QelStream;
class VNAnimation;
class VNEngine;
class VNImageTarget;

class ImageSource {
 public:
  // Takes over one reference to image or animation (at most one of them).
  ImageSource(ImageBuffer* image, VNAnimation* animation);
  ~ImageSource();
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  ImageBuffer* image() const { return image_; }
  VNAnimation* animation() const { return animation_; }
  // The picture's size; 100 x 100 for an animation or an empty source.
  void getSize(int* width, int* height) const;
  // Puts the picture or the animation into the layer and invalidates it when it is shown.
  void applyTo(VNImageTarget& layer);

 private:
  ImageBuffer* image_;        // counted, or null
  VNAnimation* animation_;    // counted, or null
};

// The lookup: a new source, or null after "指定された画像がみつかりません: %s" in the engine log
// when report is set.
ImageSource* vnLoadImageSource(VNEngine* engine, const char* name, bool report);
// The Image row of name: width and height (null: the screen's), colour 0xRRGGBB (null: 0) and
// alpha 0-255 (null: 255); null without a row, with a side below 1 or a size past the picture bound.
ImageSource* vnLoadImageTableImage(VNEngine* engine, const char* name);
// A colour plane filled with colour and an alpha plane filled with alpha (0-255, stored 0..128).
ImageSource* vnCreateSolidImage(int width, int height, uint32_t colour, int alpha);

bool vnCgFileExists(const char* name);
bool vnCgFileExistsExt(const char* name, const char* ext);
// The first existing candidate opened for reading (archives included), or null.
QelStream* vnCgFileOpen(const char* name);
QelStream* vnCgFileOpenExt(const char* name, const char* ext);
// A name with a '.' is looked for as it is; one without as name.png, then name.zaw.
bool vnImageFileExists(const char* name);
// For a log line: the file names vnImageFileExists tries for name, in order ("cg/a.png, cg/a.zaw").
std::string vnImageFileCandidates(const char* name);
// For a log line: the folders every file name is looked for in, in order (each search root, then
// the game folder itself), with the archives of each.
std::string vnFileSearchFolders();
// The size of the image file of name; true only for a readable header with both sides above 0.
// The extension (from the last '.') must be .png or .zaw, in any case; the header is read by the
// file's content, as ImageBuffer::load does.
bool vnGetImageFileSize(const char* name, int* width, int* height);

// A PNG's size and its private chunk (save files); the data is freed with vnFreePngInfo.
bool vnReadPngInfo(QelStream* stream, int* width, int* height, uint8_t** data, int* length);
void vnFreePngInfo(uint8_t* data);

// The image file of name opened for reading: a name with a '.' by the "cg/" rule when its
// extension is .png or .zaw (in any case); one without as name.png, then name.zaw. Null for none.
QelStream* vnOpenImageFile(const char* name);
