// Feeds arbitrary bytes to the reader of window.external calls: the JSON reader itself (a text
// it reads must write back and read again to the same text) and the carriage of calls over an
// object that answers every name and hands back what it was given.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "presentation/web/BrowserExternal.h"
#include "presentation/web/WebJson.h"

namespace {

class EchoObject final : public Dispatch {
 public:
  unsigned addRef() override { return ++refs_; }
  unsigned release() override { return --refs_; }  // lives on the stack
  BridgeStatus getIDsOfNames(const std::u16string* names, unsigned count, int32_t* ids) override {
    for (unsigned i = 0; i < count; ++i) ids[i] = static_cast<int32_t>(names[i].size());
    return BRIDGE_OK;
  }
  BridgeStatus invoke(int32_t id, unsigned, const DispatchParams& params, Variant* result) override {
    if (result && params.count > 0) *result = params.args[id % params.count];
    if (result && params.count == 0) *result = Variant::dispatch(this);
    return BRIDGE_OK;
  }
  unsigned refs_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  WebJson value;
  if (webJsonParse(text, &value) && value.kind == WebJson::STRING) {
    std::string written;
    webJsonAppendString(&written, value.text);
    WebJson again;
    if (!webJsonParse(written, &again) || again.text != value.text) abort();
  }
  EchoObject object;
  {
    BrowserExternalCalls calls(&object);
    calls.call(text);
    calls.call(text);
  }
  if (object.refs_ != 1) abort();  // every handle the page was given went with the carriage
  return 0;
}
