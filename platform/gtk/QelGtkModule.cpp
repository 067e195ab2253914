// The entry of the GTK window module (vnengine-gtk.so): the program names it as a screen back end
// and opens the module only when it tries the window, so a headless run never maps GTK.
#include "platform/gtk/QelGtkScreen.h"

extern "C" const QelScreenEnv* qelGtkModuleScreenEnv() {
  return qelGtkScreenAvailable() ? qelGtkScreenEnv : nullptr;
}
