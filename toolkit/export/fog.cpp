// The fog record (toolkit/calls/fog.cpp) in the form the viewer reads.
#include "toolkit/export/fog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace kl::gltf {

namespace {

using nlohmann::json;

// The n numbers of `v`, each limited to lo..hi, or `fallback`.
template <size_t N>
std::array<double, N> numbers(const json& v, std::array<double, N> fallback, double lo, double hi) {
  if (!v.is_array() || v.size() != N)
    return fallback;
  std::array<double, N> out{};
  for (size_t i = 0; i < N; ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>()))
      return fallback;
    out[i] = std::clamp(v[i].get<double>(), lo, hi);
  }
  return out;
}

} // namespace

json scene_fog(const Database& d) {
  const json& f = d.fog;
  if (!f.is_object() || f.empty())
    return json();
  const std::string type = f.value("type", "linear");
  if (type != "linear" && type != "nonlinear1" && type != "nonlinear2")
    return json();
  const auto distance = numbers<2>(f.value("distance", json()), {0.0, 1.0}, 0.0, 3.0e38);
  const auto amount = numbers<2>(f.value("amount", json()), {0.0, 1.0}, 0.0, 1.0);
  const auto rgb =
      numbers<3>(f.value("rgb", json()), {130 / 255.0, 130 / 255.0, 140 / 255.0}, 0.0, 1.0);
  return json{{"type", type},
              {"near", distance[0]},
              {"far", distance[1]},
              {"min_amount", amount[0]},
              {"max_amount", amount[1]},
              {"color", json{rgb[0], rgb[1], rgb[2]}},
              {"backdrop", f.value("backdrop", "off") == "on"}};
}

} // namespace kl::gltf
