// The hand-over of the mesh arrays ("takeblocks"): a host that knows the
// word keeps the plug-in's blocks in place of a copy, stores the same
// primitives as a host that copies, and frees them when the records go.
#include "tests/support/lwob_writer.h"
#include "tests/support/object_run.h"
#include "toolkit/core/memory.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

namespace w = lwob;

namespace {

std::string three_surface_object() {
  std::vector<w::Point> points;
  for (int i = 0; i < 9; ++i)
    points.push_back({float(i), float(i % 2), float(i % 3)});
  return w::form(w::pnts(points) + w::srfs({"A", "B", "C"}) +
                 w::pols({{{0, 1, 2}, 1}, {{3, 4, 5, 6}, 2}, {{6, 7, 8}, 3}, {{8, 0, 4}, 1}}));
}

std::string one_surface_object() {
  std::vector<w::Point> points;
  for (int i = 0; i < 5; ++i)
    points.push_back({float(i), 1, float(i * i)});
  return w::form(w::pnts(points) + w::srfs({"A"}) + w::pols({{{0, 1, 2}, 1}, {{2, 3, 4}, 1}}));
}

struct Outcome {
  size_t held = 0;
  int32_t live = 0;
  std::string dump;
};

Outcome import(const std::string& bytes, int16_t explode, bool extensions) {
  Kl_Host_Reset();
  Kl_Host_Set_Extensions(extensions ? 1 : 0);
  object_run::Settings s;
  s.explode = explode;
  s.reset_host = false;
  const auto r = object_run::read_bytes(bytes, s);
  EXPECT_TRUE(r.ok) << r.printed;
  Outcome o{kl::held_block_count(), Kl_Host_Live_Blocks(), Kl_Host_Dump_Json()};
  Kl_Host_Reset();
  EXPECT_EQ(kl::held_block_count(), 0u) << "a reset frees the database's blocks";
  return o;
}

} // namespace

TEST(BlockHandover, TheHostTakesTheBlocksOnlyWhenItKnowsTheWord) {
  struct Case {
    const char* what;
    std::string bytes;
    int16_t explode;
    size_t held; // three arrays per primitive
  };
  const Case cases[] = {
      {"whole, one surface", one_surface_object(), 1, 3},
      {"whole, three surfaces", three_surface_object(), 0, 3},
      {"split into three parts", three_surface_object(), 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome taken = import(c.bytes, c.explode, true);
    const Outcome copied = import(c.bytes, c.explode, false);
    EXPECT_EQ(taken.held, c.held);
    EXPECT_EQ(copied.held, 0u);
    EXPECT_EQ(taken.live, copied.live) << "held blocks are not the plug-in's";
    EXPECT_EQ(taken.dump, copied.dump);
  }
  Kl_Host_Set_Extensions(1);
}
