// Where layers get pictures by name: an image file, an Image row or an animation of the game.
#pragma once

class VNEngine;
struct ImageBuffer;

// The still picture called name, as a new reference; null when there is none or the name is an
// animation (the lookup reports a missing name in the log).
ImageBuffer* vnLayerLookUpImage(VNEngine* engine, const char* name);
