// The exported entry: command dispatch, the header check and initialize.
#include "plugin/common/buffered_reader.h"
#include "plugin/common/options.h"
#include "plugin/common/run_state.h"
#include "plugin/frame/entry_point.h"
#include "plugin/frame/plugin_state.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using harness::integer;
using harness::null;
using harness::text;

TEST(EntryPoint, NullOrEmptyKeywordListDoesNothing) {
  int32_t result = 77;
  Kelvra_Plugin_EntryPoint(nullptr, nullptr, &result, nullptr);
  EXPECT_EQ(result, 0);

  // An empty first word ends the list before the converter word after it.
  auto run = harness::entry({text("", "x"), null("execute_geometry_converter")});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.printed, "");
}

TEST(EntryPoint, UnknownAndNoActionWordsAreSkipped) {
  auto run = harness::entry({null("parent_hInstance"), null("shutdown"), null("new_instance"),
                             null("destroy_instance"), null("Validate_Header"), null("bogus")});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.printed, "");
}

TEST(EntryPoint, ParentWindowIsStored) {
  harness::entry({integer("parent_hWnd", 0x1234)});
  EXPECT_EQ(parent_hwnd, reinterpret_cast<void*>(0x1234));
  harness::entry({integer("parent_hWnd", 0)});
  EXPECT_EQ(parent_hwnd, nullptr);
}

struct Header_Case {
  const char* name;
  std::string bytes;
  int32_t code;
};

TEST(HeaderCheck, CodesByFirstBytes) {
  const Header_Case cases[] = {
      {"scene", "LWSC\n1\n", 1},
      {"scene word alone", "LWSC", 1},
      {"form of length zero", std::string("FORM\0\0\0\0LWOB", 12), -2},
      {"any form type",
       std::string("FORM\0\0\0\x0c"
                   "ILBM",
                   12),
       1},
      {"form without length bytes", "FORM", 1},
      {"lower-case form",
       std::string("form\0\0\0\x0c"
                   "LWOB",
                   12),
       -2},
      {"shorter than four bytes", "LW", -2},
      {"empty file", "", -2},
      {"other text", "Hello world", -2},
  };
  const std::string dir = harness::temp_dir("header");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = harness::write_file(dir + "file.bin", c.bytes);
    // Through the entry's own command and through the converter's word.
    auto probe = harness::entry({text("validate_header", path)});
    EXPECT_EQ(probe.result, c.code);
    auto probe2 = harness::entry(
        {null("execute_geometry_converter"), text("validate_header_2", path), null("bogus")});
    EXPECT_EQ(probe2.result, c.code);
    EXPECT_EQ(probe.printed + probe2.printed, "");
    EXPECT_EQ(lw_infile, nullptr);
    EXPECT_EQ(lw_input.buffer, nullptr);
    EXPECT_EQ(lw_input.offset, 0);
  }
  auto missing = harness::entry({text("validate_header", dir + "missing.lwo")});
  EXPECT_EQ(missing.result, -1);
  EXPECT_EQ(missing.printed, "");
}

TEST(HeaderCheck, ReadBufferAllocationFailure) {
  const std::string path = harness::write_file(harness::temp_dir("header") + "a.lws", "LWSC\n");
  harness::Settings s;
  int32_t blocks = 0;
  s.setup = [&blocks] {
    blocks = Kl_Host_Live_Blocks();
    Kl_Host_Set_Fail_Alloc(1);
  };
  auto run = harness::entry({text("validate_header", path)}, s);
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.printed, "lw_io_alloc_file_read_buffer(): Could not allocate read buffer memory.");
  EXPECT_EQ(lw_infile, nullptr);
  EXPECT_EQ(Kl_Host_Live_Blocks(), blocks);
}

TEST(EntryPoint, LastResultWritingCommandDecides) {
  const std::string dir = harness::temp_dir("header");
  const std::string scene = harness::write_file(dir + "a.lws", "LWSC\n");
  auto run =
      harness::entry({text("validate_header", scene), text("validate_header", dir + "missing")});
  EXPECT_EQ(run.result, -1);
  run = harness::entry({text("validate_header", dir + "missing"), text("validate_header", scene)});
  EXPECT_EQ(run.result, 1);
}

