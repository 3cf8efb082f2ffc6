#include "toolkit/core/memory.h"

#include "host/kv_toolkit.h"
#include "toolkit/core/output.h"
#include "toolkit/host_control.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

namespace kl {
namespace {

// Blocks handed out and not yet freed, each with whether the database holds
// it (taken over from the plug-in); a hashed table keeps every call O(1) and
// lets a foreign or doubly freed pointer be caught instead of passed to
// free().  Never destroyed, as the database frees its blocks at exit too.
std::unordered_map<void*, bool>& live_blocks() {
  static auto* blocks = new std::unordered_map<void*, bool>;
  return *blocks;
}
int32_t g_held_count = 0;

int32_t g_alloc_count = 0;
int32_t g_fail_countdown = 0; // 0: no failure pending

// Counts one allocation attempt; true when this one is to fail.
bool injected_failure() {
  ++g_alloc_count;
  if (g_fail_countdown > 0 && --g_fail_countdown == 0)
    return true;
  return false;
}

// Zero-byte requests get a real one-byte block, so every success is a
// distinct pointer the caller can free.
size_t real_size(size_t size) { return size ? size : 1; }

// Records a new block; false when the table itself has no room (nothing may
// throw through the C interface).
bool track(void* p) {
  try {
    live_blocks().emplace(p, false);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

} // namespace

void* alloc_block(size_t size, bool clear) {
  if (injected_failure())
    return nullptr;
  void* p = clear ? std::calloc(1, real_size(size)) : std::malloc(real_size(size));
  if (p && !track(p)) {
    std::free(p);
    return nullptr;
  }
  return p;
}

void free_block(void* block) {
  if (!block)
    return;
  auto it = live_blocks().find(block);
  if (it == live_blocks().end() || it->second) {
    report_toolkit_error(4, "ERR_BAD_MEMORY_BLOCK", "Kv_Free_Memory()",
                         "the block was not allocated by the toolkit or is already freed");
    return;
  }
  live_blocks().erase(it);
  std::free(block);
}

bool can_hold_block(const void* block) {
  auto it = live_blocks().find(const_cast<void*>(block));
  return it != live_blocks().end() && !it->second;
}

void hold_block(void* block) {
  auto it = live_blocks().find(block);
  if (it != live_blocks().end() && !it->second) {
    it->second = true;
    ++g_held_count;
  }
}

void free_held_block(void* block) {
  auto it = live_blocks().find(block);
  if (it == live_blocks().end() || !it->second)
    return;
  live_blocks().erase(it);
  --g_held_count;
  std::free(block);
}

size_t held_block_count() { return static_cast<size_t>(g_held_count); }

void memory_reset_settings() {
  g_alloc_count = 0;
  g_fail_countdown = 0;
}

} // namespace kl

extern "C" {

KV_API void* Kv_Alloc_Memory(int32_t kind, int32_t clear, size_t size) {
  (void)kind; // every kind comes from the same heap
  return kl::alloc_block(size, clear != 0);
}

KV_API void* Kv_Realloc_Memory(int32_t kind, void* block, size_t size) {
  (void)kind;
  if (!block)
    return kl::alloc_block(size, false);
  auto& blocks = kl::live_blocks();
  auto it = blocks.find(block);
  if (it == blocks.end() || it->second) {
    kl::report_toolkit_error(4, "ERR_BAD_MEMORY_BLOCK", "Kv_Realloc_Memory()",
                             "the block was not allocated by the toolkit or is already freed");
    return nullptr;
  }
  // A failed resize leaves the old block valid and owned by the caller.
  if (kl::injected_failure())
    return nullptr;
  void* p = std::realloc(block, kl::real_size(size));
  if (!p)
    return nullptr;
  // The old pointer is gone once realloc succeeds: its entry is taken out by
  // iterator and reused for the new pointer, so nothing is allocated (and
  // nothing can fail) after the block has moved.
  auto node = blocks.extract(it);
  node.key() = p;
  blocks.insert(std::move(node));
  return p;
}

KV_API void Kv_Free_Memory(void* block) { kl::free_block(block); }

KV_API void Kl_Host_Set_Fail_Alloc(int32_t n) { kl::g_fail_countdown = n > 0 ? n : 0; }

KV_API int32_t Kl_Host_Alloc_Count(void) { return kl::g_alloc_count; }

KV_API void Kl_Host_Reset_Alloc_Count(void) { kl::g_alloc_count = 0; }

// The database's blocks are not the plug-in's: they are not counted.
KV_API int32_t Kl_Host_Live_Blocks(void) {
  return static_cast<int32_t>(kl::live_blocks().size()) - kl::g_held_count;
}

} // extern "C"
