// The fog record (toolkit/calls/fog.cpp) in the form the viewer reads; the
// call that keeps the record has already refused distances below 0, amounts
// outside 0 to 1 and values that are not finite; a colour above 1 is
// written as 1.
#include "toolkit/export/fog.h"

#include "toolkit/db/attributes.h"

#include <algorithm>
#include <string>

namespace kl::gltf {

using nlohmann::json;

json scene_fog(const Database& d) {
  const json& f = d.fog;
  if (!f.is_object() || f.empty())
    return json();
  const auto distance = attr::get(f, attr::fog::distance);
  const auto amount = attr::get(f, attr::fog::amount);
  auto rgb = attr::get(f, attr::fog::rgb);
  for (double& c : rgb)
    c = std::clamp(c, 0.0, 1.0);
  const auto type = attr::get(f, attr::fog::type);
  return json{{"type", std::string(attr::fog::type.words[static_cast<size_t>(type)])},
              {"near", distance[0]},
              {"far", distance[1]},
              {"min_amount", amount[0]},
              {"max_amount", amount[1]},
              {"color", json{rgb[0], rgb[1], rgb[2]}},
              {"backdrop", attr::get(f, attr::fog::backdrop)}};
}

} // namespace kl::gltf
