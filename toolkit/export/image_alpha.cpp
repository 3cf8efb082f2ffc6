#include "toolkit/export/image_alpha.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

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
#include <climits>
#include <cstring>

namespace kl::gltf {
namespace {

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* p = static_cast<const unsigned char*>(data);
  out->insert(out->end(), p, p + size);
}

} // namespace

bool decode_rgba(const std::vector<unsigned char>& bytes, Rgba_Image& out) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
    return false;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!surface)
    return false;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (!rgba || rgba->w < 1 || rgba->h < 1) {
    if (rgba)
      SDL_FreeSurface(rgba);
    return false;
  }
  out.width = rgba->w;
  out.height = rgba->h;
  const size_t row = size_t{4} * static_cast<size_t>(out.width);
  out.pixels.resize(row * static_cast<size_t>(out.height));
  SDL_LockSurface(rgba);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.pixels.data() + row * static_cast<size_t>(y),
                static_cast<const unsigned char*>(rgba->pixels) +
                    static_cast<size_t>(rgba->pitch) * static_cast<size_t>(y),
                row);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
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

void additive_to_alpha(Rgba_Image& image) {
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    unsigned char* p = &image.pixels[i];
    const int top = std::max({p[0], p[1], p[2]});
    for (size_t c = 0; c < 3; ++c)
      p[c] = top ? static_cast<unsigned char>((p[c] * 255 + top / 2) / top) : 0;
    p[3] = static_cast<unsigned char>(top * p[3] / 255);
  }
}

void alpha_from_map(Rgba_Image& image, const Rgba_Image& map, bool invert) {
  if (map.width < 1 || map.height < 1 || image.width < 1 || image.height < 1)
    return;
  for (int y = 0; y < image.height; ++y) {
    const int my = static_cast<int>(int64_t{y} * map.height / image.height);
    for (int x = 0; x < image.width; ++x) {
      const int mx = static_cast<int>(int64_t{x} * map.width / image.width);
      const unsigned char* m =
          &map.pixels[(static_cast<size_t>(my) * static_cast<size_t>(map.width) +
                       static_cast<size_t>(mx)) *
                      4];
      // Rec. 601 luma, as image maps are grey in practice.
      const int lum = (299 * m[0] + 587 * m[1] + 114 * m[2] + 500) / 1000;
      image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                    static_cast<size_t>(x)) *
                       4 +
                   3] = static_cast<unsigned char>(invert ? 255 - lum : lum);
    }
  }
}

} // namespace kl::gltf
