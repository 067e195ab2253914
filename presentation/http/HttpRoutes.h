// presentation/http: what one request to the local HTTP server asks for, decided from the request
// alone, before anything is opened.
//
// The path is taken as the request line gives it: no percent-decoding, and a query part stays
// part of the name. Leading '/' and '\' are removed; then "background.png" (any case) is the
// window picture, a path beginning with "image/" (any case) names an engine image, and anything
// else is a file of the file layer. A path beginning with ".vnengine/" (this case only) names a
// file of the engine's own web folder (the page that holds the Flash player, and the player),
// never a file of the game: a game's own folder of that name is not served. Every route refuses
// names that could leave the game's folders or confuse the file layer: a segment made only of
// dots (through either separator), a leading separator, a colon (drive letters, address schemes)
// and NUL or control bytes.
#pragma once
#include <string>
#include <string_view>

enum class HttpRoute {
  Refused,     // answered 404 without looking anything up
  Background,  // the window picture as PNG
  Image,       // an engine image by name, as PNG
  File,        // a file of the file layer
  Engine,      // a file of the engine's own web folder
};

// The engine's web files are asked for under this prefix.
inline constexpr const char* kHttpEnginePrefix = ".vnengine/";

struct HttpTarget {
  HttpRoute route;
  std::string name;  // the image or file name; empty for the other routes
};

HttpTarget httpResolvePath(std::string_view rawPath);

// Whether name may be looked up: not empty, no control byte, no colon, no leading separator and no
// segment made only of dots. Both '/' and '\' separate, also where '\' is the second byte of a
// double-byte character: that only refuses more.
bool httpNameIsSafe(std::string_view name);

// Only the engine's own address may be asked for: "127.0.0.1:<port>" or "localhost:<port>"
// (any case). A page elsewhere that rebinds its domain name to the loopback address still sends
// its own name here, and is refused. A request without a Host header (HTTP/1.0 tools) passes.
bool httpHostAllowed(const char* host, int port);

// The Content-Type of a reply for a name, by its extension (any case); null for any other, which
// goes without one, as before. WebAssembly must come as application/wasm to be compiled while it
// streams in, and script, pages and pictures are given their types so nothing is sniffed. A page
// gets no charset: its own declaration, else the web view's default (Shift_JIS), decides.
const char* httpContentType(std::string_view name);

enum class HttpMethod { Get, Head, Other };

// "HEAD" or "GET", the whole name in any letter case.
HttpMethod httpMethodOf(const char* method);
