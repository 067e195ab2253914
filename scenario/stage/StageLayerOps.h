// The timed layer operations the stage gives its layers: a value reached over time ms (at once for
// a time of 0 or less) and an animation module installed by kind. Every stage object goes through
// these, so the way a timed change reaches a layer is decided in one place.
#pragma once

class VNLayerBase;

void vnStageSetOffset(VNLayerBase* layer, int x, int y, int time);
void vnStageSetOpacity(VNLayerBase* layer, int opacity, int time);
void vnStageSetRotate(VNLayerBase* layer, int angle, int time);
void vnStageSetZoom(VNLayerBase* layer, int zoom, int time);
void vnStageSetBlur(VNLayerBase* layer, int type, int time);
// kind 0 move (p1, p2 the target, p3 the parabola's peak), 1 action, 2 rotate, 3 zoom, 4 mode,
// 5 effect; other kinds nothing. The module thread is not started.
void vnStageSetModule(VNLayerBase* layer, int kind, int type, int time, int p1, int p2, int p3);
