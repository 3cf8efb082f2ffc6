// The database as JSON (format in docs/dump-format.md).
#pragma once

#include "toolkit/core/checked_file.h"
#include "toolkit/db/database.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace kl {

nlohmann::json dump_database(const Database& d);

// The same text as dump_database(d).dump(2) with invalid UTF-8 replaced,
// written record by record: the large point, polygon and normal arrays
// never become JSON values.  To a file (false when a write fails) or into
// a string.
// keep_going, when given, is asked at every flush; the dump stops, with
// false, when it answers false.
bool write_database_dump(const Database& d, Checked_File& file, bool (*keep_going)() = nullptr);
std::string database_dump_text(const Database& d);
// One float as the dump writes it (as nlohmann::json writes num(f)).
KV_API std::string dump_float_text(float f);
// "3 objects, 4 instances, ..." for people.
std::string summarise_database(const Database& d);

} // namespace kl
