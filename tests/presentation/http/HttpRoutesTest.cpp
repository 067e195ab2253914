/*
 * Tests the HTTP routing helpers as plain functions, each test running a table of cases through
 * one of them and naming the failing input: how a request path resolves to a route and a name,
 * that escaping names are refused on every route, how a Host value is checked against loopback and
 * the port, how content types follow the extension, and how request methods are recognised. The
 * resolve helper turns a target into one string, so each path case is checked in a single
 * comparison.
 */
#include "presentation/http/HttpRoutes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The switch has no default, so the "?" after it is returned only for a value outside the five
// named routes.
const char* routeName(HttpRoute r) {
  switch (r) {
    case HttpRoute::Refused: return "refused";
    case HttpRoute::Background: return "background";
    case HttpRoute::Image: return "image";
    case HttpRoute::File: return "file";
    case HttpRoute::Engine: return "engine";
  }
  return "?";
}

// A target with an empty name prints as the route word alone, so "/" gives "refused"; otherwise
// the name follows a space, so "/image/title" gives "image title".
std::string resolve(std::string_view path) {
  const HttpTarget t = httpResolvePath(path);
  return t.name.empty() ? routeName(t.route) : std::string(routeName(t.route)) + " " + t.name;
}

TEST(HttpRoutesTest, PathsChooseTheirRoute) {
  struct Case {
    std::string path, want;
  };
  // Per these cases, leading slashes and backslashes are dropped and the background and image
  // prefixes match in any case, while ".vnengine" matches only in lower case; a query string stays
  // part of a file name.
  const Case cases[] = {
      {"/", "refused"},
      {"", "refused"},
      {"/background.png", "background"},
      {"/BackGround.PNG", "background"},
      {"\\/background.png", "background"},
      {"/background.png?1", "file background.png?1"},
      {"/image/title", "image title"},
      {"//image/title", "image title"},
      {"/IMAGE/ev\\ev1.png", "image ev\\ev1.png"},
      {"/image/", "refused"},
      {"/image", "file image"},
      {"/script/page.htm", "file script/page.htm"},
      {"\\script\\page.htm", "file script\\page.htm"},
      {"/a%20b.htm", "file a%20b.htm"},
      {"/page.htm?x=1&y", "file page.htm?x=1&y"},
      {"/a..b/c.d..", "file a..b/c.d.."},
      {"/" + std::string(2000, 'x'), "file " + std::string(2000, 'x')},
      {"/.vnengine/flash.htm", "engine flash.htm"},
      {"//.vnengine/ruffle/ruffle.js", "engine ruffle/ruffle.js"},
      {"/.VNENGINE/flash.htm", "file .VNENGINE/flash.htm"},  // the prefix is the engine's own spelling
      {"/.vnengine/", "refused"},
      {"/.vnengine/../system.db", "refused"},
      {"/.vnengine//etc/passwd", "refused"},
      {"/.vnengine/a\\..\\b", "refused"},
      {"/.vnengine/c:x", "refused"},
      {"/.vnengineX/a", "file .vnengineX/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(c.path), c.want) << c.path;
}

TEST(HttpRoutesTest, EscapingNamesAreRefusedOnEveryRoute) {
  // "a\x01" "b" is split so the hex escape cannot take the b as a digit, and std::string("a\0b",
  // 3) keeps the embedded NUL that a plain literal would end at.
  const std::string names[] = {
      "..",          "../system.db",   "script/../../x",  "script\\..\\x", "a/..",     "./x",
      "...",         "a\\.\\b",        "C:/x",            "c:x",           "a:b",      "http://host/x",
      "a\x01" "b",   "a\x1f",          "a\x7f",           "a\tb",          "a\r\nb",   std::string("a\0b", 3),
  };
  // Each name is tried bare, after the image prefix and through httpNameIsSafe directly, so a
  // refusal cannot come from only one of these paths.
  for (const std::string& n : names) {
    EXPECT_EQ(resolve("/" + n), "refused") << n;
    EXPECT_EQ(resolve("/image/" + n), "refused") << n;
    EXPECT_FALSE(httpNameIsSafe(n)) << n;
  }
  // The image route takes no absolute name, even after the prefix.
  EXPECT_EQ(resolve("/image//etc/passwd"), "refused");
  EXPECT_EQ(resolve("/image/\\etc\\passwd"), "refused");
  // A double-byte character whose second byte is '\' still separates here: only more is refused.
  EXPECT_EQ(resolve("/\x95\\.."), "refused");
  EXPECT_TRUE(httpNameIsSafe("\x95\\x"));
}

TEST(HttpRoutesTest, HostMustBeTheLoopbackAddressWithThePort) {
  struct Case {
    const char* host;
    bool allowed;
  };
  // A null host is allowed; otherwise the value needs a loopback name, in any case, with exactly
  // the given port: a missing port, another port, a longer port, an IPv6 loopback or an empty name
  // is refused.
  const Case cases[] = {
      {nullptr, true},           {"127.0.0.1:50007", true},      {"localhost:50007", true},
      {"LocalHost:50007", true}, {"127.0.0.1", false},           {"localhost", false},
      {"127.0.0.1:50008", false}, {"127.0.0.1:500070", false},   {"evil.example:50007", false},
      {"localhost.evil.example:50007", false}, {"x127.0.0.1:50007", false}, {"[::1]:50007", false},
      {"", false},               {":50007", false},
  };
  for (const Case& c : cases) EXPECT_EQ(httpHostAllowed(c.host, 50007), c.allowed) << (c.host ? c.host : "(none)");
}

TEST(HttpRoutesTest, ContentTypesComeFromTheExtension) {
  struct Case {
    const char* name;
    const char* type;  // null: none
  };
  // A query after the extension is ignored, an extension with no base name (".js") gives none, and
  // the extension must end the name ("a.png/b").
  const Case cases[] = {
      {"ruffle/core.wasm", "application/wasm"}, {"ruffle.js", "text/javascript"}, {"script/page.htm", "text/html"},
      {"PAGE.HTML", "text/html"},               {"cg/a.PNG", "image/png"},        {"a.jpg", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},                 {"a.gif", "image/gif"},           {"a.bmp", "image/bmp"},
      {"page.htm?x=1", "text/html"},            {"a.swf", nullptr},               {"a.json", nullptr},
      {"system.db", nullptr},                   {".js", nullptr},                 {"js", nullptr},
      {"", nullptr},                            {"a.htmx", nullptr},              {"a.png/b", nullptr},
  };
  for (const Case& c : cases) {
    const char* got = httpContentType(c.name);
    EXPECT_STREQ(got, c.type) << c.name;
  }
}

TEST(HttpRoutesTest, MethodsByTheirWholeNameInAnyCase) {
  struct Case {
    const char* method;
    HttpMethod want;
  };
  // Only the whole words GET and HEAD count, in any case; prefixes, longer words, the empty string
  // and null give Other.
  const Case cases[] = {
      {"GET", HttpMethod::Get},    {"get", HttpMethod::Get},    {"GETX", HttpMethod::Other},
      {"GE", HttpMethod::Other},   {"HEAD", HttpMethod::Head},  {"head", HttpMethod::Head},
      {"HeAd", HttpMethod::Head},  {"HEADER", HttpMethod::Other}, {"HEA", HttpMethod::Other},
      {"POST", HttpMethod::Other}, {"PUT", HttpMethod::Other}, {"", HttpMethod::Other},
      {nullptr, HttpMethod::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(httpMethodOf(c.method), c.want) << (c.method ? c.method : "(null)");
}

}  // namespace
