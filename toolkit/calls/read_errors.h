// Where the plug-in met a read error, told through
// Kv_Option (readerror, ...) (docs/scene-extensions.md).
#pragma once

#include "toolkit/core/arg_cursor.h"

namespace kl {

// Reads one "readerror" record from the start of a Kv_Option list and
// returns the call's result.  The record is left out of the call log.
int32_t read_error_record(ArgCursor& c);

} // namespace kl
