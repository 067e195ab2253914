// presentation/web: the small JSON dialect of window.external calls. A page's call arrives as a
// JSON text (UTF-8) and its result goes back as one. Texts are kept as UTF-16, as the bridge's
// values hold them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct WebJson {
  enum Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT };
  Kind kind = NUL;
  bool boolean = false;
  double number = 0;
  std::u16string text;                                       // STRING
  std::vector<WebJson> items;                                // ARRAY
  std::vector<std::u16string> keys;                          // OBJECT, in text order
  std::vector<WebJson> values;                               // OBJECT, the value of each key

  // The first member of that name, or null (also for anything but an object).
  const WebJson* member(std::u16string_view key) const;
};

// The whole text as one value; false for anything that is not JSON, nests deeper than 32 levels
// or holds invalid UTF-8.
bool webJsonParse(std::string_view text, WebJson* out);

// Appends text as a JSON string literal: quoted, every character outside printable ASCII escaped
// as \uXXXX, so the result is plain ASCII.
void webJsonAppendString(std::string* out, std::u16string_view text);
