#include "tests/support/object_run.h"

#include "host/import_io.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/options.h"
#include "plugin/common/run_state.h"
#include "plugin/lwo2/lwo2_reader.h"
#include "plugin/object/lwob_reader.h"
#include "plugin/object/mesh_output.h"
#include "tests/support/basics.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <sstream>

namespace object_run {
namespace {

// As the converter run's handler: print, and on a fatal error copy the
// message into the trace and jump back.
void error_handler(Import_IO_Error* error) {
  Import_IO_printf("%s", error->message);
  if (error->severity == 5) {
    if (lw_debug_fp) {
      fprintf(lw_debug_fp, "%s\n", error->message);
      fflush(lw_debug_fp);
    }
    longjmp(jump_buffer, 1);
  }
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Call_State {
  char path[300];
  char instance_name[256];
  char object_name[256];
  bool ok;
  int16_t fatal;
};

// No object with a destructor lives in this frame: a fatal report comes
// back here through longjmp.
void run_read(Call_State* state, const Settings* s) {
  Import_IO_Initialize(state->path, &error_handler);
  if (setjmp(jump_buffer) == 0) {
    if (!s->read_header) {
      lw_io_alloc_file_read_buffer(&lw_input);
      lw_io_reset_reader(&lw_input);
      for (int i = 0; i < 4; ++i)
        lw_get_byte(&lw_input);
    }
    state->ok = read_LWOB(
        &lw_input, state->path, s->read_header, s->from_scene ? state->instance_name : nullptr,
        s->from_scene ? state->object_name : nullptr, s->parent.c_str(), s->from_scene);
  } else {
    state->fatal = 1;
    state->ok = false;
    if (lw_debug_fp) {
      fclose(lw_debug_fp);
      lw_debug_fp = nullptr;
    }
    Import_IO_Abort_Cleanup();
    if (s->release_on_fatal) {
      lw_release_object_data();
      lw_release_LWO2_data();
    }
  }
  Import_IO_Cleanup();
  lw_io_free_file_read_buffer(&lw_input);
}

} // namespace

Read read_path(const std::string& path, const Settings& s) {
  if (s.reset_host)
    Kl_Host_Reset();
  lw_globals_initialized = 0;
  lw_init_import_variables();
  lw_compute_normals = s.compute_normals;
  lw_smoothing_angle = s.smoothing_angle;
  lw_make_surfnames_unique = s.make_surfnames_unique;
  lw_print_warnings = s.print_warnings;
  lw_explode_obj_by_surf_name = s.explode;
  lw_output_debug_info = s.trace ? 1 : 0;
  num_polygons_read = num_vertices_read = num_v_indices_read = num_surfaces_read = 0;
  num_polygons_skipped = 0;
  lw_object_count = 0;
  if (s.setup)
    s.setup();

  Read read;
  std::string base = lwob::write_temp_file("", "run");
  std::string log_path = base + ".calls";
  std::string trace_path = base + ".trace";
  EXPECT_EQ(Kl_Host_Set_Call_Log(log_path.c_str()), 1);
  Kl_Host_Set_Text_Sink(&capture, &read.printed);
  if (s.trace)
    lw_debug_fp = fopen(trace_path.c_str(), "w");
  lw_infile = fopen(path.c_str(), "rb");
  EXPECT_NE(lw_infile, nullptr) << path;
  lw_reader_attach_file(&lw_input, lw_infile, path.c_str());

  Call_State state{};
  snprintf(state.path, sizeof state.path, "%s", path.c_str());
  run_read(&state, &s);

  lw_reader_detach(&lw_input);
  if (lw_infile)
    fclose(lw_infile);
  lw_infile = nullptr;
  if (lw_debug_fp)
    fclose(lw_debug_fp);
  lw_debug_fp = nullptr;
  Kl_Host_Set_Text_Sink(nullptr, nullptr);
  Kl_Host_Set_Call_Log(nullptr);

  read.ok = state.ok;
  read.fatal = state.fatal != 0;
  read.instance_name = state.instance_name;
  read.object_name = state.object_name;
  read.trace = s.trace ? slurp(trace_path) : "";
  std::istringstream lines(slurp(log_path));
  bool opened = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Import_IO_Initialize(", 0) == 0) {
      opened = true;
      continue;
    }
    if (opened && line != "Import_IO_Cleanup()" && line != "Import_IO_Abort_Cleanup()")
      read.calls.push_back(line);
  }
  read.dump = nlohmann::json::parse(Kl_Host_Dump_Json());
  read.polygons = num_polygons_read;
  read.vertices = num_vertices_read;
  read.indices = num_v_indices_read;
  read.surfaces = num_surfaces_read;
  read.meshes = lw_object_count;
  return read;
}

Read read_bytes(const std::string& bytes, const Settings& s) {
  return read_path(lwob::write_temp_file(bytes, s.file_name), s);
}

namespace {
const nlohmann::json& named(const nlohmann::json& dump, const char* table,
                            const std::string& name) {
  static const nlohmann::json none = nlohmann::json::object();
  for (const auto& item : dump[table])
    if (item["name"] == name)
      return item;
  ADD_FAILURE() << "no " << table << " named '" << name << "' in " << dump[table].dump();
  return none;
}
} // namespace

const nlohmann::json& object_named(const nlohmann::json& dump, const std::string& name) {
  return named(dump, "objects", name);
}

const nlohmann::json& instance_named(const nlohmann::json& dump, const std::string& name) {
  return named(dump, "instances", name);
}

std::string minimal_object() {
  return lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwob::srfs({"Default"}) +
                    lwob::pols({{{0, 1, 2}, 1}}));
}

} // namespace object_run
