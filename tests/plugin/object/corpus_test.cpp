// Object files written by other tools, with the statistics an import of
// each prints.
#include "tests/support/object_run.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TEST(Corpus, ObjectsReadWithTheirStatistics) {
  const std::filesystem::path dir = std::filesystem::path(LW_CORPUS_DIR) / "objects";
  std::ifstream table(dir / "expected.tsv");
  if (!table)
    GTEST_SKIP() << "no corpus at " << dir;
  std::string line;
  std::getline(table, line); // header
  int files = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string file;
    int polygons = 0, points = 0, indices = 0, surfaces = 0;
    if (!(fields >> file >> polygons >> points >> indices >> surfaces))
      continue;
    SCOPED_TRACE(file);
    ++files;
    // The whole converter run prints them.
    auto run = harness::convert((dir / file).string());
    EXPECT_EQ(run.result, 0) << run.printed;
    EXPECT_EQ(run.printed, "\nLightwave import parsing statistics:\n"
                           "\tPolygons            = " +
                               std::to_string(polygons) + "\n" +
                               "\tVertex coordinates  = " + std::to_string(points) + "\n" +
                               "\tVertex indices      = " + std::to_string(indices) + "\n" +
                               "\tSurface definitions = " + std::to_string(surfaces) + "\n");
    for (int16_t explode : {0, 1}) {
      object_run::Settings s;
      s.explode = explode;
      auto r = object_run::read_path((dir / file).string(), s);
      EXPECT_TRUE(r.ok) << r.printed;
      EXPECT_FALSE(r.fatal);
      EXPECT_EQ(r.polygons, polygons);
      EXPECT_EQ(r.vertices, points);
      EXPECT_EQ(r.indices, indices);
      EXPECT_EQ(r.surfaces, surfaces);
      // Every surface of these files has polygons: one mesh each when split.
      EXPECT_EQ(r.meshes, explode && surfaces > 1 ? surfaces : 1) << "meshes";
    }
  }
  EXPECT_GT(files, 0);
}
