#include "toolkit/export/images.h"

#include "toolkit/export/text.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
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

// ---- decoded pixels ----

struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba; // width * height * 4
  std::string repaired;            // the first fault the decoder mended, if any
};

// The pixels fit the bound; otherwise the reason for refusing them.
bool size_allowed(uint64_t w, uint64_t h, std::string& problem) {
  if (w == 0 || h == 0) {
    problem = "holds no pixels";
    return false;
  }
  if (w > static_cast<uint64_t>(INT32_MAX) || h > static_cast<uint64_t>(INT32_MAX) ||
      w * h > kMaxImagePixelBytes / 4) {
    problem = "is " + std::to_string(w) + " x " + std::to_string(h) +
              " pixels, more than the export decodes (" +
              std::to_string(kMaxImagePixelBytes >> 20) + " MB of pixels)";
    return false;
  }
  return true;
}

// libpng: errors leave through its jump buffer, the message kept.
struct Png_Read {
  const std::vector<unsigned char>* bytes = nullptr;
  size_t at = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  int passes = 1;
  std::string error, warning;
};

void png_source(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<Png_Read*>(png_get_io_ptr(png));
  if (n > r->bytes->size() - r->at)
    png_error(png, "the file ends inside the image");
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

void png_fail(png_structp png, png_const_charp message) {
  static_cast<Png_Read*>(png_get_error_ptr(png))->error = message ? message : "";
  png_longjmp(png, 1);
}

void png_note(png_structp png, png_const_charp message) {
  auto* r = static_cast<Png_Read*>(png_get_error_ptr(png));
  if (r->warning.empty())
    r->warning = message && *message ? message : "a fault";
}

// The header, with the transformations to 8-bit RGBA set up.
bool png_header(Png_Read& r, uint32_t& w, uint32_t& h) {
  if (setjmp(png_jmpbuf(r.png)))
    return false;
  png_set_read_fn(r.png, &r, &png_source);
  // Bad checksums are used and noted: the image is then written anew.
  png_set_crc_action(r.png, PNG_CRC_WARN_USE, PNG_CRC_WARN_USE);
  png_read_info(r.png, r.info);
  w = png_get_image_width(r.png, r.info);
  h = png_get_image_height(r.png, r.info);
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
  r.passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return true;
}

void png_read_all_rows(Png_Read& r, unsigned char* pixels, size_t stride, uint32_t h) {
  for (int pass = 0; pass < r.passes; ++pass)
    for (uint32_t y = 0; y < h; ++y)
      png_read_row(r.png, pixels + y * stride, nullptr);
}

bool png_rows(Png_Read& r, unsigned char* pixels, size_t stride, uint32_t h) {
  if (setjmp(png_jmpbuf(r.png)))
    return false;
  png_read_all_rows(r, pixels, stride, h);
  return true;
}

bool png_end(Png_Read& r) {
  if (setjmp(png_jmpbuf(r.png)))
    return false;
  png_read_end(r.png, nullptr);
  return true;
}

bool decode_png(const std::vector<unsigned char>& bytes, Pixels& out, std::string& problem) {
  Png_Read r;
  r.bytes = &bytes;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, &png_fail, &png_note);
  if (r.png)
    r.info = png_create_info_struct(r.png);
  if (!r.png || !r.info) {
    png_destroy_read_struct(&r.png, nullptr, nullptr);
    problem = "cannot be decoded as PNG (out of memory)";
    return false;
  }
  uint32_t w = 0, h = 0;
  bool ok = png_header(r, w, h) && size_allowed(w, h, problem);
  if (ok && png_get_rowbytes(r.png, r.info) != size_t{w} * 4) {
    r.error = "unexpected row size";
    ok = false;
  }
  if (ok) {
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.resize(size_t{w} * h * 4);
    ok = png_rows(r, out.rgba.data(), size_t{w} * 4, h);
  }
  // What follows the pixels only matters as a fault to repair.
  if (ok && !png_end(r) && r.warning.empty())
    r.warning = r.error;
  png_destroy_read_struct(&r.png, &r.info, nullptr);
  if (!ok) {
    if (problem.empty())
      problem = "cannot be decoded as PNG (" + r.error + ")";
    return false;
  }
  out.repaired = r.warning;
  return true;
}

// libjpeg-turbo: errors leave through the jump buffer, warnings (corrupt
// data the decoder passed over) are kept.
struct Jpeg_Error {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  std::string error, warning;
};

void jpeg_fail(j_common_ptr c) {
  auto* e = reinterpret_cast<Jpeg_Error*>(c->err);
  char text[JMSG_LENGTH_MAX] = {0};
  c->err->format_message(c, text);
  e->error = text;
  std::longjmp(e->jump, 1);
}

void jpeg_note(j_common_ptr c, int level) {
  auto* e = reinterpret_cast<Jpeg_Error*>(c->err);
  if (level >= 0 || !e->warning.empty())
    return;
  char text[JMSG_LENGTH_MAX] = {0};
  c->err->format_message(c, text);
  e->warning = text;
}

