// lw_bench_inputs DIR [KIND]: writes an input of the whole-process
// comparison under DIR and prints its path.
//   twenty    (the default) Scenes/twenty.lws: 20 objects of 65,536 points
//             (three smoothed surfaces), each its own file
//   triangles Scenes/triangles.lws: 8 objects of 130,050 triangles, two
//             surfaces, each its own file
//   quads     Scenes/quads.lws: 16 objects of 65,025 quads, two surfaces
//   spot2, spot50
//             Scenes/spotN.lws: 2,000 instances of 50 objects of 256 points
//             and N spot lights
//   large     Objects/large.lwo: one object of 1,048,576 points and
//             2,088,450 triangles, one smoothed surface
#include "bench/inputs.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr,
                 "usage: lw_bench_inputs DIR [twenty|triangles|quads|spot2|spot50|large]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string kind = argc == 3 ? argv[2] : "twenty";
  try {
    bench::Scene_Shape scene;
    bench::Object_Shape object;
    std::string name = kind + ".lws";
    if (kind == "twenty") {
      scene.objects = scene.files = 20;
      object.points = 65536;
      object.surfaces = 3;
    } else if (kind == "triangles" || kind == "quads") {
      scene.objects = scene.files = kind == "quads" ? 16 : 8;
      scene.keys = 1;
      scene.files_prefix = kind;
      object.points = 65536;
      object.surfaces = 2;
      object.quads = kind == "quads";
    } else if (kind == "spot2" || kind == "spot50") {
      scene.objects = 2000;
      scene.keys = 1;
      scene.lights = kind == "spot2" ? 2 : 50;
      scene.spot_lights = true;
      scene.files_prefix = "small";
      object.points = 256;
    } else if (kind == "large") {
      object.points = 16 * 65536;
      const std::string objects = dir + "/Objects";
      std::filesystem::create_directories(objects);
      const std::string path = objects + "/large.lwo";
      if (!std::filesystem::exists(path))
        bench::write_object(path, object);
      std::printf("%s\n", path.c_str());
      return 0;
    } else {
      std::fprintf(stderr, "lw_bench_inputs: unknown kind %s\n", kind.c_str());
      return 2;
    }
    std::printf("%s\n", bench::write_scene(dir, name, scene, object).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lw_bench_inputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
