// Images for the export: found in the folders a scene may use, proven to be
// images by their signature and a full decode, and given as PNG or JPEG.
#pragma once

#include <string>
#include <vector>

namespace kl::gltf {

struct Image_Folders {
  std::string scene_dir;                // the folder of the imported file
  std::string content_dir;              // the LightWave content folder, when known
  std::vector<std::string> search_path; // the host's search path
  bool allow_elsewhere = false;         // a named file outside these folders may be used
};

struct Loaded_Image {
  bool ok = false;
  std::string path;                 // the file used
  std::string mime;                 // "image/png" or "image/jpeg"
  std::vector<unsigned char> bytes; // as in the file (PNG, JPEG) or converted to PNG
  bool converted = false;
  std::string problem; // why it cannot be used, when not ok
  std::string note;    // what a user should know of an image that is used
};

// The decoded pixels of one image may take at most this much memory (four
// bytes a pixel: 8192 x 8192); a larger image is refused before decoding.
constexpr unsigned long long kMaxImagePixelBytes = 256ull << 20;
// Above this many pixels on a side an image is used with a warning: viewers
// and graphics cards may refuse it.
constexpr int kLargeImageSide = 8192;

// The kind a file's first bytes and name show: "png", "jpeg", "ilbm", "tga",
// "bmp", "pcx", "gif", or "" for none of them.
std::string image_kind(const std::vector<unsigned char>& head, const std::string& name);

// Finds the image a scene names (LightWave paths with drive letters and
// backslashes included) and loads it.
Loaded_Image load_image(const std::string& name, const Image_Folders& folders);

struct Rgba_Image {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels; // RGBA, rows from the top
};

// Decodes a PNG or JPEG file's bytes (what load_image gives) through the
// same decoders; false when they do not decode.
bool decode_rgba(const std::vector<unsigned char>& bytes, Rgba_Image& out);

// The image as PNG bytes, empty when it cannot be written.
std::vector<unsigned char> encode_png(const Rgba_Image& image);

// Decodes bytes of the given kind fully; PNG and JPEG are kept as they are
// when they decode without a fault, the others (and a PNG or JPEG that
// needed repair) become PNG.
Loaded_Image decode_image(const std::vector<unsigned char>& bytes, const std::string& kind);

} // namespace kl::gltf
