// The scene's fog, told by the plug-in through Kv_Background (fog, ...)
// (docs/scene-extensions.md).
#pragma once

#include "toolkit/core/arg_cursor.h"

namespace kl {

// Reads one "fog" list from the start of a Kv_Background list into the
// database's fog record (replacing the one before) and returns the call's
// result.
int32_t fog_record(ArgCursor& c);

} // namespace kl
