// Toolkit memory (Kv_Alloc_Memory and friends): counted, with fault
// injection for tests.
#pragma once

#include <cstddef>

namespace kl {

// One counted allocation (the Kv_Alloc_Memory path): null when the
// injected failure hits or the system has no memory.
void* alloc_block(size_t size, bool clear);
// Releases a block from alloc_block; null is a no-op, a pointer the
// toolkit never handed out is reported and left alone.
void free_block(void* block);

// Clears the fault injection and the allocation counter (Kl_Host_Reset);
// live blocks stay, the plug-in may still own them.
void memory_reset_settings();

} // namespace kl
