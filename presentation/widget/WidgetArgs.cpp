/*
 * Reads a creation rectangle from four script arguments, with the engine's screen size as the
 * default size.
 */
#include "presentation/widget/WidgetArgs.h"

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"

WidgetRect vnWidgetArgRect(VNEngine* engine, IScriptThread* args, int first) {
  const int screenW = engine ? engine->getScreenWidth() : 0, screenH = engine ? engine->getScreenHeight() : 0;
  WidgetRect r{0, 0, screenW, screenH};
  if (!args) return r;
  r.x = args->argInt(first, 0);
  r.y = args->argInt(first + 1, 0);
  r.width = args->argInt(first + 2, screenW);
  r.height = args->argInt(first + 3, screenH);
  // On an 800-wide screen, a width of -1 becomes 800.
  if (r.width < 0) r.width = screenW;
  if (r.height < 0) r.height = screenH;
  return r;
}
