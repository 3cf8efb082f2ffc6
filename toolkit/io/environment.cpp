// Host settings, named search paths and the file helpers of the toolkit.
#include "toolkit/io/environment.h"

#include "host/kv_toolkit.h"
#include "names/windows_names.h"
#include "toolkit/core/call_log.h"
#include "toolkit/db/database.h"
#include "toolkit/host_control.h"
#include "toolkit/io/regular_open.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#if !defined(_WIN32)
#include <dirent.h>
#include <strings.h>
#endif

namespace kl {
namespace {

#if defined(_WIN32)
constexpr char kListSeparator = ';';
#else
constexpr char kListSeparator = ':';
#endif

std::unordered_map<std::string, std::string>& settings() {
  static std::unordered_map<std::string, std::string> s;
  return s;
}

std::unordered_map<std::string, std::vector<std::string>>& search_paths() {
  static std::unordered_map<std::string, std::vector<std::string>> p;
  return p;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty())
    return name;
  const char last = dir.back();
  if (last == '/' || last == '\\')
    return dir + name;
  return dir + '/' + name;
}

#if !defined(_WIN32)
// The entry of `dir` whose name equals `name` as Windows compares names
// (any case, trailing spaces and dots ignored, Windows-1252 read as such);
// of several such entries the smallest name wins, so the choice does not
// hang on the directory's order.
bool match_entry(const std::string& dir, const std::string& name, std::string* out) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d)
    return false;
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0 && !names::windows_name_matches(e->d_name, name))
      continue;
    if (!found || std::strcmp(e->d_name, out->c_str()) < 0)
      *out = e->d_name;
    found = true;
  }
  ::closedir(d);
  return found;
}

// `relative` below `dir`, each component matched without regard to case
// where the exact one is missing.
bool match_path(const std::string& dir, const std::string& relative, std::string* out) {
  std::string path = dir;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos)
      end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty())
      continue;
    std::string next = join(path, part);
    if (!exists(next)) {
      std::string entry;
      if (!match_entry(path, part, &entry))
        return false;
      next = join(path, entry);
    }
    path = next;
  }
  *out = path;
  return true;
}
#endif

} // namespace

const char* environment_value(const std::string& name) {
  auto it = settings().find(name);
  return it == settings().end() ? nullptr : it->second.c_str();
}

void environment_reset() {
  settings().clear();
  search_paths().clear();
}

} // namespace kl

extern "C" {

KV_API void Kl_Host_Set_Environment(const char* name, const char* value) {
  if (!name)
    return;
  if (value)
    kl::settings()[name] = value;
  else
    kl::settings().erase(name);
}

KV_API void Kv_Inquire_Environment(const char* name, char** out) {
  kl::LogLine("Kv_Inquire_Environment").str(name).out().write();
  if (!out)
    return;
  // The host owns the string; the plug-in reads it and never frees it.
  *out = name ? const_cast<char*>(kl::environment_value(name)) : nullptr;
}

KV_API void Kl_Host_Set_Search_Path(const char* path_name, const char* directories) {
  if (!path_name)
    return;
  if (!directories) {
    kl::search_paths().erase(path_name);
    return;
  }
  // Empty entries ("a::b") name no directory and are skipped.
  std::vector<std::string> dirs;
  std::string all(directories);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(kl::kListSeparator, start);
    if (end == std::string::npos)
      end = all.size();
    if (end > start)
      dirs.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  kl::search_paths()[path_name] = std::move(dirs);
}

KV_API FILE* Kv_Search_And_Open_File(const char* file_name, const char* mode, int32_t flags,
                                     const char* path_name, char* found_path, size_t out_size) {
  (void)flags; // one way of searching: each directory in order
  kl::LogLine("Kv_Search_And_Open_File")
      .str(file_name)
      .str(mode)
      .num(flags)
      .str(path_name)
      .out()
      .num(static_cast<int64_t>(out_size))
      .write();
  if (!file_name || !*file_name || !mode || !path_name)
    return nullptr;
  auto it = kl::search_paths().find(path_name);
  if (it == kl::search_paths().end())
    return nullptr;
  std::string name(file_name);
#if !defined(_WIN32)
  std::replace(name.begin(), name.end(), '\\', '/');
#endif
  for (const std::string& dir : it->second) {
    std::string path = kl::join(dir, name);
#if !defined(_WIN32)
    if (!kl::exists(path) && !kl::match_path(dir, name, &path))
      continue;
#endif
    // A full path that does not fit the caller's buffer could not be
    // reopened, so that directory counts as not holding the file.
    if (found_path && path.size() + 1 > out_size)
      continue;
    FILE* f = mode[0] == 'r' && !std::strchr(mode, '+') ? kl::open_regular(path.c_str(), mode)
                                                        : std::fopen(path.c_str(), mode);
    if (!f)
      continue;
    if (found_path)
      std::memcpy(found_path, path.c_str(), path.size() + 1);
    return f;
  }
  return nullptr;
}

KV_API void Kv_Fclose_File(FILE* stream) {
  kl::LogLine("Kv_Fclose_File").ptr(stream).write();
  if (stream)
    std::fclose(stream);
}

namespace kl {
namespace {
// A path as a user or a Windows scene writes it: either slash, trailing
// separators, any case on a file system that keeps it.
// `found` is the existing path it names.
bool path_exists(std::string p, std::string& found) {
#if !defined(_WIN32)
  for (char& c : p)
    if (c == '\\')
      c = '/';
#endif
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\') && p[p.size() - 2] != ':')
    p.pop_back();
  found = p;
  if (exists(p))
    return true;
#if !defined(_WIN32)
  if (!p.empty() && p[0] == '/')
    return match_path("/", p.substr(1), &found);
  return match_path("", p, &found);
#else
  return false;
#endif
}
} // namespace
} // namespace kl

KV_API void Kv_File_Exists(const char* path, int32_t* out) {
  kl::LogLine("Kv_File_Exists").str(path).out().write();
  std::string found;
  if (out)
    *out = path && kl::path_exists(path, found) ? 1 : 0;
}

KV_API int32_t Kl_Host_Find_File(const char* name, char* out, size_t out_size) {
  std::string found;
  if (!name || !out || !kl::path_exists(name, found) || found.size() + 1 > out_size)
    return 0;
  std::memcpy(out, found.c_str(), found.size() + 1);
  return 1;
}

KV_API void Kv_Convert_Pathname(char* path) {
  kl::LogLine("Kv_Convert_Pathname").str(path).write();
#if !defined(_WIN32)
  for (char* p = path; p && *p; ++p)
    if (*p == '\\')
      *p = '/';
#endif
}

KV_API void Kv_RegisterClassStorage(uint32_t class_id, int32_t a, int32_t b) {
  kl::LogLine("Kv_RegisterClassStorage").num(class_id).num(a).num(b).write();
  auto& cs = kl::db().class_storage;
  cs.registered = true;
  cs.class_id = class_id;
  cs.a = a;
  cs.b = b;
}

KV_API void Kv_RegisterClassStorageAux(int32_t a) {
  kl::LogLine("Kv_RegisterClassStorageAux").num(a).write();
  auto& cs = kl::db().class_storage;
  cs.aux_registered = true;
  cs.aux = a;
}

} // extern "C"
