// The game header of the classic reading (GameHeader.h lays it out).
#pragma once

#include <cstdint>

#include "header/GameHeader.h"

struct DiagnosticSink;
struct ReplayFile;

// Walks the game header of file->data into info. The caller has released the
// previous contents with ReleaseGameInfo; the parse clears the members without
// releasing. *dataStart receives absolute offsets as the walk goes and, on success,
// the offset of the first replay data block (it may lie beyond the data). Returns
// false when file or its data is null, when memory runs out, when playerCount is
// negative, or when a read would pass the end of the data (a dataStart beyond it
// is fine: skipped bytes are not read); what was made until then stays in info until
// ReleaseGameInfo. *dataStart is untouched when the failure comes before the game
// name.
// Diagnostics go to sink (null: the default one).
bool ParseGameHeader(GameInfo* info, const ReplayFile* file, int32_t* dataStart,
                     const DiagnosticSink* sink = nullptr);
