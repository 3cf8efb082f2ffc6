// The database as JSON (format in docs/dump-format.md).
#pragma once

#include "toolkit/db/database.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kl {

nlohmann::json dump_database(const Database& d);
// "3 objects, 4 instances, ..." for people.
std::string summarise_database(const Database& d);

} // namespace kl
