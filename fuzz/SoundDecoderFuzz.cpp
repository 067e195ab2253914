// Feeds arbitrary bytes to the "ogg" and "adp" decoders as the stream buffer would (open on the
// first bytes, then plan and decode over two input regions), with range-loop tracking on, so every
// damaged header, page and word reaches them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/log/QelLog.h"
#include "tests/platform/sound/DecodeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    qelLogSetSink(kQelLogSlotDefault, nullptr);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  const QelDecoder& decoder = data[0] & 1 ? qelAdpDecoder : qelOggDecoder;
  const size_t firstOffer = 64 + static_cast<size_t>(data[1]) * 256;
  std::vector<uint8_t> bytes(data + 2, data + size);
  QelLoopParams loop{data[0] & 2 ? 2 : 0, 1000, 5000, data[0] >> 2};
  decodeAll(decoder, bytes, &loop, firstOffer);
  return 0;
}
