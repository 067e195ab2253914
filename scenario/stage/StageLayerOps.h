// The timed layer operations the stage gives its layers: a value reached over time ms, at once for
// a time of 0 or less.
#pragma once

class VNLayerBase;

void vnStageSetOffset(VNLayerBase* layer, int x, int y, int time);
void vnStageSetOpacity(VNLayerBase* layer, int opacity, int time);
void vnStageSetRotate(VNLayerBase* layer, int angle, int time);
void vnStageSetZoom(VNLayerBase* layer, int zoom, int time);
void vnStageSetBlur(VNLayerBase* layer, int type, int time);
