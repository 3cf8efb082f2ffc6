// Import, then the glTF export of what was imported.  An input that is an
// object file (FORM ... LWOB) is imported as it is; any other input is an
// image, named by a small textured object, so every decoder the export
// uses (PNG, JPEG, Targa, BMP, GIF, ILBM, PCX) meets fuzzed bytes.
#include "fuzz/fuzz_common.h"

#include "tests/support/lwob_writer.h"
#include "toolkit/db/database_view.h"
#include "toolkit/export/gltf_export.h"

#include <cstdlib>
#include <cstring>

namespace {

// A square planar-mapped with the image "fuzzed.tga": the image kind comes
// from the signature, and Targa, which has none, from the name.
std::string textured_square() {
  namespace w = lwob;
  const std::string surface = w::sub_chunk("CTEX", w::name("Planar Image Map")) +
                              w::sub_chunk("TIMG", w::name("fuzzed.tga")) +
                              w::sub_chunk("TFLG", w::u16(0x0004)) +
                              w::sub_chunk("TSIZ", w::f32(2) + w::f32(2) + w::f32(2));
  return w::form(w::pnts({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}) + w::srfs({"Label"}) +
                 w::pols({{{3, 2, 1, 0}, 1}}) + w::surf("Label", surface));
}

bool is_object(const uint8_t* data, size_t size) {
  return size >= 12 && std::memcmp(data, "FORM", 4) == 0 &&
         (std::memcmp(data + 8, "LWOB", 4) == 0 || std::memcmp(data + 8, "LWO2", 4) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_host();
  if (is_object(data, size)) {
    fuzz::run_converter_on(fuzz::scratch_dir() + "/input.lwo", data, size);
  } else {
    // The export reads the image from its file.
    fuzz::write_file("fuzzed.tga", data, size);
    const std::string square = textured_square();
    fuzz::run_converter_on(fuzz::scratch_dir() + "/square.lwo",
                           reinterpret_cast<const uint8_t*>(square.data()), square.size());
  }
  fuzz::check_database();
  kl::gltf::Export_Settings s;
  s.target = fuzz::scratch_dir() + "/out.glb";
  s.images.scene_dir = fuzz::scratch_dir();
  // The export fails only when its file cannot be written; anything else,
  // an internal error above all, is a finding.
  const kl::gltf::Export_Result r = kl::gltf::export_scene(kl::database_view(), s);
  if (!r.ok) {
    std::fprintf(stderr, "the export failed: %s\n", r.error.c_str());
    std::abort();
  }
  for (const std::string& w : r.warnings)
    for (const char c : w)
      if (static_cast<unsigned char>(c) < 0x20) {
        std::fprintf(stderr, "a warning holds a control character: %s\n", w.c_str());
        std::abort();
      }
  return 0;
}
