// One converter run: argument words, failures with their messages, the
// trace file, statistics and the recovery from fatal errors.
#include "host/import_io.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/options.h"
#include "plugin/common/run_state.h"
#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using harness::integer;
using harness::null;
using harness::text;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Four points, two surfaces, a quad, and a triangle of the second surface
// carrying one detail triangle: 3 polygons, 10 indices.
std::string two_surface_object() {
  return lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                    lwob::srfs({"Red", "Blue"}) +
                    lwob::pols({{{0, 1, 2, 3}, 1}, {{0, 1, 2}, 2, {{{0, 2, 3}, 2}}}}));
}

const char* const kStatistics = "\nLightwave import parsing statistics:\n"
                                "\tPolygons            = 3\n"
                                "\tVertex coordinates  = 4\n"
                                "\tVertex indices      = 10\n"
                                "\tSurface definitions = 2\n";

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A file whose first bytes are neither LWSC nor FORM: the run applies its
// words and fails at once, whatever the readers do.
std::string not_iff_file() {
  return harness::write_file(harness::temp_dir("words") + "plain.bin", "abcd");
}

struct Flag_Case {
  const char* word;
  intptr_t value;
  int16_t* option;
  int16_t expected;
};

TEST(ArgumentWords, IntegerWordsTakeTheLow16Bits) {
  const Flag_Case cases[] = {
      {"compute_normals", 0, &lw_compute_normals, 0},
      {"compute_normals", 0x10002, &lw_compute_normals, 2},
      {"make_surface_names_unique", 0, &lw_make_surfnames_unique, 0},
      {"import_keyframe0_only", 1, &lw_import_keyframe0_only, 1},
      {"print_warnings", -1, &lw_print_warnings, -1},
      {"print_statistics", 0, &lw_print_statistics_var, 0},
      {"explode_obj_by_surf_names", 0x30000, &lw_explode_obj_by_surf_name, 0},
  };
  const std::string path = not_iff_file();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + std::to_string(c.value));
    auto run = harness::convert(path, {integer(c.word, c.value)});
    EXPECT_EQ(*c.option, c.expected);
    EXPECT_EQ(run.printed, "File '" + path + "' is not in the IFF format.");
  }
}

TEST(ArgumentWords, SmoothingAngleIsReadAsAtofDoes) {
  const std::string path = not_iff_file();
  const std::pair<const char*, float> cases[] = {
      {"45", 45.0f}, {"12.5deg", 12.5f}, {"  -3e1", -30.0f}, {"abc", 0.0f}};
  for (const auto& [value, angle] : cases) {
    SCOPED_TRACE(value);
    harness::convert(path, {text("smoothing_angle", value)});
    EXPECT_EQ(lw_smoothing_angle, angle);
  }
}

TEST(ArgumentWords, ContentDirectoryIsTrimmedInPlaceAndBlankKeepsTheOld) {
  const std::string path = not_iff_file();
  auto run = harness::convert(path, {text("newtek_root_directory", " \t/content/dir/  ")});
  EXPECT_STREQ(lw_newtek_root_directory, "/content/dir/");
  ASSERT_EQ(run.texts.size(), 2u);
  EXPECT_EQ(run.texts[1], "/content/dir/"); // the host's own string, trimmed

  harness::Settings keep;
  keep.default_options = false;
  for (const char* blank : {"", "   ", "\t \n"}) {
    SCOPED_TRACE(std::string("'") + blank + "'");
    harness::convert(path, {text("newtek_root_directory", blank)}, keep);
    EXPECT_STREQ(lw_newtek_root_directory, "/content/dir/");
  }
  harness::convert(path, {null("newtek_root_directory")}, keep);
  EXPECT_STREQ(lw_newtek_root_directory, "/content/dir/");
}

