// Out of memory at every allocation of a read: a fatal report through the
// run's recovery point, and nothing left behind for later runs.
#include "tests/support/object_run.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

namespace w = lwob;

TEST(OutOfMemory, EveryAllocationFailsCleanly) {
  std::vector<w::Point> points;
  for (int i = 0; i < 10; ++i)
    points.push_back({float(i), 0, float(i % 3)});
  const std::string bytes = w::form(w::pnts(points) + w::srfs({"A", "B", "C"}) +
                                    w::pols({{{6, 2, 8}, 1}, {{0, 1, 2}, 2, {{{3, 4, 5}, 2}}}}));
  for (bool release_on_fatal : {true, false}) {
    object_run::Settings clean;
    const auto good = object_run::read_bytes(bytes, clean);
    ASSERT_TRUE(good.ok) << good.printed;
    const int32_t baseline = Kl_Host_Live_Blocks();

    int fatal_runs = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) +
                   (release_on_fatal ? "" : ", released later"));
      object_run::Settings s;
      s.release_on_fatal = release_on_fatal;
      s.setup = [n] { Kl_Host_Set_Fail_Alloc(n); };
      auto r = object_run::read_bytes(bytes, s);
      if (r.ok) {
        EXPECT_EQ(r.dump, good.dump) << "no allocation was left to fail";
        break;
      }
      if (r.fatal) {
        ++fatal_runs;
        EXPECT_EQ(r.printed.rfind("Out of memory while ", 0), 0u) << r.printed;
        EXPECT_EQ(r.printed.find('\n'), std::string::npos) << "one message: " << r.printed;
        EXPECT_EQ(r.dump["objects"].size(), 0u) << "the abort restores the database";
      }
      if (!release_on_fatal)
        object_run::read_bytes(bytes, clean); // its entry releases what the fatal read held
      EXPECT_EQ(Kl_Host_Live_Blocks(), baseline) << r.printed;
      ASSERT_LT(n, 200);
    }
    EXPECT_GT(fatal_runs, 10);
  }
}
