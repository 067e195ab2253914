// A streamed sound: the QelSoundSource a mixer track pulls from, over a stream buffer whose worker
// decodes ahead. The sound is never decoded whole.
#pragma once
#include <cstdint>

struct QelSoundSource;
struct QelStreamBuffer;

// Loop modes: 0 none, 1 whole, 2 from start to end in samples, 3 the same in milliseconds (a range
// whose end is not after its start plays as no loop); other modes are 0. Null only when the
// buffer cannot be made: a name that does not open, or opens no decoder, still gives a stream,
// which delivers nothing and reports its end at once (query 2).
QelSoundSource* qelSoundStreamCreate(const char* name, int loopMode, int loopStart, int loopEnd);
// Milliseconds of a stream that does not loop: its own sample count over its rate where the
// decoder tells it (an Ogg file's last granule position, an "adp" file's whole words), else size x
// 8000 / nominal bit rate; 0 otherwise (looping streams, chains, other sources).
int qelSoundStreamGetLength(QelSoundSource* source);
// The stream's buffer, or null for a source that is not a stream.
QelStreamBuffer* qelSoundStreamBuffer(QelSoundSource* source);
