#include "tests/support/surf_fixture.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/options.h"
#include "plugin/common/run_state.h"
#include "plugin/surface/surface_parser.h"
#include "tests/support/basics.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <sstream>

namespace surf {
namespace {

void print_message(Import_IO_Error* error) { Import_IO_printf("%s", error->message); }

nlohmann::json attributes_in(const nlohmann::json& table, const std::string& name) {
  for (const nlohmann::json& e : table)
    if (e["name"] == name)
      return e["attributes"];
  return nullptr;
}

} // namespace

std::string u16(uint16_t v) { return lwob::u16(v); }

std::string floats(std::initializer_list<float> values) {
  std::string out;
  for (float v : values)
    out += lwob::f32(v);
  return out;
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

std::string sub(const char* id, const std::string& data) { return lwob::sub_chunk(id, data); }

Parse parse(const std::string& sub_chunks, const Options& o) {
  Kl_Host_Reset();
  harness::restore_default_options();
  lw_smoothing_angle = o.smoothing_angle;
  lw_print_warnings = o.print_warnings;
  lw_output_debug_info = o.trace ? 1 : 0;
  if (o.setup)
    o.setup();

  Parse p;
  const std::string base = harness::temp_dir("surf");
  const std::string data_path = base + "chunk.bin";
  const std::string log_path = base + "calls.txt";
  const std::string trace_path = base + "debuglw.txt";
  harness::write_file(data_path, sub_chunks + (o.file_ends_after_chunk ? "" : kNextChunk));

  Kl_Host_Set_Text_Sink(&capture, &p.printed);
  Import_IO_Initialize(data_path.c_str(), &print_message);
  Kv_Surface(o.surface.c_str(), 0);
  FILE* stream = fopen(data_path.c_str(), o.stream_mode);
  EXPECT_NE(stream, nullptr);
  lw_reader_attach_file(&lw_input, stream, data_path.c_str());
  EXPECT_TRUE(lw_io_alloc_file_read_buffer(&lw_input));
  lw_io_reset_reader(&lw_input);
  if (o.trace)
    lw_debug_fp = fopen(trace_path.c_str(), "w");

  p.record = o.record;
  const int32_t live_before = Kl_Host_Live_Blocks();
  EXPECT_EQ(Kl_Host_Set_Call_Log(log_path.c_str()), 1);
  Kl_Host_Set_Fail_Alloc(o.fail_alloc);
  const int32_t length = o.length.value_or(static_cast<int32_t>(sub_chunks.size()));
  p.ok = LW_Parse_Surface_Definition(&lw_input, length, o.surface.c_str(),
                                     o.with_record ? &p.record : nullptr);
  Kl_Host_Set_Fail_Alloc(0);
  Kl_Host_Set_Call_Log(nullptr);
  p.leaked = Kl_Host_Live_Blocks() - live_before;
  p.consumed = lw_input.offset;
  for (int i = 0; i < 4; ++i) {
    const int16_t c = LW_Buffered_fgetc(&lw_input);
    if (c >= 0)
      p.next.push_back(static_cast<char>(c));
  }

  if (lw_debug_fp) {
    fclose(lw_debug_fp);
    lw_debug_fp = nullptr;
    p.trace = harness::read_file(trace_path);
  }
  lw_io_free_file_read_buffer(&lw_input);
  lw_reader_detach(&lw_input);
  if (stream)
    fclose(stream);
  p.dump = nlohmann::json::parse(Kl_Host_Dump_Json());
  Import_IO_Cleanup();
  Kl_Host_Set_Text_Sink(nullptr, nullptr);
  p.calls = lines_of(harness::read_file(log_path));
  return p;
}

nlohmann::json surface_attributes(const Parse& p, const std::string& name) {
  return attributes_in(p.dump["surfaces"], name);
}

nlohmann::json texture_attributes(const Parse& p, const std::string& name) {
  return attributes_in(p.dump["textures"], name);
}

std::vector<std::string> texture_names(const Parse& p) {
  std::vector<std::string> names;
  for (const nlohmann::json& e : p.dump["textures"])
    names.push_back(e["name"]);
  return names;
}

} // namespace surf
