// The GTK view of the log console ("Log Window" of class "QEL CONSOLE"). GTK-free header.
#pragma once

// Installs the view with the log console; called once GTK has opened the display, on the thread
// that runs the GTK main loop.
void qelGtkConsoleInstall();