// No memory for the copy of a word's text: the option keeps what it held
// and the run fails through its recovery point before reading anything.
TEST(ArgumentWords, ContentDirectoryWithoutMemoryForItsCopyFailsTheRun) {
  const std::string path = lwob::write_temp_file(two_surface_object());
  harness::Settings s;
  s.call_log = true;
  s.setup = [] {
    Import_IO_Copy_String(&lw_newtek_root_directory, "/earlier/");
    Kl_Host_Set_Fail_Alloc(1);
  };
  auto run = harness::convert(path, {text("newtek_root_directory", "/content/")}, s);
  Kl_Host_Set_Fail_Alloc(0);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.printed, "Out of memory while copying the content directory name\n");
  EXPECT_STREQ(lw_newtek_root_directory, "/earlier/");
  EXPECT_NE(std::find(run.calls.begin(), run.calls.end(), "Import_IO_Abort_Cleanup()"),
            run.calls.end());
  EXPECT_EQ(run.dump["objects"].size(), 0u);
}

// A run that gives the options their first defaults and has no memory for
// the default content directory fails; the next run gives them again.
TEST(ArgumentWords, DefaultsWithoutMemoryFailTheRunAndAreGivenAgain) {
  const std::string path = lwob::write_temp_file(two_surface_object());
  harness::Settings s;
  s.setup = [] {
    lw_globals_initialized = 0;
    Kl_Host_Set_Fail_Alloc(1);
  };
  auto run = harness::convert(path, {}, s);
  Kl_Host_Set_Fail_Alloc(0);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.printed, "Out of memory while copying the content directory name\n");
  EXPECT_EQ(lw_globals_initialized, 0);

  harness::Settings keep;
  keep.default_options = false;
  run = harness::convert(path, {}, keep);
  EXPECT_EQ(run.result, 0);
  EXPECT_STREQ(lw_newtek_root_directory, "c:\\");
}

TEST(ArgumentWords, UnknownWordIsReportedAndTheWalkGoesOn) {
  const std::string path = not_iff_file();
  auto run =
      harness::convert(path, {text("Compute_Normals", "0"), integer("compute_normals", 0)}, {});
  EXPECT_EQ(run.printed, "Error ERR_GEOM_IMPORT_BAD_TOKEN in ImportConverter_Lightwave(): "
                         "unrecognised argument word \"Compute_Normals\"\n"
                         "File '" +
                             path + "' is not in the IFF format.");
  EXPECT_EQ(lw_compute_normals, 0);
  EXPECT_EQ(run.result, 1);
}

TEST(ConverterRun, MissingOrUnnamedInputFile) {
  const std::string dir = harness::temp_dir("missing");
  harness::Settings s;
  s.call_log = true;
  s.setup = [dir] { Kl_Host_Set_Environment("KL_WORKING_DIR", dir.c_str()); };
  auto run = harness::convert(dir + "Gone.LWO", {integer("output_debug_info", 1)}, s);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.printed, "Error ERR_FILE_OPEN_READ in ImportConverter_Lightwave(): cannot open "
                         "the Lightwave file \"" +
                             dir + "Gone.LWO\" for reading\n");
  // Nothing else happened: no bracket, no trace file.
  EXPECT_EQ(run.calls,
            std::vector<std::string>{"Kv_Report_Error(4, \"ERR_FILE_OPEN_READ\", "
                                     "\"ImportConverter_Lightwave()\", \"Lightwave\", \"" +
                                     dir + "Gone.LWO\", 0)"});
  EXPECT_FALSE(std::filesystem::exists(dir + "debuglw.txt"));

  auto unnamed = harness::entry({null("execute_geometry_converter")});
  EXPECT_EQ(unnamed.result, 1);
  EXPECT_EQ(unnamed.printed, "Error ERR_FILE_OPEN_READ in ImportConverter_Lightwave(): cannot "
                             "open the Lightwave file (no name) for reading\n");
}

