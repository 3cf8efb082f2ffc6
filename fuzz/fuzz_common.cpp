#include "fuzz/fuzz_common.h"

#include "plugin/convert/converter_run.h"
#include "plugin/frame/entry_point.h"
#include "tests/support/db_check.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fuzz {
namespace {
void swallow(const char*, void*) {}
} // namespace

const std::string& scratch_dir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lwfuzz.XXXXXX").string();
    const char* made = mkdtemp(&tmpl[0]);
    if (!made)
      std::abort();
    return std::string(made);
  }();
  return dir;
}

std::string write_file(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = scratch_dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    std::abort();
  if (size && std::fwrite(data, 1, size, f) != size)
    std::abort();
  std::fclose(f);
  return path;
}

void reset_host() {
  Kl_Host_Reset();
  Kl_Host_Set_Text_Sink(swallow, nullptr);
}

namespace {
// The converter's words after execute_geometry_converter, with the path.
struct Words {
  explicit Words(const std::string& path) : copy(path) { values[1] = &copy[0]; }
  std::string copy; // the run lower-cases its path in place
  const char* keywords[5] = {"execute_geometry_converter", "filename", "print_warnings",
                             "output_debug_info", nullptr};
  void* values[5] = {nullptr, nullptr, reinterpret_cast<void*>(intptr_t{1}),
                     reinterpret_cast<void*>(intptr_t{0}), nullptr};
};

int32_t checked(int32_t result) {
  if (result != 0 && result != 1)
    std::abort();
  return result;
}
} // namespace

int32_t run_converter(const std::string& path) {
  Words w(path);
  int32_t result = -99;
  Kelvra_Plugin_EntryPoint(w.keywords, w.values, &result, nullptr);
  return checked(result);
}

int32_t run_converter_on(const std::string& path, const uint8_t* data, size_t size) {
  Words w(path);
  int32_t result = -99;
  // The entry's command word is passed: the converter gets the words after it.
  lw_import_converter_span(w.keywords + 1, w.values + 1, &result, data, static_cast<int64_t>(size));
  return checked(result);
}

void check_database() {
  const std::vector<std::string> problems = db_check::live_problems();
  if (problems.empty())
    return;
  std::fputs(db_check::joined(problems).c_str(), stderr);
  std::abort();
}

} // namespace fuzz
