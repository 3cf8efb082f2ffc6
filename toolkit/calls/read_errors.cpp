// Kv_Option (readerror, "path", int32* offset, 0): the file and the byte
// offset of a read error, handed to the host program's sink when it set one.
#include "toolkit/calls/read_errors.h"

#include "host/kv_toolkit.h"
#include "toolkit/host_control.h"

namespace kl {
namespace {

Kl_Host_Read_Error_Sink g_sink = nullptr;
void* g_sink_user = nullptr;

} // namespace

int32_t read_error_record(ArgCursor& c) {
  c.skip_log();
  const char* path = nullptr;
  const int32_t* offset = nullptr;
  if (c.word("readerror") && c.string(&path))
    c.ints_in(&offset, 1);
  c.end();
  if (c.ok() && g_sink && offset)
    g_sink(path ? path : "", *offset, g_sink_user);
  return c.finish();
}

} // namespace kl

extern "C" KV_API void Kl_Host_Set_Read_Error_Sink(Kl_Host_Read_Error_Sink sink, void* user) {
  kl::g_sink = sink;
  kl::g_sink_user = user;
}
