// A whole converter run on scene text, beside a fixed set of small object
// files the scene may load (cube.lwo, objects/ball.lwo).
#include "fuzz/fuzz_common.h"

#include <sys/stat.h>

#include <cstring>

namespace {

void put_be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    s += static_cast<char>((v >> shift) & 0xFF);
}
void put_be16(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
void put_float(std::string& s, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put_be32(s, bits);
}
void chunk(std::string& form, const char* id, const std::string& body) {
  form.append(id, 4);
  put_be32(form, static_cast<uint32_t>(body.size()));
  form += body;
  if (body.size() % 2)
    form += '\0';
}

// A tetrahedron with two surfaces.
std::string small_object() {
  std::string pnts, srfs, pols;
  const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& p : pts)
    for (float v : p)
      put_float(pnts, v);
  srfs.append("Red\0Blue\0\0", 10);
  const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (int i = 0; i < 4; ++i) {
    put_be16(pols, 3);
    for (int v : faces[i])
      put_be16(pols, static_cast<uint16_t>(v));
    put_be16(pols, static_cast<uint16_t>(i < 2 ? 1 : 2));
  }
  std::string form = "LWOB";
  chunk(form, "PNTS", pnts);
  chunk(form, "SRFS", srfs);
  chunk(form, "POLS", pols);
  std::string file = "FORM";
  put_be32(file, static_cast<uint32_t>(form.size()));
  return file + form;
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
  const std::string path = fuzz::write_file("input.lws", data, size);
  fuzz::run_converter(path);
  fuzz::check_dump();
  return 0;
}
