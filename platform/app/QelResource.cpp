/*
 * Looks up the compiled-in resources by a linear scan of the arrays in the resource set that the
 * instance handle points to. Each lookup returns a pointer into that set, or null or 0 when
 * nothing matches. Names and types match without regard to ASCII case, and when entries repeat,
 * the first one in the array wins.
 */
#include "platform/app/QelResource.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "platform/util/QelCp932.h"

const QelAccelTable* qelResourceFindAccelerators(QelInstance instance, const char* name) {
  if (!instance || !name) return nullptr;
  for (size_t i = 0; i < instance->acceleratorCount; ++i) {
    if (strcasecmp(instance->accelerators[i].name, name) == 0) return &instance->accelerators[i];
  }
  return nullptr;
}

const QelMenuResource* qelResourceFindMenu(QelInstance instance, const char* name) {
  if (!instance || !name) return nullptr;
  for (size_t i = 0; i < instance->menuCount; ++i) {
    if (strcasecmp(instance->menus[i].name, name) == 0) return &instance->menus[i];
  }
  return nullptr;
}

const QelDataResource* qelResourceFindData(QelInstance instance, const char* type, unsigned id) {
  if (!instance || !type) return nullptr;
  for (size_t i = 0; i < instance->dataCount; ++i) {
    const QelDataResource& d = instance->data[i];
    if (d.id == id && strcasecmp(d.type, type) == 0) return &d;
  }
  return nullptr;
}

int qelResourceLoadString(QelInstance instance, unsigned id, char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  // The buffer is emptied before the instance check, so a caller with a usable buffer gets an
  // empty string on every return of 0.
  buf[0] = '\0';
  if (!instance) return 0;
  for (size_t i = 0; i < instance->stringCount; ++i) {
    if (instance->strings[i].id != id) continue;
    std::string_view text(instance->strings[i].text);
    // Keeps n at most size-1 and never splits a double-byte character. With size 1, n is 0 and the
    // result is the empty string.
    size_t n = qelCp932CutLength(text, size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
  }
  return 0;
}
