// PNTS: the object's points.
#include "plugin/common/buffered_reader.h"
#include "plugin/common/report.h"
#include "plugin/object/object_data.h"

bool lw_read_PNTS_chunk(LW_Reader* stream, int32_t n) {
  LW_Object_Data& d = lw_object_data;
  // A second PNTS chunk starts the points afresh.
  lw_free(d.vertices);
  d.vertex_count = n / 12;
  d.vertices = static_cast<float*>(
      lw_alloc_or_fatal(0, static_cast<size_t>(d.vertex_count) * 3 * sizeof(float),
                        "Out of memory while allocating vertex array"));
  if (!d.vertices) {
    d.vertex_count = 0;
    return false;
  }
  // Only whole points are stored; the bytes of a partial last point are
  // left to read_LWOB, which passes over the rest of the chunk.
  // In slices of kPollBytes, with a poll of the host between them.
  constexpr int32_t kSlice = kPollBytes / 4;
  const int32_t values = d.vertex_count * 3;
  for (int32_t done = 0; done < values; done += kSlice) {
    if (done > 0 && !lw_poll_host(stream))
      return false;
    const int32_t count = values - done < kSlice ? values - done : kSlice;
    if (!get_FLOAT(stream, count, d.vertices + done))
      return false;
  }
  lw_trace("\tPNTS chunk: Number of vertex coordinates = %ld\n", static_cast<long>(d.vertex_count));
  if (lw_tracing())
    for (int32_t i = 0; i < d.vertex_count; ++i) {
      const float* p = d.vertices + 3 * i;
      lw_trace("\t\t%ld = (%g, %g, %g)\n", static_cast<long>(i), p[0], p[1], p[2]);
    }
  return true;
}
