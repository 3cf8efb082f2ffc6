// Finding the object file a scene line names.  Scenes keep the names as
// they were on the machine that made them ("C:\LW\Objects\Cow.lwo",
// "Work:Objects/Cow.lwo", "Objects\cow.LWO"), so each name is tried at
// several places and depths; every try goes through lw_fopen, which accepts
// '\' and matches names as Windows does on POSIX.  A host that knows the
// word "objectfile" is told each try (docs/scene-extensions.md).
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/file_names.h"
#include "plugin/common/options.h"
#include "plugin/common/portable_open.h"
#include "plugin/common/string_slots.h"
#include "plugin/scene/scene_extensions.h"
#include "plugin/scene/scene_objects.h"
#include "plugin/scene/scene_params.h"

#include <cerrno>
#include <cstring>

namespace {

// The first candidate of the search that exists but is no regular file
// (errno EISDIR or ENODEV), 0 when none was.
int g_not_regular = 0;

Kv_Token tok(const char* word) { return Kv_Inquire_Token(word); }

// One object's search: the name as the scene wrote it, and whether the
// host hears of each try.
struct Search {
  const char* name;
  bool tell;
};

//   Kv_Option (objectfile, "name", tried | opened, "path", 0)
//   Kv_Option (objectfile, "name", searched, "search path", "file part", 0)
//   Kv_Option (objectfile, "name", notfound, 0)
// "opened" and "notfound" end the search.
void tell(const Search& s, const char* outcome, const char* path) {
  if (s.tell)
    Kv_Option(tok(kObjectFileWord), s.name, tok(outcome), path, 0);
}

FILE* open_candidate(const Search& s, const char* path) {
  errno = 0;
  FILE* f = lw_fopen(path, "rb");
  if (!f && !g_not_regular && (errno == EISDIR || errno == ENODEV))
    g_not_regular = errno;
  tell(s, f ? "opened" : "tried", path);
  return f;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_relative(const char* name) { return !is_separator(name[0]) && name[1] != ':'; }

bool has_drive(const char* name) {
  return name[0] != '\0' && !is_separator(name[0]) && name[1] == ':';
}

// The name converted to keep `levels` directory levels (lower case); no
// memory for the copy is fatal (null only when the report returns).
char* converted_name(const char* name, int16_t levels, int16_t* level_count) {
  char* copy = nullptr;
  if (!lw_copy_string_or_fatal(&copy, name, "Out of memory while copying object file name"))
    return nullptr;
  int16_t n = convert_lw_filename(&copy, levels, 0);
  if (level_count)
    *level_count = n;
  return copy;
}

// Joins up to three parts into a path of kPathBytes; a candidate that
// does not fit is skipped rather than tried cut short (a cut path could name
// another file).
bool join(char* out, const char* a, const char* b, const char* c) {
  size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
  if (la + lb + lc >= static_cast<size_t>(kPathBytes))
    return false;
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb);
  std::memcpy(out + la + lb, c, lc + 1);
  return true;
}

FILE* try_open(const Search& s, const char* a, const char* b, const char* c) {
  char path[kPathBytes];
  if (!join(path, a, b, c))
    return nullptr;
  return open_candidate(s, path);
}

// "\" between a directory and a name unless the directory ends in one.
const char* separator_after(const char* directory) {
  size_t n = std::strlen(directory);
  return n > 0 && is_separator(directory[n - 1]) ? "" : "\\";
}

// The name at depths n down to 0 below a directory, the most specific first.
FILE* try_depths_below(const Search& s, const char* directory, const char* name, int16_t n) {
  const char* sep = separator_after(directory);
  for (int16_t k = n; k >= 0; --k) {
    char* candidate = converted_name(name, k, nullptr);
    if (!candidate)
      continue;
    FILE* f = candidate[0] ? try_open(s, directory, sep, candidate) : nullptr;
    Kv_Free_Memory(candidate);
    if (f)
      return f;
  }
  return nullptr;
}

// The scene file's folder ("" for the current directory).
void scene_directory(char* out) {
  out[0] = '\0';
  const char* path = lws_read_state.scene_path;
  if (!path)
    return;
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (is_separator(*p))
      last = p;
  if (!last)
    return;
  size_t n = static_cast<size_t>(last - path) + 1;
  if (n >= static_cast<size_t>(kPathBytes))
    return;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

FILE* from_search_path(const Search& s, const char* name) {
  const char* part = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':')
      part = p + 1;
  char found[kPathBytes] = {0};
  FILE* probe = Kv_Search_And_Open_File(part, "r", 0, "KL_SEARCHPATH_DEFAULT", found, sizeof found);
  if (s.tell)
    Kv_Option(tok(kObjectFileWord), s.name, tok("searched"), "KL_SEARCHPATH_DEFAULT", part, 0);
  if (!probe)
    return nullptr;
  Kv_Fclose_File(probe);
  found[kPathBytes - 1] = '\0';
  return open_candidate(s, found);
}

} // namespace

const char* lws_object_file_not_regular() {
  return g_not_regular == EISDIR ? "is a directory"
         : g_not_regular         ? "is not a regular file"
                                 : nullptr;
}

FILE* lws_open_object_file(const char* name, char* read_path) {
  const Search s{name, lws_host_knows(kObjectFileWord)};
  g_not_regular = 0;
  read_path[0] = '\0';
  int16_t n = 0;
  char* base = converted_name(name, 0, &n);
  if (base)
    Kv_Free_Memory(base);

  // The current directory, at each depth below the full name.
  for (int16_t k = 0; k == 0 || k < n; ++k) {
    char* candidate = converted_name(name, k, nullptr);
    if (!candidate)
      continue;
    lws_copy_bounded(read_path, candidate, kPathBytes);
    FILE* f = candidate[0] ? open_candidate(s, candidate) : nullptr;
    Kv_Free_Memory(candidate);
    if (f)
      return f;
  }

  const char* content = lw_newtek_root_directory;
  bool have_content = content && content[0] != '\0';
  if (have_content && is_relative(name)) {
    const char* sep = separator_after(content);
    if (FILE* f = try_open(s, content, sep, name))
      return f;
    char file_part[kNameBytes] = {0};
    Kv_ExtractBaseFileName(name, file_part, 0);
    file_part[kNameBytes - 1] = '\0';
    if (FILE* f = try_open(s, content, sep, file_part))
      return f;
  }
  if (is_relative(name)) {
    if (FILE* f = try_open(s, "\\", name, ""))
      return f;
  }
  if (has_drive(name)) {
    const char* rest = name + 2;
    if (is_separator(*rest))
      ++rest;
    if (FILE* f = try_open(s, "\\", rest, ""))
      return f;
  }

  if (FILE* f = from_search_path(s, name))
    return f;

  // Last, names also match below the content directory and beside the
  // scene, at every depth of the recorded path, so a scene made elsewhere
  // imports with its content folder copied anywhere.
  if (have_content) {
    if (FILE* f = try_depths_below(s, content, name, n))
      return f;
  }
  char directory[kPathBytes];
  scene_directory(directory);
  if (directory[0]) {
    if (FILE* f = try_depths_below(s, directory, name, n))
      return f;
  }
  if (s.tell)
    Kv_Option(tok(kObjectFileWord), s.name, tok("notfound"), 0);
  return nullptr;
}
