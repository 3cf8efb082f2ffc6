// read_LWOB inside a run of its own, as the converter run or the scene
// reader calls it: the host reset, the run bracket with an error handler
// that prints every message and jumps back on a fatal one, and the call
// log, printed text, trace and database of the read.
#pragma once

#include "tests/support/basics.h"
#include "tests/support/lwob_writer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace object_run {

struct Settings {
  // Options (the defaults of a first run unless changed).
  int16_t compute_normals = 1;
  float smoothing_angle = 89.5f;
  int16_t make_surfnames_unique = 1;
  int16_t print_warnings = 0;
  int16_t explode = 1;
  bool trace = false;
  // The call: read_header 0 is the direct import (the caller has read
  // "FORM"), 1 the scene reader's.
  int16_t read_header = 0;
  std::string parent = "world";
  int16_t from_scene = 0;
  bool reset_host = true;
  std::string file_name = "object.lwo";
  std::function<void()> setup; // after the reset, before the run opens
  // After a fatal error the recovery point releases the reader's data, as
  // the converter run does; false leaves it to the next read_LWOB.
  bool release_on_fatal = true;
};

struct Read {
  bool ok = false; // read_LWOB's result
  bool fatal = false;
  std::string printed;            // messages and printed text
  std::string trace;              // the trace file
  std::vector<std::string> calls; // call log lines after Import_IO_Initialize
  nlohmann::json dump;
  std::string instance_name, object_name; // the name buffers of the call
  int32_t polygons = 0, vertices = 0, indices = 0, surfaces = 0, meshes = 0;
};

Read read_bytes(const std::string& bytes, const Settings& settings = {});
Read read_path(const std::string& path, const Settings& settings = {});

// Dump lookups; a missing name fails the test and gives an empty object.
const nlohmann::json& object_named(const nlohmann::json& dump, const std::string& name);
const nlohmann::json& instance_named(const nlohmann::json& dump, const std::string& name);

// The three-point, one-surface object of the examples.
std::string minimal_object();

} // namespace object_run
