// The export module's entry: the database of the run exported through
// toolkit/export, with what lwimport asked for (app/export_module.h).
#include "app/export_module.h"

#include "toolkit/db/database_view.h"
#include "toolkit/export/gltf_export.h"

#include <filesystem>
#include <string>

LW_EXPORT_MODULE_API void Lwimport_Export_Run(Lwimport_Export_Call* call) {
  // A caller of another build, whose record is laid out otherwise, gets a
  // failure rather than a misread record.
  if (!call || call->size != sizeof(Lwimport_Export_Call))
    return;
  call->ok = 0;
  call->stopped = 0;
  const std::string target = call->target;
  const std::string write_to = call->write_to;
  kl::gltf::Export_Settings s;
  s.target = write_to;
  s.name = std::filesystem::path(target).stem().string();
  bool known = false;
  s.binary = kl::gltf::binary_target(target, known);
  std::error_code ec;
  s.images.scene_dir = std::filesystem::absolute(call->input_file, ec).parent_path().string();
  s.images.content_dir = call->content_dir;
  s.images.allow_elsewhere = call->images_anywhere != 0;
#ifdef _WIN32
  const char separator = ';';
#else
  const char separator = ':';
#endif
  const std::string search_path = call->search_path;
  size_t at = 0;
  while (!search_path.empty() && at <= search_path.size()) {
    const size_t next = search_path.find(separator, at);
    s.images.search_path.push_back(search_path.substr(at, next - at));
    if (next == std::string::npos)
      break;
    at = next + 1;
  }
  if (call->stop) {
    int32_t (*stop)() = call->stop;
    s.stop = [stop] { return stop() != 0; };
  }
  if (call->progress) {
    void (*progress)(const char*, int32_t) = call->progress;
    s.progress = [progress](const char* phase, int percent) { progress(phase, percent); };
  }
  const kl::gltf::Export_Result result = kl::gltf::export_scene(kl::database_view(), s);
  for (const std::string& w : result.warnings)
    call->warning(call->user, w.c_str());
  // A message names the file the user asked for, not the temporary one.
  std::string error = result.error;
  const std::string temp_folder = std::filesystem::path(write_to).parent_path().string();
  const std::string target_folder = std::filesystem::path(target).parent_path().string();
  const size_t named = error.find(write_to);
  if (named != std::string::npos) {
    error.replace(named, write_to.size(), target);
  } else if (!temp_folder.empty() && s.binary == false) {
    const size_t in_folder = error.find(temp_folder + "/");
    if (in_folder != std::string::npos)
      error.replace(in_folder, temp_folder.size() + 1,
                    target_folder.empty() ? "" : target_folder + "/");
  }
  if (!error.empty())
    call->error(call->user, error.c_str());
  for (const std::string& path : result.read)
    call->image_read(call->user, path.c_str());
  call->ok = result.ok ? 1 : 0;
  call->stopped = result.stopped ? 1 : 0;
}
