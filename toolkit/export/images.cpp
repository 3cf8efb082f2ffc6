#include "toolkit/export/images.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kl::gltf {
namespace {

namespace fs = std::filesystem;

// Larger files are not taken as images of an old scene.
constexpr std::uintmax_t kMaxImageBytes = 256u << 20;

std::string lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool starts(const std::vector<unsigned char>& b, size_t at, const char* text) {
  for (size_t i = 0; text[i]; ++i)
    if (at + i >= b.size() || b[at + i] != static_cast<unsigned char>(text[i]))
      return false;
  return true;
}

// The tails of a LightWave path, longest first: "C:\a\b\c.iff" gives
// "a/b/c.iff", "b/c.iff" and "c.iff".
std::vector<std::string> tails(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.size() > 1 && name[1] == ':')
    name = name.substr(2);
  while (!name.empty() && name.front() == '/')
    name.erase(0, 1);
  std::vector<std::string> out;
  size_t at = 0;
  while (at < name.size()) {
    // A tail that climbs out of its folder would leave the folders searched.
    const std::string tail = name.substr(at);
    const bool climbs = tail == ".." || tail.rfind("../", 0) == 0 ||
                        tail.find("/../") != std::string::npos ||
                        (tail.size() >= 3 && tail.compare(tail.size() - 3, 3, "/..") == 0);
    if (!climbs)
      out.push_back(tail);
    const size_t slash = name.find('/', at);
    if (slash == std::string::npos)
      break;
    at = slash + 1;
  }
  return out;
}

// The file `tail` below `dir`, matching each part without regard to case
// when the exact name is not there.
bool find_below(const fs::path& dir, const std::string& tail, fs::path& found) {
  std::error_code ec;
  fs::path at = dir;
  size_t start = 0;
  while (start <= tail.size()) {
    const size_t slash = tail.find('/', start);
    const std::string part =
        tail.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    fs::path exact = at / part;
    if (fs::exists(exact, ec)) {
      at = exact;
    } else {
      bool matched = false;
      for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec))
        if (lower(it->path().filename().string()) == lower(part)) {
          at = it->path();
          matched = true;
          break;
        }
      if (!matched)
        return false;
    }
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }
  if (!fs::is_regular_file(at, ec))
    return false;
  found = at;
  return true;
}

bool read_file(const fs::path& path, std::vector<unsigned char>& out, std::string& problem) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    problem = "cannot be read";
    return false;
  }
  if (size > kMaxImageBytes) {
    problem = "is larger than an image of a scene can be";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out.resize(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) {
    problem = "cannot be read";
    return false;
  }
  return true;
}

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* p = static_cast<const unsigned char*>(data);
  out->insert(out->end(), p, p + size);
}

const char* sdl_type(const std::string& kind) {
  if (kind == "png")
    return "PNG";
  if (kind == "jpeg")
    return "JPG";
  if (kind == "ilbm")
    return "LBM";
  if (kind == "tga")
    return "TGA";
  if (kind == "bmp")
    return "BMP";
  if (kind == "pcx")
    return "PCX";
  return "GIF";
}

// The width and height an ILBM's BMHD gives, walking the FORM's chunks
// within its bytes; false when there is none.
bool ilbm_size(const std::vector<unsigned char>& b, int& w, int& h) {
  auto be32 = [&](size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
  };
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t length = be32(at + 4);
    if (starts(b, at, "BMHD") && length >= 4 && at + 12 <= b.size()) {
      w = (b[at + 8] << 8) | b[at + 9];
      h = (b[at + 10] << 8) | b[at + 11];
      return w > 0 && h > 0;
    }
    if (length > b.size() - at - 8)
      return false;
    at += 8 + length + (length & 1);
  }
  return false;
}

} // namespace

std::string image_kind(const std::vector<unsigned char>& b, const std::string& name) {
  if (starts(b, 0, "\x89PNG\r\n\x1a\n"))
    return "png";
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
    return "jpeg";
  if (starts(b, 0, "FORM") && (starts(b, 8, "ILBM") || starts(b, 8, "PBM ")))
    return "ilbm";
  if (starts(b, 0, "GIF87a") || starts(b, 0, "GIF89a"))
    return "gif";
  if (starts(b, 0, "BM") && b.size() >= 26)
    return "bmp";
  if (b.size() >= 128 && b[0] == 0x0A && b[1] <= 5 && b[2] <= 1)
    return "pcx";
  // Targa has no signature: its name and a plausible header.
  const std::string ext = lower(fs::path(name).extension().string());
  if ((ext == ".tga" || ext == ".targa") && b.size() >= 18 && b[1] <= 1 &&
      (b[2] == 1 || b[2] == 2 || b[2] == 3 || b[2] == 9 || b[2] == 10 || b[2] == 11))
    return "tga";
  return "";
}