bool jpeg_header(jpeg_decompress_struct& j, Jpeg_Error& e,
                 const std::vector<unsigned char>& bytes) {
  if (setjmp(e.jump))
    return false;
  // Creating allocates, so it may fail too.
  jpeg_create_decompress(&j);
  jpeg_mem_src(&j, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&j, TRUE);
  const bool cmyk = j.jpeg_color_space == JCS_CMYK || j.jpeg_color_space == JCS_YCCK;
  j.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  return true;
}

void jpeg_read_all(jpeg_decompress_struct& j, unsigned char* pixels, size_t stride) {
  jpeg_start_decompress(&j);
  while (j.output_scanline < j.output_height) {
    JSAMPROW row = pixels + size_t{j.output_scanline} * stride;
    jpeg_read_scanlines(&j, &row, 1);
  }
  jpeg_finish_decompress(&j);
}

bool jpeg_pixels(jpeg_decompress_struct& j, Jpeg_Error& e, unsigned char* pixels, size_t stride) {
  if (setjmp(e.jump))
    return false;
  jpeg_read_all(j, pixels, stride);
  return true;
}

bool decode_jpeg(const std::vector<unsigned char>& bytes, Pixels& out, std::string& problem) {
  if (bytes.size() > 0xFFFFFFFFu) {
    problem = "is larger than an image of a scene can be";
    return false;
  }
  jpeg_decompress_struct j{};
  Jpeg_Error e{};
  j.err = jpeg_std_error(&e.mgr);
  e.mgr.error_exit = &jpeg_fail;
  e.mgr.emit_message = &jpeg_note;
  bool ok = jpeg_header(j, e, bytes) && size_allowed(j.image_width, j.image_height, problem);
  if (ok) {
    out.width = static_cast<int>(j.image_width);
    out.height = static_cast<int>(j.image_height);
    out.rgba.resize(size_t{j.image_width} * j.image_height * 4);
    ok = jpeg_pixels(j, e, out.rgba.data(), size_t{j.image_width} * 4);
  }
  const bool adobe = j.saw_Adobe_marker;
  const bool cmyk = j.out_color_space == JCS_CMYK;
  jpeg_destroy_decompress(&j);
  if (!ok) {
    if (problem.empty())
      problem = "cannot be decoded as JPG (" + e.error + ")";
    return false;
  }
  if (cmyk)
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
      // Adobe's files store the inks inverted.
      unsigned c = out.rgba[i], m = out.rgba[i + 1], y = out.rgba[i + 2], k = out.rgba[i + 3];
      if (!adobe)
        c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      out.rgba[i] = static_cast<unsigned char>(c * k / 255);
      out.rgba[i + 1] = static_cast<unsigned char>(m * k / 255);
      out.rgba[i + 2] = static_cast<unsigned char>(y * k / 255);
      out.rgba[i + 3] = 255;
    }
  out.repaired = e.warning;
  return true;
}

uint32_t le16(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8);
}

// The size the header of a Targa, BMP, PCX, GIF or ILBM declares, read
// before SDL_image allocates it; false when the header does not say.
bool header_size(const std::vector<unsigned char>& b, const std::string& kind, uint64_t& w,
                 uint64_t& h) {
  if (kind == "tga" && b.size() >= 18) {
    w = le16(b, 12), h = le16(b, 14);
    return true;
  }
  if (kind == "bmp" && b.size() >= 26) {
    const uint32_t header = le16(b, 14) | (le16(b, 16) << 16);
    if (header == 12) {
      w = le16(b, 18), h = le16(b, 20);
      return true;
    }
    const auto iw = static_cast<int32_t>(le16(b, 18) | (le16(b, 20) << 16));
    const auto ih = static_cast<int32_t>(le16(b, 22) | (le16(b, 24) << 16));
    w = static_cast<uint64_t>(iw < 0 ? -int64_t{iw} : int64_t{iw});
    h = static_cast<uint64_t>(ih < 0 ? -int64_t{ih} : int64_t{ih});
    return true;
  }
  if (kind == "pcx" && b.size() >= 12) {
    const uint32_t x0 = le16(b, 4), y0 = le16(b, 6), x1 = le16(b, 8), y1 = le16(b, 10);
    w = x1 >= x0 ? x1 - x0 + 1 : 0;
    h = y1 >= y0 ? y1 - y0 + 1 : 0;
    return true;
  }
  if (kind == "gif" && b.size() >= 10) {
    w = le16(b, 6), h = le16(b, 8);
    return true;
  }
  int iw = 0, ih = 0;
  if (kind == "ilbm" && ilbm_size(b, iw, ih)) {
    w = static_cast<uint64_t>(iw), h = static_cast<uint64_t>(ih);
    return true;
  }
  return false;
}

// A Targa that ends where its pixels should begin: SDL_image gives a
// black picture for it.
bool tga_without_pixels(const std::vector<unsigned char>& b) {
  if (b.size() < 18)
    return true;
  const uint64_t map_entries = b[1] ? le16(b, 5) : 0;
  const uint64_t map_bytes = map_entries * ((b[7] + 7u) / 8u);
  return b.size() <= 18u + b[0] + map_bytes;
}

