// Toolkit memory (Kv_Alloc_Memory and friends): counted, with fault
// injection for tests.
#pragma once

#include "host/kv_types.h"

#include <cstddef>

namespace kl {

// One counted allocation (the Kv_Alloc_Memory path): null when the
// injected failure hits or the system has no memory.
void* alloc_block(size_t size, bool clear);
// Releases a block from alloc_block; null is a no-op, a pointer the
// toolkit never handed out is reported and left alone.
void free_block(void* block);

// Blocks the database takes over from the plug-in (Kv_Primitive's
// "takeblocks"): whether a block is a live one the plug-in still owns; marks
// it held (no allocation, nothing can fail); frees a held one.  The plug-in
// may not free or resize a held block, and it is not counted live.
bool can_hold_block(const void* block);
void hold_block(void* block);
KV_API void free_held_block(void* block);
// How many blocks the database holds (for tests).
KV_API size_t held_block_count();

// Clears the fault injection and the allocation counter (Kl_Host_Reset);
// live blocks stay, the plug-in may still own them.
void memory_reset_settings();

} // namespace kl
