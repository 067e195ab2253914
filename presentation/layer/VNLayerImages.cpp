#include "presentation/layer/VNLayerImages.h"

#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"

ImageBuffer* vnLayerLookUpImage(VNEngine* engine, const char* name) {
  ImageSource* source = vnLoadImageSource(engine, name ? name : "", true);
  if (!source) return nullptr;
  // PLACEHOLDER: an animation found by name is not yet played on the layer; only still pictures
  // (files and Image rows) are handed over.
  ImageBuffer* picture = source->image() ? source->image()->addRef() : nullptr;
  delete source;
  return picture;
}