bool decode_sdl(const std::vector<unsigned char>& bytes, const std::string& kind, Pixels& out,
                std::string& problem) {
  uint64_t w = 0, h = 0;
  if (header_size(bytes, kind, w, h) && !size_allowed(w, h, problem))
    return false;
  if (kind == "tga" && tga_without_pixels(bytes)) {
    problem = "holds no pixels (the file ends after its header)";
    return false;
  }
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    problem = "is larger than an image of a scene can be";
    return false;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* surface = rw ? IMG_LoadTyped_RW(rw, 1, sdl_type(kind)) : nullptr;
  if (!surface || surface->w < 1 || surface->h < 1) {
    problem = std::string("cannot be decoded as ") + sdl_type(kind) + " (" + IMG_GetError() + ")";
    if (surface)
      SDL_FreeSurface(surface);
    return false;
  }
  if (!size_allowed(static_cast<uint64_t>(surface->w), static_cast<uint64_t>(surface->h),
                    problem)) {
    SDL_FreeSurface(surface);
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (!rgba) {
    problem = std::string("cannot be converted (") + SDL_GetError() + ")";
    return false;
  }
  // SDL_image pads an ILBM's lines to whole 16-pixel words; the picture is
  // the BMHD's size.
  int width = rgba->w, height = rgba->h;
  int iw = 0, ih = 0;
  if (kind == "ilbm" && ilbm_size(bytes, iw, ih)) {
    width = std::min(width, iw);
    height = std::min(height, ih);
  }
  out.width = width;
  out.height = height;
  out.rgba.resize(size_t(width) * size_t(height) * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < height; ++y)
    std::memcpy(out.rgba.data() + size_t(y) * size_t(width) * 4,
                static_cast<const unsigned char*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch),
                size_t(width) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

// True when the file's resolved path lies below one of the folders'
// resolved paths.
bool resolves_inside(const fs::path& file, const std::vector<fs::path>& dirs) {
  std::error_code ec;
  const fs::path real = fs::canonical(file, ec);
  if (ec)
    return false;
  for (const fs::path& d : dirs) {
    const fs::path base = fs::canonical(d, ec);
    if (ec)
      continue;
    auto a = base.begin(), b = real.begin();
    while (a != base.end() && b != real.end() && *a == *b)
      ++a, ++b;
    if (a == base.end() || (std::next(a) == base.end() && a->empty()))
      return true;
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

bool decode_rgba(const std::vector<unsigned char>& bytes, Rgba_Image& out) {
  const std::string kind = image_kind(bytes, "");
  Pixels p;
  std::string problem;
  const bool ok = kind == "png"    ? decode_png(bytes, p, problem)
                  : kind == "jpeg" ? decode_jpeg(bytes, p, problem)
                                   : false;
  if (!ok)
    return false;
  out = Rgba_Image{p.width, p.height, std::move(p.rgba)};
  return true;
}

std::vector<unsigned char> encode_png(const Rgba_Image& image) {
  std::vector<unsigned char> bytes;
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() !=
          size_t{4} * static_cast<size_t>(image.width) * static_cast<size_t>(image.height) ||
      !stbi_write_png_to_func(&append_bytes, &bytes, image.width, image.height, 4,
                              image.pixels.data(), image.width * 4))
    bytes.clear();
  return bytes;
}

Loaded_Image decode_image(const std::vector<unsigned char>& bytes, const std::string& kind) {
  Loaded_Image r;
  Pixels p;
  bool ok = false;
  if (kind == "png")
    ok = decode_png(bytes, p, r.problem);
  else if (kind == "jpeg")
    ok = decode_jpeg(bytes, p, r.problem);
  else
    ok = decode_sdl(bytes, kind, p, r.problem);
  if (!ok) {
    r.problem = printable(r.problem);
    return r;
  }
  if (p.width > kLargeImageSide || p.height > kLargeImageSide)
    r.note = "is " + std::to_string(p.width) + " x " + std::to_string(p.height) +
             " pixels; viewers may refuse more than " + std::to_string(kLargeImageSide) +
             " on a side";
  // A PNG or JPEG the decoder read without a fault goes out as its bytes;
  // one it had to mend (a bad checksum, cut data) is written anew from
  // what it decoded, which every reader takes.
  if ((kind == "png" || kind == "jpeg") && p.repaired.empty()) {
    r.ok = true;
    r.mime = kind == "png" ? "image/png" : "image/jpeg";
    r.bytes = bytes;
    return r;
  }
  if (!p.repaired.empty()) {
    const std::string repaired =
        "needed repair (" + p.repaired + ") and is embedded written anew as PNG";
    r.note = r.note.empty() ? repaired : r.note + "; it " + repaired;
  }
  r.note = printable(r.note);
  r.bytes = encode_png(Rgba_Image{p.width, p.height, std::move(p.rgba)});
  if (r.bytes.empty()) {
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
  // The file counts as inside a folder by where it resolves to: a link
  // beside the scene that leads elsewhere is as far as its target.
  if (!folders.allow_elsewhere && !resolves_inside(found, dirs)) {
    r.problem = "lies outside the scene's folder, the content folder and the search path";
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
