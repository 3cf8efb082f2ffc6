#include "toolkit/core/arg_cursor.h"
#include "toolkit/db/database.h"

extern "C" KV_API int32_t Kv_Surface_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Surface", list, count);
  const char* name = nullptr;
  c.string(&name);
  c.end();
  if (c.ok() && !kl::db().surfaces.contains(name))
    kl::db().surfaces.add(name);
  return c.finish();
}
