#include "app/export_option.h"

#include "app/export_module.h"
#include "app/plugin_loader.h"
#include "app/terminal.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

bool take_export_options(int& argc, char** argv, Export_Request& r, std::string& error) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
      std::string value;
      if (arg.rfind("--output=", 0) == 0) {
        value = arg.substr(9);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        error = arg + " needs a value";
        return false;
      }
      // A trailing separator or an existing folder names a folder.
      std::error_code ec;
      const bool folder = (!value.empty() && (value.back() == '/'
#if defined(_WIN32)
                                              || value.back() == '\\'
#endif
                                              )) ||
                          std::filesystem::is_directory(value, ec);
      std::string ext = std::filesystem::path(value).extension().string();
      for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!folder && ext != ".glb" && ext != ".gltf") {
        error = "the export file must end in .glb or .gltf: " + value;
        return false;
      }
      if (r.wanted) {
        error = "-o is given twice";
        return false;
      }
      r.wanted = true;
      r.target = value;
      r.folder = folder;
    } else if (arg == "--export-images-anywhere") {
      r.images_anywhere = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

std::string export_target(const Export_Request& r, const std::string& input) {
  if (!r.folder)
    return r.target;
  std::string folder = r.target;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
    folder += '/';
  return folder + std::filesystem::path(input).stem().string() + ".glb";
}

bool export_has_side_files(const std::string& target) {
  std::string ext = std::filesystem::path(target).extension().string();
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".gltf";
}

std::string export_buffer_path(const std::string& target) {
  const std::filesystem::path p(target);
  return (p.parent_path() / (p.stem().string() + ".bin")).string();
}

const char* export_help_text() {
  return "\nExport options:\n"
         "  -o, --output OUT.glb|OUT.gltf\n"
         "                         export the imported scene to glTF 2.0 (.gltf writes\n"
         "                         OUT.bin and the images OUT_N.png|jpg beside it)\n"
         "  -o, --output DIR/      export each FILE to DIR/NAME.glb (a trailing / or an\n"
         "                         existing folder; made when missing); two FILEs of\n"
         "                         one NAME are refused\n"
         "  -j, --jobs N           convert N FILEs side by side, each in a process of\n"
         "                         its own (1 to 256; default 1; on Windows one at a\n"
         "                         time)\n"
         "  --export-images-anywhere\n"
         "                         let the export take images from outside the scene's\n"
         "                         folder, the content folder and the search path\n"
         "\n"
         "With several FILEs, each is converted by a run of its own; its messages are\n"
         "printed whole when it ends, the bar counts files, and the last line says\n"
         "\"N of M files failed\" when any did (exit 1).  Ctrl-C stops every run\n"
         "(exit 130); files converted before stay, nothing half-written is left.\n";
}

#if LW_EXPORT
namespace {

void note_warning(void*, const char* line) { terminal_note(line); }
void note_error(void* user, const char* text) { static_cast<Export_Outcome*>(user)->error = text; }
void note_image(void* user, const char* path) {
  static_cast<Export_Outcome*>(user)->images_read.push_back(path);
}

bool (*export_stop)() = nullptr;
int32_t stop_of_outcome() { return export_stop && export_stop() ? 1 : 0; }
void (*export_progress)(const char*, int) = nullptr;
void progress_of_outcome(const char* phase, int32_t percent) { export_progress(phase, percent); }

} // namespace
#endif

void run_export(const Export_Request& r, const std::string& write_to, const std::string& input,
                const std::string& content_dir, const std::string& search_path,
                Export_Outcome& outcome) {
#if LW_EXPORT
  // The module is loaded at the first export of the process and stays.
  static Lwimport_Export_Entry entry = nullptr;
  static std::string load_error;
  if (!entry && load_error.empty()) {
    entry = reinterpret_cast<Lwimport_Export_Entry>(
        load_module_entry(installed_module_path(kExportModuleFile), kExportModuleEntry,
                          "the export module", load_error, Binding::lazy));
    if (!entry && load_error.empty())
      load_error = "the export module is missing";
  }
  if (!entry) {
    outcome.error = load_error;
    return;
  }
  export_stop = outcome.stop;
  export_progress = outcome.progress;
  Lwimport_Export_Call call{};
  call.size = sizeof call;
  call.target = r.target.c_str();
  call.write_to = write_to.c_str();
  call.input_file = input.c_str();
  call.content_dir = content_dir.c_str();
  call.search_path = search_path.c_str();
  call.images_anywhere = r.images_anywhere ? 1 : 0;
  call.stop = outcome.stop ? &stop_of_outcome : nullptr;
  call.progress = outcome.progress ? &progress_of_outcome : nullptr;
  call.user = &outcome;
  call.warning = &note_warning;
  call.error = &note_error;
  call.image_read = &note_image;
  call.ok = 0;
  entry(&call);
  outcome.ok = call.ok != 0;
  outcome.stopped = call.stopped != 0;
  // A module of another build leaves the record as it is.
  if (!outcome.ok && !outcome.stopped && outcome.error.empty())
    outcome.error = "the export module does not fit this lwimport";
#else
  (void)r;
  (void)write_to;
  (void)input;
  (void)content_dir;
  (void)search_path;
  outcome.error = "this build has no glTF export";
#endif
}