TEST(EntryPoint, WordsAfterTheConverterGoToTheConverter) {
  // show_about_dialog after execute_geometry_converter is an argument word
  // of the run, not a command.
  const std::string path = harness::write_file(harness::temp_dir("after") + "x.bin", "abcd");
  auto run = harness::entry(
      {null("execute_geometry_converter"), text("filename", path), null("show_about_dialog")});
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.printed, "Error ERR_GEOM_IMPORT_BAD_TOKEN in ImportConverter_Lightwave(): "
                         "unrecognised argument word \"show_about_dialog\"\n"
                         "File '" +
                             path + "' is not in the IFF format.");
}

TEST(Initialize, ReadsOptionsFileGluedToTheDirectory) {
  const std::string dir = harness::temp_dir("init");
  harness::write_file(dir + "imp_lw.ini", "[Preferences]\ncompute_normals = 0\n");
  // Without a trailing separator the file name is glued to the last name.
  harness::write_file(dir + "plugimp_lw.ini", "[Preferences]\nprint_warnings = 1\n");

  harness::Settings keep;
  auto run = harness::entry({integer("parent_hWnd", 0), text("initialize", dir)}, keep);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(std::string(plugin_directory), dir);
  EXPECT_EQ(lw_compute_normals, 0);
  EXPECT_EQ(lw_print_warnings, 0);

  harness::entry({text("initialize", dir + "plug")});
  EXPECT_EQ(std::string(plugin_directory), dir + "plug");
  EXPECT_EQ(lw_print_warnings, 1);
  harness::restore_default_options();
}

TEST(Initialize, DefaultsOnceThenOptionsFileOverCurrentValues) {
  harness::restore_default_options();
  lw_smoothing_angle = 10.0f; // changed after the defaults, e.g. by a run
  const std::string dir = harness::temp_dir("init");
  harness::Settings keep;
  keep.default_options = false;
  harness::entry({text("initialize", dir)}, keep); // no imp_lw.ini there
  EXPECT_EQ(lw_smoothing_angle, 10.0f);
  EXPECT_STREQ(lw_newtek_root_directory, "c:\\");

  // A directory too long for the options path reads no options file.
  const std::string deep =
      dir + std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f') + "/";
  harness::write_file(deep + "imp_lw.ini", "[Preferences]\ncompute_normals = 0\n");
  harness::entry({text("initialize", deep)}, keep);
  EXPECT_EQ(lw_compute_normals, 1);
  EXPECT_EQ(std::string(plugin_directory), deep);
  harness::restore_default_options();
}

// Initialize has no run to fail: a copy without memory is reported, and the
// content directory keeps the value it had.
TEST(Initialize, CopiesWithoutMemoryAreReported) {
  const std::string dir = harness::temp_dir("init");
  harness::write_file(dir + "imp_lw.ini", "[Preferences]\ncompute_normals = 0\n"
                                          "newtek_root_directory = \"/from/ini/\"\n");
  struct Case {
    bool defaults_pending;
    int32_t failing;
    const char* printed;
    int16_t compute_normals;
    const char* directory;
  };
  const Case cases[] = {
      {false, 1, "Out of memory while copying the plug-in directory name", 1, "c:\\"},
      {false, 2, "Out of memory while copying the content directory name", 0, "c:\\"},
      {false, 3, "", 0, "/from/ini/"},
      {true, 2, "Out of memory while copying the content directory name", 0, "/from/ini/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    harness::Settings s;
    s.setup = [&c] {
      if (c.defaults_pending)
        lw_globals_initialized = 0;
      Kl_Host_Set_Fail_Alloc(c.failing);
    };
    auto run = harness::entry({text("initialize", dir)}, s);
    Kl_Host_Set_Fail_Alloc(0);
    EXPECT_EQ(run.printed, c.printed);
    EXPECT_EQ(lw_compute_normals, c.compute_normals);
    EXPECT_STREQ(lw_newtek_root_directory, c.directory);
  }
  harness::restore_default_options();
}

} // namespace
