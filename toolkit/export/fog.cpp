// The fog record (toolkit/calls/fog.cpp) in the form the viewer reads.
#include "toolkit/export/fog.h"

#include "toolkit/db/attributes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace kl::gltf {

namespace {

using nlohmann::json;

// Each of `v` limited to lo..hi; a value that is not finite gives `fallback`.
template <size_t N>
std::array<double, N> limited(std::array<double, N> v, std::array<double, N> fallback, double lo,
                              double hi) {
  for (double x : v)
    if (!std::isfinite(x))
      return fallback;
  for (double& x : v)
    x = std::clamp(x, lo, hi);
  return v;
}

std::string type_name(attr::fog::Type t) {
  return std::string(attr::fog::type.words[static_cast<size_t>(t)]);
}

} // namespace

json scene_fog(const Database& d) {
  const json& f = d.fog;
  if (!f.is_object() || f.empty())
    return json();
  const auto distance =
      limited(attr::get(f, attr::fog::distance), attr::fog::distance.fallback, 0.0, 3.0e38);
  const auto amount =
      limited(attr::get(f, attr::fog::amount), attr::fog::amount.fallback, 0.0, 1.0);
  const auto rgb = limited(attr::get(f, attr::fog::rgb), attr::fog::rgb.fallback, 0.0, 1.0);
  return json{{"type", type_name(attr::get(f, attr::fog::type))},
              {"near", distance[0]},
              {"far", distance[1]},
              {"min_amount", amount[0]},
              {"max_amount", amount[1]},
              {"color", json{rgb[0], rgb[1], rgb[2]}},
              {"backdrop", attr::get(f, attr::fog::backdrop)}};
}

} // namespace kl::gltf
