#include "presentation/layer/VNLayerImages.h"

#include "platform/log/QelLog.h"

ImageBuffer* vnLayerLookUpImage(VNEngine*, const char* name) {
  // PLACEHOLDER: the image lookup (files through the codecs, Image rows, animations) is built
  // with the image loader; until then no name resolves.
  qelLogPrintf(2, "指定された画像がみつかりません: %s\n", name ? name : "");
  return nullptr;
}
