#include "app/verbose_tries.h"

#include "app/terminal.h"
#include "toolkit/host_control.h"

#include <filesystem>
#include <string>

namespace {

bool g_verbose = false;
std::string g_scene_dir; // absolute, normalised; empty when unknown
std::vector<std::string> g_opened;
std::vector<std::string> g_notes;

bool is_relative(const std::string& path) {
  return !path.empty() && path[0] != '/' && path[0] != '\\' && !(path.size() > 1 && path[1] == ':');
}

// A relative path the plug-in opened is in the working directory; unless
// that is the scene's own folder, the user is told where the object came
// from, since the search tries the working directory first.
void note_working_directory(const char* name, const std::string& path) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec || g_scene_dir.empty() || !is_relative(path))
    return;
  if (std::filesystem::equivalent(cwd, g_scene_dir, ec))
    return;
  g_notes.push_back(std::string("the object ") + name + " was taken from the working directory " +
                    cwd.string() + " (" + path + "), not from beside the scene");
}

// object Objects\Cow.lwo
//   tried    objects\cow.lwo
//   searched KL_SEARCHPATH_DEFAULT for cow.lwo
//   opened   /content/Objects\Cow.lwo        (or: not found)
void on_search(const char* name, const Kl_Object_File_Try* tries, int32_t count, void*) {
  if (g_verbose)
    terminal_note(std::string("object ") + name);
  bool opened = false;
  for (int32_t i = 0; i < count; ++i) {
    const Kl_Object_File_Try& t = tries[i];
    if (g_verbose) {
      if (t.search_path)
        terminal_note(std::string("  searched ") + t.search_path + " for " + t.path);
      else
        terminal_note(std::string(t.opened ? "  opened   " : "  tried    ") + t.path);
    }
    if (t.opened && !t.search_path) {
      g_opened.push_back(t.path);
      note_working_directory(name, t.path);
    }
    opened = opened || t.opened;
  }
  if (g_verbose && !opened)
    terminal_note("  not found");
}

// lwimport: read error in objects/cow.lwo at byte 1234
void on_read_error(const char* path, int32_t offset, void*) {
  terminal_note(std::string("read error in ") + path + " at byte " + std::to_string(offset));
}

} // namespace

void object_files_start(bool verbose, const std::string& scene_file) {
  g_verbose = verbose;
  std::error_code ec;
  g_scene_dir = std::filesystem::absolute(scene_file, ec).parent_path().lexically_normal().string();
  if (ec)
    g_scene_dir.clear();
  g_opened.clear();
  g_notes.clear();
  Kl_Host_Set_Object_File_Sink(on_search, nullptr);
  Kl_Host_Set_Read_Error_Sink(on_read_error, nullptr);
}

void object_files_stop() {
  Kl_Host_Set_Object_File_Sink(nullptr, nullptr);
  Kl_Host_Set_Read_Error_Sink(nullptr, nullptr);
}

const std::vector<std::string>& object_files_opened() { return g_opened; }

void object_files_notes() {
  for (const std::string& note : g_notes)
    terminal_note(note);
}
