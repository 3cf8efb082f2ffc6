// Images the export makes from the surface's own images where glTF needs
// the alpha in the base colour image: additive surfaces and transparency
// maps.
#pragma once

#include "toolkit/export/images.h"

namespace kl::gltf {

// An additive picture as one blended over what lies behind: alpha is the
// brightest channel and the colour is divided by it, so colour × alpha is
// the picture again (what an additive surface adds over black).
void additive_to_alpha(Rgba_Image& image);

// Sets the image's alpha from a transparency map: alpha = the map's
// luminance (1 − it when `invert`), the map read at the same place of the
// picture (scaled to the image's size). A map without pixels leaves the
// image alone.
void alpha_from_map(Rgba_Image& image, const Rgba_Image& map, bool invert);

} // namespace kl::gltf
