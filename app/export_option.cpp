#include "app/export_option.h"

#include "app/terminal.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#if LW_EXPORT
#include "toolkit/db/database_view.h"
#include "toolkit/export/gltf_export.h"
#endif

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

void run_export(const Export_Request& r, const std::string& write_to, const std::string& input,
                const std::string& content_dir, const std::string& search_path,
                Export_Outcome& outcome) {
#if LW_EXPORT
  kl::gltf::Export_Settings s;
  s.target = write_to;
  s.name = std::filesystem::path(r.target).stem().string();
  bool known = false;
  s.binary = kl::gltf::binary_target(r.target, known);
  std::error_code ec;
  s.images.scene_dir = std::filesystem::absolute(input, ec).parent_path().string();
  s.images.content_dir = content_dir;
  s.images.allow_elsewhere = r.images_anywhere;
#ifdef _WIN32
  const char separator = ';';
#else
  const char separator = ':';
#endif
  size_t at = 0;
  while (!search_path.empty() && at <= search_path.size()) {
    const size_t next = search_path.find(separator, at);
    s.images.search_path.push_back(search_path.substr(at, next - at));
    if (next == std::string::npos)
      break;
    at = next + 1;
  }
  if (outcome.stop)
    s.stop = outcome.stop;
  if (outcome.progress)
    s.progress = outcome.progress;
  const kl::gltf::Export_Result result = kl::gltf::export_scene(kl::database_view(), s);
  for (const std::string& w : result.warnings)
    terminal_note(w);
  outcome.ok = result.ok;
  outcome.stopped = result.stopped;
  outcome.error = result.error;
  // A message names the file the user asked for, not the temporary one.
  const std::string temp_folder = std::filesystem::path(write_to).parent_path().string();
  const std::string target_folder = std::filesystem::path(r.target).parent_path().string();
  const size_t named = outcome.error.find(write_to);
  if (named != std::string::npos) {
    outcome.error.replace(named, write_to.size(), r.target);
  } else if (!temp_folder.empty() && s.binary == false) {
    const size_t in_folder = outcome.error.find(temp_folder + "/");
    if (in_folder != std::string::npos)
      outcome.error.replace(in_folder, temp_folder.size() + 1,
                            target_folder.empty() ? "" : target_folder + "/");
  }
  outcome.images_read = result.read;
#else
  (void)r;
  (void)write_to;
  (void)input;
  (void)content_dir;
  (void)search_path;
  outcome.error = "this build has no glTF export";
#endif
}