TEST(ConverterRun, NotIffReportsTheLowerCasedPath) {
  const std::string dir = harness::temp_dir("notiff");
  const std::string path = harness::write_file(dir + "Mixed/Short.BIN", "LW");
  auto run = harness::convert(path);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.printed, "File '" + lower(path) + "' is not in the IFF format.");
  EXPECT_EQ(run.texts[0], lower(path)); // lower-cased in place
  EXPECT_EQ(lw_input.buffer, nullptr);
  EXPECT_EQ(lw_infile, nullptr);
}

TEST(ConverterRun, SceneThatCannotBeReopenedAsText) {
  // The lower-cased path names the empty folder "a", not "A" with the scene.
  const std::string dir = harness::temp_dir("reopen");
  const std::string path = harness::write_file(dir + "A/scene.lws", "LWSC\n1\n");
  std::filesystem::create_directories(dir + "a");
  auto run = harness::convert(path);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.printed, "Could not open file '" + dir + "a/scene.lws' for reading.");
  EXPECT_EQ(lws_infile, nullptr);
}

TEST(ConverterRun, ReadBufferAllocationFailureEndsTheRun) {
  const std::string path = lwob::write_temp_file(two_surface_object());
  harness::Settings s;
  s.call_log = true;
  s.setup = [] { Kl_Host_Set_Fail_Alloc(1); };
  auto run = harness::convert(path, {}, s);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.printed, "lw_io_alloc_file_read_buffer(): Could not allocate read buffer memory.");
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.calls.back(), "Import_IO_Cleanup()");
}

TEST(TraceFile, NamedAfterTheWorkingDirectoryWithABackslash) {
  const std::string dir = harness::temp_dir("trace");
  const std::string path = not_iff_file();
  for (const std::string& working : {dir.substr(0, dir.size() - 1), dir}) {
    SCOPED_TRACE(working);
    std::filesystem::remove(dir + "debuglw.txt");
    harness::Settings s;
    s.setup = [working] { Kl_Host_Set_Environment("KL_WORKING_DIR", working.c_str()); };
    auto run = harness::convert(path, {integer("output_debug_info", 1)}, s);
    EXPECT_EQ(run.printed, "File '" + path + "' is not in the IFF format.");
    EXPECT_TRUE(std::filesystem::exists(dir + "debuglw.txt"));
    EXPECT_EQ(lw_debug_fp, nullptr);
  }

  // The name formed keeps both separators; here the folder does not exist.
  harness::Settings s;
  s.setup = [] { Kl_Host_Set_Environment("KL_WORKING_DIR", "/no/such/dir/"); };
  auto run = harness::convert(path, {integer("output_debug_info", 1)}, s);
  // Each reported message on a line of its own.
  EXPECT_EQ(run.printed,
            "Could not open output debug file '/no/such/dir/\\debuglw.txt' for writing.\n"
            "File '" +
                path + "' is not in the IFF format.");

  // A working directory too long for the name opens nothing; the message is
  // cut to its buffer.
  s.setup = [] { Kl_Host_Set_Environment("KL_WORKING_DIR", std::string(400, 'w').c_str()); };
  run = harness::convert(path, {integer("output_debug_info", 1)}, s);
  const std::string cut = run.printed.substr(0, run.printed.find("File '"));
  EXPECT_EQ(cut, "Could not open output debug file '" + std::string(255 - 34, 'w') + "\n");
}

TEST(TraceFile, CurrentDirectoryWithoutWorkingDirectory) {
  const std::string dir = harness::temp_dir("cwd");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  auto run = harness::convert(not_iff_file(), {integer("output_debug_info", 1)});
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::exists(dir + "debuglw.txt"));
}

