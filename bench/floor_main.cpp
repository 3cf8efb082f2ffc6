// lw_floor SCENE CONTENT_DIR: the floor of a scene import as a whole
// process, for the comparison with lwimport in scripts/bench.sh.
#include "bench/floor.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lw_floor SCENE CONTENT_DIR\n");
    return 2;
  }
  bench::Flat_Scene scene;
  int64_t bytes = 0;
  int32_t objects = 0;
  if (!bench::floor_read_scene(argv[1], argv[2], scene, &bytes, &objects)) {
    std::fprintf(stderr, "lw_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("%d objects, %lld bytes\n", static_cast<int>(objects), static_cast<long long>(bytes));
  return 0;
}
