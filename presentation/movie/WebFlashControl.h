// The web player: the Flash control on this platform. An open Flash player (Ruffle's web build,
// fetched by scripts/flash-player into the engine's "web/ruffle" folder beside the executable)
// runs in a web view over the Flash window's rectangle, on a page of the engine's own
// ("web/flash.htm", served by the engine's server under its engine prefix) that makes one player
// filling the view. The page is loaded when the window is made, so the player is ready by the
// time a movie is asked for.
//
// The engine's calls become calls of the page's vnFlash object, which the page takes through the
// engine's window.external bridge ("take") every few milliseconds: those of one load arrive
// together, none lands inside the page's own FSCommand handler, and calls made before the page
// is ready wait for it. (Running script in the page from here would end, at times, in a
// teardown of this process's JavaScript machine that the sanitized builds cannot pass.) The
// page also tells "fsCommand" (raised as the FSCommand event on the main thread) and "log".
//
// What the player cannot do: go to a frame, or switch looping. A rewinding GotoFrame(0) loads
// the movie again from its start; the frame-stepping thread gives the player its frame rate
// instead of stepping it, which counts from the next load (a movie is loaded with its rate, as
// the quality); put_Loop does nothing, and a movie loops as its own timeline says.
#pragma once
#include "presentation/movie/FlashControl.h"

// The control of one Flash window, or null, with a log line saying why: no player installed, no
// HTTP server, no web engine or no display.
IFlashControl* vnCreateWebFlashControl(VNEngine* engine, int width, int height);

// The player's file the engine looks for: web/ruffle/ruffle.js beside the executable.
bool vnWebFlashPlayerInstalled();
