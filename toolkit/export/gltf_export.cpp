// The export's entry and the container: the parts built in order, then
// the model written as a .glb (one binary chunk) or a .gltf with its
// buffer beside it.
#include "toolkit/export/gltf_export.h"

#include "toolkit/export/builder.h"
#include "toolkit/export/text.h"

#include "toolkit/core/checked_file.h"

#include <filesystem>
#include <sstream>

namespace kl::gltf {

namespace fs = std::filesystem;
using nlohmann::json;

bool binary_target(const std::string& path, bool& known) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  known = ext == ".glb" || ext == ".gltf";
  return ext == ".glb";
}

namespace {

// The model as glTF JSON without its buffer's bytes (which the model does
// not hold: they are the builder's Bin): tinygltf serialises every other
// part; the buffer's entry is set here, so the bytes are never copied or
// encoded.
std::string model_json(tinygltf::Model& m, size_t bin_bytes, const std::string& bin_uri,
                       int indent) {
  std::ostringstream text;
  tinygltf::TinyGLTF writer;
  writer.SetImageWriter(nullptr, nullptr);
  const bool ok = writer.WriteGltfSceneToStream(&m, text, false, false);
  if (!ok)
    return "";
  json j = json::parse(text.str());
  if (!m.buffers.empty()) {
    json& b = j["buffers"][0];
    b.erase("uri");
    b["byteLength"] = bin_bytes;
    if (!bin_uri.empty())
      b["uri"] = bin_uri;
  }
  return j.dump(indent);
}

// Writes the buffer in pieces of 4 MiB (a few milliseconds each), polling
// after each.
bool write_polled(Checked_File& f, const Bin& bin, Poller& poll) {
  constexpr size_t kPiece = 4 << 20;
  for (const std::vector<unsigned char>& block : bin.blocks)
    for (size_t at = 0; at < block.size(); at += kPiece) {
      const size_t n = std::min(kPiece, block.size() - at);
      if (!f.write(block.data() + at, n))
        return false;
      poll.steps((n >> 16) + 1);
    }
  return true;
}

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xff);
}

} // namespace

static Export_Result export_unguarded(const Database& d, const Export_Settings& s) {
  Export_Result r;
  Builder b(d, s);
  const fs::path target(s.target);
  b.side_dir = target.parent_path().empty() ? "." : target.parent_path().string();
  b.side_name = s.name.empty() ? target.stem().string() : s.name;
  b.m.scenes.emplace_back();
  b.m.scenes[0].name = "Scene";
  b.m.defaultScene = 0;
  try {
    size_t faces = 0;
    d.objects.each([&](const Object& o) {
      for (const IndexedPolygons& p : o.primitives)
        faces += p.verts_per_poly.size();
    });
    b.poll.phase("building meshes", faces);
    set_up_time(b);
    add_instances(b);
    add_cameras(b);
    add_lights(b);
    if (!b.animation.channels.empty()) {
      b.animation.name = "scene";
      b.m.animations.push_back(b.animation);
    }
    warn_extras(b);
    r.read = b.read;
    if (!b.write_error.empty()) {
      r.error = b.write_error;
      r.written = std::move(b.written);
      return r;
    }
    if (b.bin.size == 0)
      b.m.buffers.clear();
    utf8_model(b.m);
    const size_t bin_bytes = b.bin.size;
    const std::string bin_name = b.side_name + ".bin";
    const std::string text =
        model_json(b.m, bin_bytes, s.binary ? "" : bin_name, s.binary ? -1 : 2);
    if (text.empty()) {
      r.error = "cannot write " + s.target;
      return r;
    }
    b.poll.phase("writing", (bin_bytes >> 16) + 1);
    Checked_File f;
    bool ok = f.open(s.target);
    if (s.binary) {
      // The GLB container: header, the JSON chunk padded with spaces, the
      // binary chunk padded with zeros.
      const size_t json_pad = (4 - text.size() % 4) % 4, bin_pad = (4 - bin_bytes % 4) % 4;
      const uint64_t total =
          12 + 8 + text.size() + json_pad + (bin_bytes ? 8 + bin_bytes + bin_pad : 0);
      if (total > 0xffffffffu) {
        r.error = "cannot write " + s.target + ": the scene is larger than a .glb can hold (4 GiB)";
        return r;
      }
      std::string head = "glTF";
      put_u32(head, 2);
      put_u32(head, static_cast<uint32_t>(total));
      put_u32(head, static_cast<uint32_t>(text.size() + json_pad));
      head += "JSON";
      ok = ok && f.write(head) && f.write(text) && f.write(std::string(json_pad, ' '));
      if (bin_bytes) {
        std::string chunk;
        put_u32(chunk, static_cast<uint32_t>(bin_bytes + bin_pad));
        chunk += std::string("BIN\0", 4);
        ok = ok && f.write(chunk) && write_polled(f, b.bin, b.poll) &&
             f.write(std::string(bin_pad, '\0'));
      }
      ok = f.close() && ok;
      if (!ok) {
        r.error = "cannot write " + s.target + ": " + f.reason();
        return r;
      }
    } else {
      ok = ok && f.write(text);
      ok = f.close() && ok;
      if (!ok) {
        r.error = "cannot write " + s.target + ": " + f.reason();
        return r;
      }
      if (bin_bytes) {
        const std::string path = (fs::path(b.side_dir) / bin_name).string();
        Checked_File bf;
        if (!(bf.open(path) && write_polled(bf, b.bin, b.poll) && bf.close())) {
          r.error = "cannot write " + path + ": " + bf.reason();
          r.written = std::move(b.written);
          return r;
        }
        b.written.push_back(path);
      }
    }
    b.poll.check();
  } catch (const Stopped&) {
    r.stopped = true;
    r.error = "stopped";
    r.written = std::move(b.written);
    return r;
  }
  r.ok = true;
  r.warnings = std::move(b.warnings);
  // Warnings quote names from the files: one line each, UTF-8.
  for (std::string& w : r.warnings)
    w = printable(w);
  r.written = std::move(b.written);
  return r;
}

// Nothing thrown inside the export leaves it: the caller gets an error.
Export_Result export_scene(const Database& d, const Export_Settings& s) {
  Export_Result r;
  try {
    return export_unguarded(d, s);
  } catch (const std::bad_alloc&) {
    r.error = "out of memory";
  } catch (const std::exception& e) {
    r.error = "internal error: " + printable(e.what());
  } catch (...) {
    r.error = "internal error";
  }
  return r;
}

} // namespace kl::gltf