#include "toolkit/io/names.h"

#include "host/import_io.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"
#include "toolkit/host_control.h"

#include <cstring>
#include <unordered_map>

namespace kl {
namespace {

bool in_table(std::string_view kind, const std::string& name) {
  const Database& d = db();
  if (kind == "object")
    return d.objects.contains(name);
  if (kind == "instance")
    return d.instances.contains(name);
  if (kind == "surface")
    return d.surfaces.contains(name);
  if (kind == "light")
    return d.lights.contains(name);
  if (kind == "texture")
    return d.textures.contains(name);
  if (kind == "camera")
    return d.cameras.contains(name);
  return false;
}

std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

std::string counter_key(std::string_view kind, const std::string& base) {
  std::string key(kind);
  key += '\n';
  key += base;
  return key;
}

// Host translations by "kind\nname".
std::unordered_map<std::string, std::string>& translations() {
  static std::unordered_map<std::string, std::string> t;
  return t;
}

} // namespace

bool name_in_use(std::string_view kind, const std::string& name) {
  if (in_table(kind, name))
    return true;
  const auto& reserved = db().reserved_names;
  auto it = reserved.find(std::string(kind));
  return it != reserved.end() && it->second.count(name) != 0;
}

std::string make_unique_name(std::string_view kind, const std::string& name) {
  // Names beyond 255 characters are cut before they are tested, so the name
  // handed out always fits a plug-in's 256-byte buffer.
  const std::string base = cut(name, kNameMax);
  if (!name_in_use(kind, base))
    return base;
  // The counter remembers the last suffix handed out for this base; it is
  // tried again first, since a name made but not yet used is still free.
  int32_t& next = db().name_suffix[counter_key(kind, base)];
  if (next < 1)
    next = 1;
  for (;; ++next) {
    const std::string suffix = "_" + std::to_string(next);
    const std::string candidate = cut(base, kNameMax - suffix.size()) + suffix;
    if (!name_in_use(kind, candidate))
      return candidate;
  }
}

void reserve_name(std::string_view kind, const std::string& name) {
  db().reserved_names[std::string(kind)].insert(name);
}

void copy_name_out(const std::string& name, char* out) {
  if (!out)
    return;
  const size_t n = name.size() > kNameMax ? kNameMax : name.size();
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

const char* translation_of(std::string_view kind, const std::string& name) {
  auto& t = translations();
  auto it = t.find(counter_key(kind, name));
  return it == t.end() ? nullptr : it->second.c_str();
}

void translations_reset() { translations().clear(); }

} // namespace kl

namespace {

std::string text_or_empty(const char* s) { return s ? std::string(s) : std::string(); }

} // namespace

extern "C" {

KV_API void Import_IO_MakeNameUnique(Kv_Token kind, const char* name, char* out) {
  // The name is copied first: the plug-in often makes a name unique in place.
  const std::string given = text_or_empty(name);
  kl::LogLine("Import_IO_MakeNameUnique").tok(kind).str(name).out().write();
  kl::copy_name_out(kl::make_unique_name(kl::word_of(kind), given), out);
}

KV_API void Import_IO_MakeAndSaveUniqueName(Kv_Token kind, const char* name, char* out) {
  const std::string given = text_or_empty(name);
  kl::LogLine("Import_IO_MakeAndSaveUniqueName").tok(kind).str(name).out().write();
  const std::string unique = kl::make_unique_name(kl::word_of(kind), given);
  kl::reserve_name(kl::word_of(kind), unique);
  kl::copy_name_out(unique, out);
}

KV_API void Import_IO_SaveHandleName(Kv_Token kind, const char* name) {
  kl::LogLine("Import_IO_SaveHandleName").tok(kind).str(name).write();
  kl::db().saved_handles.push_back({std::string(kl::word_of(kind)), text_or_empty(name)});
}

KV_API void Import_IO_Set_Root_Imported_Instance_Name(const char* name) {
  kl::LogLine("Import_IO_Set_Root_Imported_Instance_Name").str(name).write();
  kl::db().root_imported_instance = text_or_empty(name);
}

KV_API const char* Import_IO_TranslateName(Kv_Token kind, const char* name) {
  kl::LogLine("Import_IO_TranslateName").tok(kind).str(name).write();
  return kl::translation_of(kl::word_of(kind), text_or_empty(name));
}

KV_API void Kl_Host_Set_Translation(const char* kind, const char* from, const char* to) {
  if (!kind || !from)
    return;
  const std::string key = std::string(kind) + '\n' + from;
  if (to)
    kl::translations()[key] = to;
  else
    kl::translations().erase(key);
}

} // extern "C"
