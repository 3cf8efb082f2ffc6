#include "toolkit/export/image_alpha.h"

#include <algorithm>

namespace kl::gltf {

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
