// The world-space bounding box of the scene.
#pragma once

#include "toolkit/db/database.h"

#include <cstdint>

namespace kl {

// Box of every primitive point reachable from the instance "world": an
// instance places its master object's points and its children with its
// matrix composed onto its parent's, and the instances attached under an
// object hang below each instance of that object.  Animation channels and
// local axes move nothing here.  False when there is no (finite) point.
bool world_extents(const Database& d, float lo[3], float hi[3]);

// A new serial for a primitive being stored, never 0 (a primitive made
// another way keeps 0, and a box over it is always computed afresh).
uint64_t next_primitive_serial();

} // namespace kl
