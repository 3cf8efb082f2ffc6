// Large PNTS and POLS chunks poll the host inside the chunk, so progress
// moves and a stop request is seen during one large object.
#include "tests/support/object_run.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A strip of `points` points (even) with two triangles per step.
std::string strip_object(int points) {
  std::vector<lwob::Point> p;
  for (int i = 0; i < points / 2; ++i) {
    p.push_back({static_cast<float>(i), 0.0f, 0.0f});
    p.push_back({static_cast<float>(i), 1.0f, 0.0f});
  }
  std::vector<lwob::Polygon> polygons;
  for (int i = 0; i + 1 < points / 2; ++i) {
    const auto a = static_cast<uint16_t>(2 * i), b = static_cast<uint16_t>(2 * i + 1);
    polygons.push_back({{a, b, static_cast<uint16_t>(a + 2)}});
    polygons.push_back({{b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(a + 2)}});
  }
  return lwob::form(lwob::pnts(p) + lwob::srfs({"Strip"}) + lwob::pols(polygons));
}

// The bytes_read field of each poll of the call log.
std::vector<long> poll_offsets(const object_run::Read& read) {
  std::vector<long> offsets;
  for (const std::string& line : calls_starting(read, "Import_IO_Check_For_Abort(")) {
    long size = 0, at = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "Import_IO_Check_For_Abort([%ld, %ld", &size, &at), 2)
        << line;
    offsets.push_back(at);
  }
  return offsets;
}

constexpr int kPoints = 20000; // PNTS 240,000 bytes, POLS 19,998 triangles of 10 bytes

TEST(ChunkPolls, LargeChunksPollEverySixtyFourKilobytes) {
  const auto read = object_run::read_bytes(strip_object(kPoints));
  ASSERT_TRUE(read.ok) << read.printed;
  const std::vector<long> at = poll_offsets(read);
  // One poll before each chunk (the direct read's offsets start after
  // "FORM"), three inside PNTS (240,000 bytes) and three inside POLS
  // (199,980 bytes), at the first polygon that ends 64 KiB or more on.
  const long pnts_data = 12 + 8;
  const long pnts_end = pnts_data + 12L * kPoints;
  int in_pnts = 0, in_pols = 0;
  for (long offset : at) {
    if (offset > pnts_data && offset < pnts_end)
      ++in_pnts;
    if (offset > pnts_end + 16 + 8)
      ++in_pols;
  }
  EXPECT_EQ(in_pnts, 3) << ::testing::PrintToString(at);
  EXPECT_EQ(in_pols, 3) << ::testing::PrintToString(at);
  EXPECT_EQ(at.size(), 9u) << ::testing::PrintToString(at);
  // The polls inside PNTS lie 64 KiB of data apart.
  for (size_t i = 1; i < at.size(); ++i) {
    if (at[i - 1] > pnts_data && at[i] < pnts_end) {
      EXPECT_EQ(at[i] - at[i - 1], 65536);
    }
  }
}

TEST(ChunkPolls, StopRequestedInsideAChunkEndsTheRead) {
  struct Case {
    const char* where;
    int32_t stop_at_poll; // polls: 1 before PNTS, 2..4 inside it, 5 SRFS, 6 POLS, 7..9 inside
  };
  const Case cases[] = {{"inside PNTS", 2}, {"inside POLS", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    object_run::Settings s;
    s.setup = [&] { Kl_Host_Set_Abort_After(c.stop_at_poll); };
    const auto read = object_run::read_bytes(strip_object(kPoints), s);
    Kl_Host_Set_Abort_After(0);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(poll_offsets(read).size(), static_cast<size_t>(c.stop_at_poll));
    EXPECT_TRUE(calls_starting(read, "Kv_Object_Define").empty());
  }
}

} // namespace
