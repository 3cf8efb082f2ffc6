// Invariants of the host database, checked over its records (not over the
// dump, which mends what it prints).  No GoogleTest here: the fuzz targets
// link this too.
//
//   const auto before = db_check::snapshot();
//   ... a run that fails ...
//   for (const std::string& p : db_check::unchanged_since(before)) ADD_FAILURE() << p;
#pragma once

#include "toolkit/db/database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace db_check {

// One line per broken invariant of d; empty when d keeps them all:
//   - every instance's master object exists;
//   - parents form one tree under "world": parent and children lists agree,
//     every instance lies below world, nothing lies below itself;
//   - every polygon's point numbers lie within its primitive's points;
//   - every per-polygon surface and every surface link names a surface;
//   - normals, when present, are one per corner and of unit length;
//   - channels hold their keys in time order (one time may repeat), and
//     channel ids name channels;
//   - texture slots (and reflection maps) name textures that exist;
//   - every instance is among the instances of its master, and only those;
//   - dissolve, morph amount and polygon size are numbers; a morph target,
//     envelope channels, a light's parent node and its channels exist.
std::vector<std::string> problems(const kl::Database& d);
// The same for the live database.
std::vector<std::string> live_problems();

// The live database and the count of live toolkit blocks at one moment.
struct Snapshot {
  kl::Database database;
  int32_t live_blocks = 0;
};
Snapshot snapshot();
// After a failed or aborted run: the live database equals the one of the
// snapshot and no toolkit block is live beyond those live then.
std::vector<std::string> unchanged_since(const Snapshot& before);

// "" when a and b are equal in every record, else where they first differ.
std::string first_difference(const kl::Database& a, const kl::Database& b);

// The lines joined, one per line, for a failure message.
std::string joined(const std::vector<std::string>& lines);

} // namespace db_check
