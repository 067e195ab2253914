// The engine's compiled-in resources: the accelerator table "ACCELERATOR", the menus "MYMENU" and
// "DBGMENU", the string table, and (as their users land) SQL scripts and dialog templates.
#pragma once
#include "platform/app/QelResource.h"

// Menu and accelerator command ids.
enum VNCommand : unsigned {
  VN_CMD_BACK_TO_TITLE = 40002,
  VN_CMD_EXIT = 40003,
  VN_CMD_SAVE = 40004,
  VN_CMD_LOAD = 40005,
  VN_CMD_SYSTEM_PAGE = 40009,
  VN_CMD_TOGGLE_WINDOWS = 40010,
  VN_CMD_TEXT_PAGE = 40011,
  VN_CMD_SOUND_PAGE = 40012,
  VN_CMD_VERSION = 40015,
  VN_CMD_SCRIPT_START = 40019,
  VN_CMD_SCREEN_MODE = 40020,
  VN_CMD_BACKLOG = 40021,
  VN_CMD_AUTO = 40022,
  VN_CMD_MEMORY_ANALYSIS = 40026,
  VN_CMD_MEMORY_FILE = 40027,
  VN_CMD_MEMORY_REFERENCE = 40028,
  VN_CMD_REPLAY_VOICE = 40030,
  VN_CMD_RUN_UPDATE = 40032,
  VN_CMD_WEB_SITE = 40034,
  VN_CMD_DEVELOPER_HELP = 40035,
  VN_CMD_SKIP = 40036,
  VN_CMD_UPDATE_SETTINGS = 40038,
  VN_CMD_SCREEN_SAVE = 40040,
  VN_CMD_BEHAVIOUR_SETTINGS = 40041,
  VN_CMD_COMMAND_PANEL = 40042,
  VN_CMD_SETTINGS_PANEL = 40043,
  VN_CMD_SCENE_PANEL = 40044,
  VN_CMD_READ_ARCHIVE_THEN_FOLDER = 40050,
  VN_CMD_READ_FOLDER_THEN_ARCHIVE = 40051,
  VN_CMD_READ_ARCHIVE_ONLY = 40052,
  VN_CMD_READ_FOLDER_ONLY = 40053,
};

// String table ids.
enum : unsigned {
  VN_STR_ENGINE_VERSION = 1,
};

// SQL data resource ids (type "SQL").
enum : unsigned {
  VN_SQL_SCENE_SCHEMA = 101,  // the scene database's tables, for authors and tools; the engine never runs it
  // The tables of system.db that game data fills, for authors and tools (scripts/make-demo builds
  // from the same files); the engine never runs them.
  VN_SQL_IMAGE_SCHEMA = 130,    // Image, Animation and LayerInit
  VN_SQL_ENV_SCHEMA = 134,      // the stage's env* tables
  VN_SQL_WEATHER_SCHEMA = 135,  // WeatherInit
};

// The version record's names (the executable's CompanyName and ProductName): the company of a
// game whose system.db names none, and the product of one that names none in a folder without a
// usable name (engine/core/VNGameNames.h).
#define VN_COMPANY_NAME "QEL"
#define VN_PRODUCT_NAME "vnengine"

QelInstance vnResources();
