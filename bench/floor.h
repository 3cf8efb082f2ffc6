// The floor: what any importer must do at least, read the file and decode
// its points and polygons into flat arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Flat_Mesh {
  std::vector<float> points;       // x, y, z per point
  std::vector<int32_t> counts;     // vertices per polygon
  std::vector<int32_t> indices;    // point numbers from 0
  std::vector<int16_t> surfaces;   // surface number per polygon
  std::vector<unsigned char> file; // the file's bytes, reused between reads
};

// The floor of a scene: every object's arrays kept, as any importer keeps
// them, the file buffer shared between the reads.
struct Flat_Scene {
  std::vector<Flat_Mesh> objects;
  std::vector<unsigned char> file;
};

// Reads an object file and decodes PNTS and POLS; false when the file
// cannot be read or is not FORM/LWOB.  Returns the file's size in *bytes.
bool floor_read(const std::string& path, Flat_Mesh& mesh, int64_t* bytes);

// The same into mesh's arrays, the file read into the given buffer.
bool floor_read(const std::string& path, Flat_Mesh& mesh, std::vector<unsigned char>& file,
                int64_t* bytes);

// The floor of a scene: reads the scene file, then floor_read of each
// LoadObject line's file (backslashes as separators, under content_dir)
// into arrays of its own.
bool floor_read_scene(const std::string& path, const std::string& content_dir, Flat_Scene& scene,
                      int64_t* bytes, int32_t* objects);

} // namespace bench
