/*
 * Decides from a request's path, method and Host header alone how the local server answers, before
 * anything is opened. httpResolvePath strips leading separators, picks a route by prefix and
 * passes every name it returns through httpNameIsSafe. The other functions are separate checks on
 * the same request, and nothing here keeps state.
 */
#include "presentation/http/HttpRoutes.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The size test comes first so strncasecmp, which compares a counted prefix, never reads past the
// end of text.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

// The byte scan runs first; then the segments between separators are walked. Because start may
// reach name.size(), a trailing separator yields one empty last segment, which passes. For
// "a/../b" the segments are "a", ".." and "b", and ".." is all dots, so the name is refused.
bool httpNameIsSafe(std::string_view name) {
  if (name.empty() || isSeparator(name.front())) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == ':') return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string_view segment = name.substr(start, end - start);
    // ".", ".." and longer runs of dots: Windows-made game data may treat "..." like "..", and no
    // real file is named so.
    if (!segment.empty() && segment.find_first_not_of('.') == std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

HttpTarget httpResolvePath(std::string_view rawPath) {
  size_t skip = 0;
  while (skip < rawPath.size() && isSeparator(rawPath[skip])) ++skip;
  std::string_view path = rawPath.substr(skip);
  // The checks run on the whole path before any route is chosen, so no route escapes them.
  if (path.size() == 14 && startsWithNoCase(path, "background.png")) return {HttpRoute::Background, {}};
  if (path.substr(0, std::string_view(kHttpEnginePrefix).size()) == kHttpEnginePrefix) {
    std::string_view name = path.substr(std::string_view(kHttpEnginePrefix).size());
    if (!httpNameIsSafe(name)) return {HttpRoute::Refused, {}};
    return {HttpRoute::Engine, std::string(name)};
  }
  if (startsWithNoCase(path, "image/")) {
    // substr(6) drops "image/" in whatever case it came.
    std::string_view name = path.substr(6);
    if (!httpNameIsSafe(path) || !httpNameIsSafe(name)) return {HttpRoute::Refused, {}};
    return {HttpRoute::Image, std::string(name)};
  }
  if (!httpNameIsSafe(path)) return {HttpRoute::Refused, {}};
  return {HttpRoute::File, std::string(path)};
}

const char* httpContentType(std::string_view name) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {".wasm", "application/wasm"}, {".js", "text/javascript"}, {".htm", "text/html"}, {".html", "text/html"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
      {".bmp", "image/bmp"},
  };
  // A query part is part of the name, but not of its extension.
  name = name.substr(0, name.find('?'));
  for (const auto& t : kTypes) {
    const size_t n = std::strlen(t.extension);
    // The name must be longer than the extension, so ".png" alone gets no type.
    if (name.size() > n && strncasecmp(name.data() + name.size() - n, t.extension, n) == 0) return t.type;
  }
  return nullptr;
}

bool httpHostAllowed(const char* host, int port) {
  if (!host) return true;
  const std::string_view h(host);
  const std::string suffix = ":" + std::to_string(port);
  if (h.size() <= suffix.size() || h.substr(h.size() - suffix.size()) != suffix) return false;
  const std::string_view name = h.substr(0, h.size() - suffix.size());
  return name == "127.0.0.1" || (name.size() == 9 && strncasecmp(name.data(), "localhost", 9) == 0);
}

HttpMethod httpMethodOf(const char* method) {
  if (!method) return HttpMethod::Other;
  // The whole name: "GETX" is no GET.
  if (strcasecmp(method, "HEAD") == 0) return HttpMethod::Head;
  if (strcasecmp(method, "GET") == 0) return HttpMethod::Get;
  return HttpMethod::Other;
}
