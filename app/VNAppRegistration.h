// What the executable registers before the platform's modules start: every layer's script types,
// and the screen and sound back ends it links besides the headless screen and the null device.
#pragma once

void vnRegisterProgram();
