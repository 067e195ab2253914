// Feeds arbitrary bytes to the HTTP server's request checks as a path, a Host header and a method
// (split at the first two NUL bytes), and stops on any name that passes while it could leave the
// game's folders.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "presentation/http/HttpRoutes.h"

namespace {

bool escapes(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  if (name.find(':') != std::string_view::npos) return true;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (name.substr(start, i - start) == "..") return true;
      start = i + 1;
    } else if (static_cast<unsigned char>(name[i]) < 0x20) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t a = input.find('\0');
  const size_t b = a == std::string::npos ? a : input.find('\0', a + 1);
  const std::string path = input.substr(0, a);
  const std::string host = a == std::string::npos ? "" : input.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  const std::string method = b == std::string::npos ? "" : input.substr(b + 1);

  const HttpTarget target = httpResolvePath(path);
  if ((target.route == HttpRoute::File || target.route == HttpRoute::Image) && escapes(target.name)) std::abort();
  httpHostAllowed(host.c_str(), 50000);
  httpMethodOf(method.c_str());
  return 0;
}
