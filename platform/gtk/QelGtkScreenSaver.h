// The screen saver and monitor power-off held off while a game window wants it (shown and
// focused). GTK-free, like the screen's own header.
#pragma once

// Records in *holding whether one window holds the screen saver off (want), acquiring the hold
// when the first window wants it and releasing it when the last one lets go. title (UTF-8) names
// the game to the desktop.
void qelGtkScreenSaverHold(bool* holding, bool want, const char* title);
