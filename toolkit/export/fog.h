// The scene's fog for the glTF scene extras (docs/export.md): glTF has no
// fog, so the viewer page applies what the extras say.
#pragma once

#include "toolkit/db/database.h"

#include <nlohmann/json.hpp>

namespace kl::gltf {

// {"type", "near", "far", "min_amount", "max_amount", "color", "backdrop"}
// from the database's fog record; null when the scene has no fog.
nlohmann::json scene_fog(const Database& d);

} // namespace kl::gltf
