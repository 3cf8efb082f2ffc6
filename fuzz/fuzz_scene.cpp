// A whole converter run on scene text read from memory, beside a fixed set
// of small object files the scene may load (cube.lwo, objects/ball.lwo):
// its LoadObject lines still open those files.
#include "fuzz/fuzz_common.h"

#include "tests/support/lwob_writer.h"

#include <sys/stat.h>

namespace {

// A tetrahedron with two surfaces.
std::string small_object() {
  using namespace lwob;
  const std::vector<Polygon> faces = {
      {{0, 1, 2}, 1}, {{0, 1, 3}, 1}, {{0, 2, 3}, 2}, {{1, 2, 3}, 2}};
  return form(pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) + srfs({"Red", "Blue"}) +
              pols(faces));
}

void setup_objects() {
  static bool done = false;
  if (done)
    return;
  done = true;
  const std::string obj = small_object();
  const auto* bytes = reinterpret_cast<const uint8_t*>(obj.data());
  fuzz::write_file("cube.lwo", bytes, obj.size());
  mkdir((fuzz::scratch_dir() + "/objects").c_str(), 0700);
  fuzz::write_file("objects/ball.lwo", bytes, obj.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup_objects();
  fuzz::reset_host();
  // The content directory is the scratch folder, so relative names resolve.
  Kl_Host_Set_Search_Path("KL_SEARCHPATH_DEFAULT", fuzz::scratch_dir().c_str());
  fuzz::run_converter_on(fuzz::scratch_dir() + "/input.lws", data, size);
  fuzz::check_database();
  return 0;
}
