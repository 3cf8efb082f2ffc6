// Imports of small scene files written by the tests, and the pieces of the
// call log they look at.
#pragma once

#include "tests/support/basics.h"
#include "tests/support/run_harness.h"

#include <string>
#include <string_view>
#include <vector>

namespace lights_test {

// A scene file: the LWSC header, then the body.
std::string scene(std::string_view body);

// A motion block after its keyword (LightMotion, CameraMotion, ObjectMotion)
// with one key per entry: x y z h p b, frame; scale 1, spline values 0.
struct Key {
  float x = 0, y = 0, z = 0, h = 0, p = 0, b = 0;
  int frame = 0;
};
std::string motion(const char* keyword, const std::vector<Key>& keys, int end_behavior = 1);

// Writes the scene into a fresh directory and imports it with the call log.
harness::Run import_scene(std::string_view body, const std::vector<harness::Word>& words = {},
                          harness::Settings settings = {});

// Settings under which the scene finds object files in the directory of
// `object_file` (the host's default search path).
harness::Settings finding_objects_in(const std::string& object_file);

// Index of the first line that begins with `prefix`, or -1.
int first_call(const harness::Run& run, std::string_view prefix);
// Index of the n-th (from 1) such line, or -1.
int nth_call(const harness::Run& run, std::string_view prefix, int n);

} // namespace lights_test
