// Kv_Primitive with "takeblocks": the host keeps the verticesperpoly, points
// and indices blocks in place of a copy when the call succeeds, leaves the
// word out of the call log, and frees the blocks when the records go.
#include "tests/support/toolkit_fixture.h"
#include "toolkit/core/memory.h"

#include <cstring>

namespace {

using BlockHandover = ToolkitTest;

// A mesh's arrays in toolkit blocks, as the plug-in sends them.
struct Blocks {
  int32_t* counts = nullptr;
  float* points = nullptr;
  int32_t* indices = nullptr;
};

template <class T> T* block_of(const std::vector<T>& v) {
  auto* b = static_cast<T*>(Kv_Alloc_Memory(0, 0, v.size() * sizeof(T)));
  std::memcpy(b, v.data(), v.size() * sizeof(T));
  return b;
}

Blocks blocks_of(const Mesh& m) {
  return {block_of(m.counts), block_of(m.points), block_of(m.indices)};
}

void free_blocks(const Blocks& b) {
  Kv_Free_Memory(b.counts);
  Kv_Free_Memory(b.points);
  Kv_Free_Memory(b.indices);
}

int32_t send_taken(const Mesh& m, const Blocks& b) {
  int32_t polygons = static_cast<int32_t>(m.counts.size());
  int32_t points = static_cast<int32_t>(m.points.size() / 3);
  int32_t offset = 0;
  return Kv_Primitive(tok("indexedpolygons"), tok("takeblocks"), tok("numpolygons"), &polygons, 1,
                      tok("verticesperpoly"), b.counts, 1, tok("indiceoffset"), &offset, 1,
                      tok("clockwise"), tok("enabled"), tok("off"), 1, tok("vertex"), &points,
                      b.points, b.indices, 1, tok("surfacelink"), nullptr, 1, 0);
}

Mesh quad() { return Mesh{{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {4}, {1, 2, 3, 4}}; }

} // namespace

TEST_F(BlockHandover, TakenBlocksAreStoredAsACopyWouldBeAndLoggedTheSame) {
  const Mesh m = quad();
  start_log();
  make_object("copied", m);
  const std::string copied_log = stop_log();

  const int32_t live = Kl_Host_Live_Blocks();
  const Blocks b = blocks_of(m);
  EXPECT_EQ(Kl_Host_Live_Blocks(), live + 3);
  start_log();
  ASSERT_EQ(Kv_Object_Define("taken", 0), 1);
  ASSERT_EQ(send_taken(m, b), 1);
  ASSERT_EQ(Kv_Object_End(0), 1);
  std::string taken_log = stop_log();
  EXPECT_EQ(kl::held_block_count(), 3u);
  EXPECT_EQ(Kl_Host_Live_Blocks(), live) << "the database's blocks are not the plug-in's";
  // The same call line, but for the object's name.
  taken_log.replace(taken_log.find("\"taken\""), 7, "\"copied\"");
  EXPECT_EQ(taken_log, copied_log);

  auto objects = dump()["objects"];
  EXPECT_EQ(find(objects, "taken")["primitives"], find(objects, "copied")["primitives"]);
  // The database reads the blocks themselves.
  b.points[0] = 7.0f;
  EXPECT_EQ(find(dump()["objects"], "taken")["primitives"][0]["points"][0][0], 7.0);

  // They are the host's now: the plug-in may not free them.
  Kv_Free_Memory(b.points);
  EXPECT_NE(printed_.find("ERR_BAD_MEMORY_BLOCK"), std::string::npos) << printed_;
  EXPECT_EQ(kl::held_block_count(), 3u);
  Kv_Remove(tok("object"), "taken", 0);
  Kl_Host_Reset();
  EXPECT_EQ(kl::held_block_count(), 0u);
}

TEST_F(BlockHandover, AFailedCallTakesNothing) {
  const Mesh m = quad();
  struct Case {
    const char* what;
    bool foreign_points, same_block, bad_index;
  };
  const Case cases[] = {
      {"points not from Kv_Alloc_Memory", true, false, false},
      {"one block given twice", false, true, false},
      {"an index outside the points", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Polygons of one vertex each, so that the counts block can stand for
    // the indices.
    Mesh sent = c.same_block ? Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 1, 1}, {1, 1, 1}} : m;
    if (c.bad_index)
      sent.indices[2] = 9;
    Blocks b = blocks_of(sent);
    std::vector<float> foreign = sent.points;
    Blocks given = b;
    if (c.foreign_points)
      given.points = foreign.data();
    if (c.same_block)
      given.indices = b.counts;
    const int32_t live = Kl_Host_Live_Blocks();
    ASSERT_EQ(Kv_Object_Define("o", 0), 1);
    EXPECT_EQ(send_taken(sent, given), 0);
    ASSERT_EQ(Kv_Object_End(0), 1);
    EXPECT_EQ(kl::held_block_count(), 0u);
    EXPECT_EQ(Kl_Host_Live_Blocks(), live);
    EXPECT_TRUE(find(dump()["objects"], "o")["primitives"].empty());
    free_blocks(b);
    Kl_Host_Reset();
  }
}

TEST_F(BlockHandover, AnAbortedRunFreesWhatItTookAndRestoresWhatCameBefore) {
  const Mesh m = quad();
  const Blocks before = blocks_of(m);
  ASSERT_EQ(Kv_Object_Define("before", 0), 1);
  ASSERT_EQ(send_taken(m, before), 1);
  ASSERT_EQ(Kv_Object_End(0), 1);
  const std::string at_start = Kl_Host_Dump_Json();

  Import_IO_Initialize("run", nullptr);
  const Blocks during = blocks_of(m);
  ASSERT_EQ(Kv_Object_Define("during", 0), 1);
  ASSERT_EQ(send_taken(m, during), 1);
  ASSERT_EQ(Kv_Object_End(0), 1);
  EXPECT_EQ(kl::held_block_count(), 6u);
  Import_IO_Abort_Cleanup();
  // The snapshot holds its own copy: every taken block is freed.
  EXPECT_EQ(kl::held_block_count(), 0u);
  EXPECT_EQ(Kl_Host_Dump_Json(), at_start);
  Import_IO_Abort_Cleanup();
  EXPECT_EQ(Kl_Host_Dump_Json(), at_start);
  Import_IO_Cleanup();
  EXPECT_EQ(Kl_Host_Dump_Json(), at_start);
}
