// The engine's event hook: turns the window's key, mouse and window events into the engine's
// input events and menu commands. vnMain registers it around each engine run with the mask of
// the window, key and mouse classes; the hook's user word is the engine.
#pragma once
#include <cstdint>

struct QelEvent;

constexpr uint32_t kVnInputListenerMask = 0x07000000;

// 1 for a menu command or a close request, which it handles itself; 0 otherwise.
int vnInputListener(QelEvent* event, void* engine);
