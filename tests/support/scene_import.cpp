#include "tests/support/scene_import.h"

#include "tests/support/basics.h"
#include "toolkit/host_control.h"

#include <cstdio>
#include <filesystem>

namespace lights_test {

std::string scene(std::string_view body) { return "LWSC\n1\n\n" + std::string(body); }

std::string motion(const char* keyword, const std::vector<Key>& keys, int end_behavior) {
  std::string s = std::string(keyword) + " (unnamed)\n  9\n  " + std::to_string(keys.size()) + "\n";
  char line[256];
  for (const Key& k : keys) {
    std::snprintf(line, sizeof line, "  %g %g %g %g %g %g 1 1 1\n  %d 0 0.0 0.0 0.0\n", k.x, k.y,
                  k.z, k.h, k.p, k.b, k.frame);
    s += line;
  }
  return s + "EndBehavior " + std::to_string(end_behavior) + "\n";
}

harness::Run import_scene(std::string_view body, const std::vector<harness::Word>& words,
                          harness::Settings settings) {
  const std::string path =
      harness::write_file(harness::temp_dir("lights_scene") + "test.lws", scene(body));
  settings.call_log = true;
  return harness::convert(path, words, settings);
}

harness::Settings finding_objects_in(const std::string& object_file) {
  harness::Settings settings;
  const std::string dir = std::filesystem::path(object_file).parent_path().string();
  settings.setup = [dir] { Kl_Host_Set_Search_Path("KL_SEARCHPATH_DEFAULT", dir.c_str()); };
  return settings;
}

int first_call(const harness::Run& run, std::string_view prefix) {
  return nth_call(run, prefix, 1);
}

int nth_call(const harness::Run& run, std::string_view prefix, int n) {
  for (size_t i = 0; i < run.calls.size(); ++i)
    if (run.calls[i].compare(0, prefix.size(), prefix) == 0 && --n == 0)
      return static_cast<int>(i);
  return -1;
}

} // namespace lights_test
