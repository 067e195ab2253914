// Shared inside the compositing area only.
#pragma once

// The row and resampling loops run with the widest vectors the CPU has, chosen at module start.
// This limits the choice to vectors of at most `widest` bytes (64 is the widest, 16 the baseline
// SSE2 loops, 0 the portable loops) and returns the width now in use by the row loops, so that
// tests can check every path this CPU has.
int qelComposeUseVectorsUpTo(int widest);

// The resampling loop's part of that choice; `width` is one the CPU runs.
void qelComposeUseBilinearUpTo(int width);
