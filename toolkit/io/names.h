// Unique names per entity kind ("object", "instance", "surface", "light",
// "texture", "camera"), as Import_IO_MakeNameUnique hands them out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kl {

// Longest name the toolkit hands out; name buffers hold this plus a NUL.
constexpr size_t kNameMax = 255;

// True when `name` is taken for `kind`: an entity of that kind exists in the
// database, or the name was reserved.  Unknown kinds only know reservations.
bool name_in_use(std::string_view kind, const std::string& name);

// A name not in use for `kind`: `name` itself (cut to kNameMax) when free,
// else "name_N" with the base cut so the whole fits in kNameMax.  Amortised
// O(1): a next-suffix counter per kind and base lives in the database.
std::string make_unique_name(std::string_view kind, const std::string& name);

// Marks `name` as taken for `kind` (part of the database, so a rollback
// forgets it).
void reserve_name(std::string_view kind, const std::string& name);

// Copies `name` into a plug-in's 256-byte buffer, cut to kNameMax.
void copy_name_out(const std::string& name, char* out);

// A host translation of a name (Kl_Host_Set_Translation), or null.
const char* translation_of(std::string_view kind, const std::string& name);
void translations_reset();

} // namespace kl
