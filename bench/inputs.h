// The benchmark's input files, written by the benchmark itself: LightWave 5
// objects (FORM/LWOB), the same objects as LWO2, and scenes (LWSC 1).
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct Object_Shape {
  int32_t points = 4096; // a square grid: points must be a square
  int32_t surfaces = 1;  // in bands of rows, each smoothed at 60 degrees
  bool lwo2 = false;     // the same geometry as a LightWave 6 object (FORM/LWO2)
  bool quads = false;    // one quad per cell instead of two triangles
};

// Writes a grid object of side*side points with two triangles (or one
// quad) per cell on a rippled surface, and returns the number of bytes
// written.
int64_t write_object(const std::string& path, const Object_Shape& shape);

// Triangles of the object written for the shape (two per quad).
int64_t triangles_of(const Object_Shape& shape);

struct Scene_Shape {
  int32_t objects = 100; // LoadObject lines
  int32_t files = 50;    // distinct object files, Objects/obj<N>.lwo
  int32_t keys = 20;     // keys of each object's motion
  int32_t lights = 2;
  bool spot_lights = false;         // spot lights, which aim at the scene's centre
  std::string files_prefix = "obj"; // object files are Objects/<prefix><N>.lwo
};

// Writes dir/Scenes/<name> and the object files it loads under dir/Objects
// (made once, reused); every third object is parented to the one before
// it; the lights and a camera.  Returns the scene's path.
std::string write_scene(const std::string& dir, const std::string& name, const Scene_Shape& shape,
                        const Object_Shape& object);

// The same scene as LightWave 9.5 and later write it (LWSC 5): each object
// a LoadObjectLayer with its id, nine channel envelopes (position and
// heading with `keys` linear keys, the rest one key), a nested block and a
// plug-in; every third object parented by ParentItem to the one before.
std::string write_scene_lwsc5(const std::string& dir, const std::string& name,
                              const Scene_Shape& shape, const Object_Shape& object);

} // namespace bench
