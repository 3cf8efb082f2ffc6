// Export of the database's scene (everything below "world") to glTF 2.0,
// through tinygltf: .glb with one binary chunk, or .gltf with its buffer
// and images written beside it.
#pragma once

#include "toolkit/db/database.h"
#include "toolkit/export/images.h"

#include <functional>
#include <string>
#include <vector>

namespace kl::gltf {

struct Export_Settings {
  // The file written.  The caller may pass a temporary name and rename it
  // afterwards: the files beside a .gltf are named after `name`.
  std::string target;
  std::string name;   // base of the side files; empty: the stem of target
  bool binary = true; // .glb; false: .gltf
  Image_Folders images;
  // Asked every few milliseconds of work (mesh building, image conversion,
  // writing); true stops the export, with Export_Result::stopped.
  std::function<bool()> stop;
  // Told the phase ("building meshes", "writing") and how much of it is
  // done, 0 to 100.
  std::function<void(const char* phase, int percent)> progress;
};

struct Export_Result {
  bool ok = false;
  std::string error;                 // why nothing usable was written
  std::vector<std::string> warnings; // each one line
  std::vector<std::string> written;  // side files written beside a .gltf
  std::vector<std::string> read;     // the image files read
  bool stopped = false;              // settings.stop asked for it
};

// True when the path names a .glb (binary) file, false for .gltf; `known`
// is false for any other ending.
bool binary_target(const std::string& path, bool& known);

Export_Result export_scene(const Database& d, const Export_Settings& settings);

} // namespace kl::gltf
