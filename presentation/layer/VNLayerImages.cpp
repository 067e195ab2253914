#include "presentation/layer/VNLayerImages.h"

#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"

ImageBuffer* vnLayerLookUpImage(VNEngine* engine, const char* name) {
  ImageSource* source = vnLoadImageSource(engine, name ? name : "", true);
  if (!source) return nullptr;
  // Only still pictures (files and Image rows): an animation needs a layer to play on, which
  // VNLayer::drawImage gives it.
  ImageBuffer* picture = source->image() ? source->image()->addRef() : nullptr;
  delete source;
  return picture;
}