TEST(Statistics, PrintedAfterASuccessfulRunOnly) {
  const std::string path = lwob::write_temp_file(two_surface_object(), "Two.lwo");
  auto run = harness::convert(path);
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(ends_with(run.printed, kStatistics)) << run.printed;

  // The counters restart with every run.
  harness::Settings keep;
  keep.default_options = false;
  run = harness::convert(path, {}, keep);
  EXPECT_TRUE(ends_with(run.printed, kStatistics)) << run.printed;

  run = harness::convert(path, {integer("print_statistics", 0)});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.printed.find("statistics"), std::string::npos) << run.printed;

  // A failed read prints none.
  const std::string empty = lwob::write_temp_file(lwob::form(""), "empty.lwo");
  run = harness::convert(empty);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.printed, "Object 'empty.lwo' does not have any polygons in it!\n");
}

// Every allocation of a rich import fails once in turn.  A fatal error comes
// back through the recovery point: result 1, no statistics, the fatal
// message last in the trace file, the database as before the run; and the
// next run in the process imports exactly as a clean one.
TEST(FatalErrors, EveryFailedAllocationRecoversAndTheNextRunIsClean) {
  const std::string path = lwob::write_temp_file(two_surface_object(), "rich.lwo");
  const std::string dir = harness::temp_dir("fatal");
  auto working = [dir] { Kl_Host_Set_Environment("KL_WORKING_DIR", dir.c_str()); };
  const std::vector<harness::Word> words = {integer("output_debug_info", 1)};

  harness::Settings clean_settings;
  clean_settings.setup = [&] {
    working();
    Kl_Host_Reset_Alloc_Count();
  };
  auto empty_db = harness::entry({}).dump;
  empty_db.erase("class_storage");
  const auto clean = harness::convert(path, words, clean_settings);
  ASSERT_EQ(clean.result, 0);
  const int32_t allocations = Kl_Host_Alloc_Count();
  const int32_t blocks = Kl_Host_Live_Blocks();
  const std::string clean_trace = harness::read_file(dir + "debuglw.txt");
  ASSERT_GT(allocations, 3);

  int fatal_runs = 0;
  for (int32_t n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    harness::Settings s;
    s.call_log = true;
    s.setup = [&] {
      working();
      Kl_Host_Set_Fail_Alloc(n);
    };
    auto failed = harness::convert(path, words, s);
    Kl_Host_Set_Fail_Alloc(0);
    EXPECT_EQ(failed.result, 1);
    EXPECT_EQ(failed.printed.find("statistics"), std::string::npos);
    auto fatal = std::find_if(failed.calls.begin(), failed.calls.end(), [](const std::string& l) {
      return l.rfind("Import_IO_Report_Error(5, ", 0) == 0;
    });
    if (fatal != failed.calls.end()) {
      ++fatal_runs;
      // Import_IO_Report_Error(5, "message")
      const std::string message = fatal->substr(27, fatal->size() - 29);
      EXPECT_TRUE(ends_with(harness::read_file(dir + "debuglw.txt"), message + "\n"));
      // Printed on a line of its own when out of memory.
      const bool out_of_memory = message.rfind("Out of memory", 0) == 0;
      EXPECT_TRUE(ends_with(failed.printed, out_of_memory ? message + "\n" : message))
          << failed.printed;
      EXPECT_NE(std::find(fatal, failed.calls.end(), "Import_IO_Abort_Cleanup()"),
                failed.calls.end());
      // Class storage is registered before the run's bracket opens.
      failed.dump.erase("class_storage");
      EXPECT_EQ(failed.dump, empty_db);
    }
    EXPECT_EQ(lw_debug_fp, nullptr);
    EXPECT_EQ(lw_infile, nullptr);
    EXPECT_EQ(lws_infile, nullptr);
    EXPECT_EQ(lw_input.buffer, nullptr);

    harness::Settings next;
    next.setup = working;
    auto again = harness::convert(path, words, next);
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(again.printed, clean.printed);
    EXPECT_EQ(again.dump, clean.dump);
    EXPECT_EQ(harness::read_file(dir + "debuglw.txt"), clean_trace);
    EXPECT_EQ(Kl_Host_Live_Blocks(), blocks);
  }
  EXPECT_GT(fatal_runs, 0);
}

} // namespace
