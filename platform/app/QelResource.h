// The application's compiled-in resources (accelerator tables, menus, the string table and data
// blobs such as SQL scripts), looked up by name or id. The "instance handle" of the application is
// a pointer to its resource set.
#pragma once
#include <cstddef>
#include <cstdint>

// Accelerator flags, as stored in the tables.
enum : uint8_t {
  QEL_ACCEL_VIRTKEY = 0x01,
  QEL_ACCEL_SHIFT = 0x04,
  QEL_ACCEL_CONTROL = 0x08,
  QEL_ACCEL_ALT = 0x10,
};

struct QelAccelEntry {
  uint8_t flags;     // QEL_ACCEL_*
  uint16_t key;      // virtual-key code
  uint16_t command;  // command id sent with WM_COMMAND
};

struct QelAccelTable {
  const char* name;
  const QelAccelEntry* entries;
  size_t count;
};

enum QelMenuItemKind : uint8_t { QEL_MENU_COMMAND, QEL_MENU_SEPARATOR, QEL_MENU_POPUP };

struct QelMenuItem {
  QelMenuItemKind kind;
  uint16_t command;              // QEL_MENU_COMMAND only
  const char* caption;           // CP932; a tab separates the shortcut label
  const QelMenuItem* children;   // QEL_MENU_POPUP only
  size_t childCount;
};

struct QelMenuResource {
  const char* name;
  const QelMenuItem* items;  // the menu bar's own items
  size_t count;
};

struct QelStringResource {
  unsigned id;
  const char* text;  // CP932
};

struct QelDataResource {
  const char* type;  // e.g. "SQL"
  unsigned id;
  const char* bytes;
  size_t size;
};

struct QelResourceSet {
  const QelAccelTable* accelerators;
  size_t acceleratorCount;
  const QelMenuResource* menus;
  size_t menuCount;
  const QelStringResource* strings;
  size_t stringCount;
  const QelDataResource* data;
  size_t dataCount;
};

using QelInstance = const QelResourceSet*;

// Lookups answer null (or 0) when the resource is missing; names compare without ASCII case.
const QelAccelTable* qelResourceFindAccelerators(QelInstance instance, const char* name);
const QelMenuResource* qelResourceFindMenu(QelInstance instance, const char* name);
const QelDataResource* qelResourceFindData(QelInstance instance, const char* type, unsigned id);
// Copies string `id` into buf (at most size-1 bytes, never splitting a double-byte character,
// always terminated) and returns its length; 0 when there is no such string.
int qelResourceLoadString(QelInstance instance, unsigned id, char* buf, size_t size);
