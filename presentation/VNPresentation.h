// The presentation layer's entry for the executable and tests: its script types and the display
// factory the engine builds its display through.
#pragma once

// Registers the presentation's script types ("Display", "Layer", "TextLayer", "VNTextContext", the
// widgets). Calling it again changes nothing.
void vnRegisterPresentationTypes();
// Registers the types and makes VNDisplay the display of every engine created afterwards.
void vnInstallPresentation();