Loaded_Image decode_image(const std::vector<unsigned char>& bytes, const std::string& kind) {
  Loaded_Image r;
  // PNG and JPEG are kept as they are once stb decodes them whole (quietly,
  // where libpng would print its complaints).
  if (kind == "png" || kind == "jpeg") {
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels =
        bytes.size() > static_cast<size_t>(INT32_MAX)
            ? nullptr
            : stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels,
                                    0);
    if (!pixels || w < 1 || h < 1) {
      r.problem = std::string("cannot be decoded as ") + sdl_type(kind) + " (" +
                  (stbi_failure_reason() ? stbi_failure_reason() : "no image") + ")";
      stbi_image_free(pixels);
      return r;
    }
    stbi_image_free(pixels);
    r.ok = true;
    r.mime = kind == "png" ? "image/png" : "image/jpeg";
    r.bytes = bytes;
    return r;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* surface = rw ? IMG_LoadTyped_RW(rw, 1, sdl_type(kind)) : nullptr;
  if (!surface || surface->w < 1 || surface->h < 1) {
    r.problem = std::string("cannot be decoded as ") + sdl_type(kind) + " (" + IMG_GetError() + ")";
    if (surface)
      SDL_FreeSurface(surface);
    return r;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (!rgba) {
    r.problem = std::string("cannot be converted (") + SDL_GetError() + ")";
    return r;
  }
  // SDL_image pads an ILBM's lines to whole 16-pixel words; the picture is
  // the BMHD's size.
  int width = rgba->w, height = rgba->h;
  int w = 0, h = 0;
  if (kind == "ilbm" && ilbm_size(bytes, w, h)) {
    width = std::min(width, w);
    height = std::min(height, h);
  }
  SDL_LockSurface(rgba);
  const int written =
      stbi_write_png_to_func(&append_bytes, &r.bytes, width, height, 4, rgba->pixels, rgba->pitch);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  if (!written) {
    r.bytes.clear();
    r.problem = "cannot be converted to PNG";
    return r;
  }
  r.ok = true;
  r.converted = true;
  r.mime = "image/png";
  return r;
}

Loaded_Image load_image(const std::string& name, const Image_Folders& folders) {
  Loaded_Image r;
  std::vector<fs::path> dirs;
  // The scene's folder, the content folder and its Images folder (where
  // LightWave keeps images), then the search path.
  for (const std::string& d : {folders.scene_dir, folders.content_dir})
    if (!d.empty())
      dirs.emplace_back(d);
  if (!folders.content_dir.empty())
    dirs.push_back(fs::path(folders.content_dir) / "Images");
  for (const std::string& d : folders.search_path)
    if (!d.empty())
      dirs.emplace_back(d);
  fs::path found;
  bool have = false;
  for (const std::string& tail : tails(name)) {
    for (const fs::path& dir : dirs)
      if ((have = find_below(dir, tail, found)))
        break;
    if (have)
      break;
  }
  if (!have) {
    std::error_code ec;
    const fs::path as_named(name);
    if (!name.empty() && fs::is_regular_file(as_named, ec)) {
      if (!folders.allow_elsewhere) {
        r.problem = "lies outside the scene's folder, the content folder and the search path";
        return r;
      }
      found = as_named;
      have = true;
    }
  }
  if (!have) {
    r.problem = "cannot be found";
    return r;
  }
  r.path = found.string();
  std::vector<unsigned char> bytes;
  if (!read_file(found, bytes, r.problem))
    return r;
  const std::string kind = image_kind(bytes, found.string());
  if (kind.empty()) {
    r.problem = "is not an image of a kind the export reads";
    return r;
  }
  Loaded_Image decoded = decode_image(bytes, kind);
  decoded.path = r.path;
  return decoded;
}

} // namespace kl::gltf
