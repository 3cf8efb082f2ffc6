// imp_lw.ini: the text written, and the rules by which it is read back.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/convert/options_file.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kDefaultFile[] = "# Default options for the Lightwave geometry import converter.\n"
                            "# !! Do not modify this file. It is written by the converter.\n"
                            "[Preferences]\n"
                            "compute_normals = 1\n"
                            "make_surface_names_unique = 1\n"
                            "import_keyframe0_only = 0\n"
                            "print_statistics = 1\n"
                            "print_warnings = 0\n"
                            "smoothing_angle = 89.5\n"
                            "output_debug_info = 0\n"
                            "explode_obj_by_surf_names = 1\n"
                            "newtek_root_directory = \"c:\\\"\n";

// Every option, to compare in one go.
struct Options {
  int compute_normals, unique_names, keyframe0_only, statistics, warnings, debug_info, explode;
  float angle;
  std::optional<std::string> directory;
  bool operator==(const Options& o) const {
    return compute_normals == o.compute_normals && unique_names == o.unique_names &&
           keyframe0_only == o.keyframe0_only && statistics == o.statistics &&
           warnings == o.warnings && debug_info == o.debug_info && explode == o.explode &&
           angle == o.angle && directory == o.directory;
  }
};

std::ostream& operator<<(std::ostream& s, const Options& o) {
  return s << "normals " << o.compute_normals << ", unique " << o.unique_names << ", keyframe0 "
           << o.keyframe0_only << ", statistics " << o.statistics << ", warnings " << o.warnings
           << ", debug " << o.debug_info << ", explode " << o.explode << ", angle " << o.angle
           << ", directory " << (o.directory ? "\"" + *o.directory + "\"" : "null");
}

Options current() {
  return {lw_compute_normals,
          lw_make_surfnames_unique,
          lw_import_keyframe0_only,
          lw_print_statistics_var,
          lw_print_warnings,
          lw_output_debug_info,
          lw_explode_obj_by_surf_name,
          lw_smoothing_angle,
          lw_newtek_root_directory ? std::optional<std::string>(lw_newtek_root_directory)
                                   : std::nullopt};
}

const Options kDefaults = {1, 1, 0, 1, 0, 0, 1, 89.5f, std::string("c:\\")};

bool restore(const std::string& path) {
  std::vector<char> p(path.begin(), path.end());
  p.push_back('\0');
  return RestoreImportConvertOptions_Lightwave(p.data());
}

bool save(const std::string& path) {
  std::vector<char> p(path.begin(), path.end());
  p.push_back('\0');
  return SaveImportConvertOptions_Lightwave(p.data());
}

class OptionsFile : public ::testing::Test {
protected:
  void SetUp() override {
    Kl_Host_Reset();
    harness::restore_default_options();
    dir = harness::temp_dir("options_file");
  }
  std::string dir;
};

TEST_F(OptionsFile, DefaultsAreWrittenLineByLineAndReadBackExactly) {
  ASSERT_TRUE(save(dir + "imp_lw.ini"));
  EXPECT_EQ(harness::read_file(dir + "imp_lw.ini"), kDefaultFile);

  lw_compute_normals = 0;
  lw_make_surfnames_unique = 0;
  lw_import_keyframe0_only = 1;
  lw_print_statistics_var = 0;
  lw_print_warnings = 1;
  lw_output_debug_info = 1;
  lw_explode_obj_by_surf_name = 0;
  lw_smoothing_angle = 12.25f;
  Kv_Free_Memory(lw_newtek_root_directory);
  lw_newtek_root_directory = nullptr;
  ASSERT_TRUE(restore(dir + "imp_lw.ini"));
  EXPECT_EQ(current(), kDefaults);
}

TEST_F(OptionsFile, ChangedOptionsRoundTrip) {
  lw_compute_normals = 0;
  lw_import_keyframe0_only = -3;
  lw_print_warnings = 1;
  lw_smoothing_angle = 0.125f;
  Import_IO_Copy_String(&lw_newtek_root_directory, "/lw content/models dir/");
  Options written = current();
  ASSERT_TRUE(save(dir + "imp_lw.ini"));
  EXPECT_NE(harness::read_file(dir + "imp_lw.ini").find("import_keyframe0_only = -3\n"),
            std::string::npos);
  harness::restore_default_options();
  ASSERT_TRUE(restore(dir + "imp_lw.ini"));
  EXPECT_EQ(current(), written);
}

TEST_F(OptionsFile, EmptyQuotesMakeTheDirectoryNullAndAreWrittenAgain) {
  harness::write_file(dir + "imp_lw.ini", "newtek_root_directory = \"\"\n");
  ASSERT_TRUE(restore(dir + "imp_lw.ini"));
  EXPECT_EQ(lw_newtek_root_directory, nullptr);
  ASSERT_TRUE(save(dir + "again.ini"));
  std::string text = harness::read_file(dir + "again.ini");
  EXPECT_EQ(text.substr(text.rfind("newtek")), "newtek_root_directory = \"\"\n");
}

struct ReadCase {
  const char* what;
  std::string file;
  Options expected;
};

Options with(std::function<void(Options&)> change) {
  Options o = kDefaults;
  change(o);
  return o;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

// Comment lines of 127 characters or fewer, n bytes in all.
std::string comment_lines(size_t n) {
  std::string text;
  while (text.size() < n) {
    const size_t line = std::min<size_t>(n - text.size(), 127);
    text += "#" + repeat('x', line - 2) + "\n";
  }
  return text;
}

// The directory line of a path of n characters: 25 + n + 1 characters.
std::string directory_line(size_t n) {
  return "newtek_root_directory = \"" + repeat('d', n) + "\"\n";
}

TEST_F(OptionsFile, ReadingRules) {
  const ReadCase cases[] = {
      {"no blanks around '='", "print_warnings=1\n", with([](Options& o) { o.warnings = 1; })},
      {"an unknown key is skipped and reading goes on", "compute_normal = 0\nprint_warnings = 1\n",
       with([](Options& o) { o.warnings = 1; })},
      {"keys are case-sensitive", "Compute_Normals = 0\nPRINT_WARNINGS = 1\n", kDefaults},
      {"nothing after '=' stops the reading", "compute_normals =\nprint_warnings = 1\n", kDefaults},
      {"a blank key stops the reading", "=  = 0\nprint_warnings = 1\n", kDefaults},
      {"a line without '=' stops the reading", "print_warnings 1\ncompute_normals = 0\n",
       kDefaults},
      {"values read before a bad line stay", "print_warnings = 1\nbad line\ncompute_normals = 0\n",
       with([](Options& o) { o.warnings = 1; })},
      {"comments, sections, blank and one-character lines are skipped",
       "#print_warnings = 1\n[compute_normals = 0]\n\n   \nx\n  print_statistics = 0  \n",
       with([](Options& o) { o.statistics = 0; })},
      {"leading '=' before the key are skipped", "==print_warnings = 1\n",
       with([](Options& o) { o.warnings = 1; })},
      {"the value runs to the line end, '=' included", "newtek_root_directory = \"a=b\"\n",
       with([](Options& o) { o.directory = "a=b"; })},
      {"integers keep their low 16 bits",
       "compute_normals = 70000\nprint_warnings = 65537\nprint_statistics = -1\n"
       "output_debug_info = 99999999999999999999\n",
       with([](Options& o) {
         o.compute_normals = 4464;
         o.warnings = 1;
         o.statistics = -1;
         o.debug_info = -1;
       })},
      {"leading integer as atoi reads it", "compute_normals = 7 apples\nprint_warnings = +2\n",
       with([](Options& o) {
         o.compute_normals = 7;
         o.warnings = 2;
       })},
      {"non-numeric values read as 0", "compute_normals = yes\nsmoothing_angle = wide\n",
       with([](Options& o) {
         o.compute_normals = 0;
         o.angle = 0.0f;
       })},
      {"the angle as atof reads it", "smoothing_angle = 1.5e1deg\n",
       with([](Options& o) { o.angle = 15.0f; })},
      {"quotes are removed, inner blanks kept", "newtek_root_directory = \"  my lw dir  \"\n",
       with([](Options& o) { o.directory = "  my lw dir  "; })},
      {"a directory without quotes", "newtek_root_directory = c:\\lw\\\n",
       with([](Options& o) { o.directory = "c:\\lw\\"; })},
      {"an opening quote only", "newtek_root_directory = \"c:\\lw\n",
       with([](Options& o) { o.directory = "c:\\lw"; })},
      {"CR LF line ends", "print_warnings = 1\r\ncompute_normals = 0\r\n", with([](Options& o) {
         o.warnings = 1;
         o.compute_normals = 0;
       })},
      {"no line end at the end of the file", "print_warnings = 1",
       with([](Options& o) { o.warnings = 1; })},
      {"a long line is read in pieces of 127 characters, each a line",
       "#" + repeat('x', 126) + "print_warnings = 1\n", with([](Options& o) { o.warnings = 1; })},
      {"a directory line of exactly 127 characters is read whole", directory_line(101),
       with([](Options& o) { o.directory = repeat('d', 101); })},
      {"one character more keeps the directory; the lone closing quote is skipped",
       directory_line(102) + "print_warnings = 1\n", with([](Options& o) { o.warnings = 1; })},
      {"a longer directory line keeps the directory; its rest stops the reading",
       directory_line(150) + "print_warnings = 1\n", kDefaults},
      {"a piece that ends with the first 8192 bytes: the next piece starts after it",
       comment_lines(8192 - 127) + "#" + repeat('x', 126) + "print_warnings = 1\n",
       with([](Options& o) { o.warnings = 1; })},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::restore_default_options();
    harness::write_file(dir + "imp_lw.ini", c.file);
    EXPECT_TRUE(restore(dir + "imp_lw.ini"));
    EXPECT_EQ(current(), c.expected);
    // The same text from memory, as the fuzz target reads it.
    harness::restore_default_options();
    LW_Reader in = {};
    lw_reader_attach_span(&in, reinterpret_cast<const unsigned char*>(c.file.data()),
                          static_cast<int64_t>(c.file.size()), "imp_lw.ini");
    lw_read_options(&in);
    EXPECT_EQ(current(), c.expected) << "from memory";
    EXPECT_EQ(in.buffer, nullptr);
  }
}

TEST_F(OptionsFile, MissingFileChangesNothing) {
  lw_print_warnings = 1;
  Options before = current();
  EXPECT_FALSE(restore(dir + "none/imp_lw.ini"));
  EXPECT_EQ(current(), before);
}

TEST_F(OptionsFile, PathIsConvertedInPlaceBeforeUse) {
  std::string path = dir + "sub\\imp_lw.ini";
  harness::write_file(dir + "sub/imp_lw.ini", "print_warnings = 1\n");
  std::vector<char> p(path.begin(), path.end());
  p.push_back('\0');
  EXPECT_TRUE(RestoreImportConvertOptions_Lightwave(p.data()));
  EXPECT_STREQ(p.data(), (dir + "sub/imp_lw.ini").c_str());
  EXPECT_EQ(lw_print_warnings, 1);
}

std::string g_printed;
void collect(const char* text, void*) { g_printed += text; }

TEST_F(OptionsFile, UnwritableFileIsReported) {
  g_printed.clear();
  Kl_Host_Set_Text_Sink(collect, nullptr);
  std::string path = dir + "missing/imp_lw.ini";
  EXPECT_FALSE(save(path));
  Kl_Host_Set_Text_Sink(nullptr, nullptr);
  EXPECT_EQ(g_printed, "Error OUTERR_FILE_OPEN_WRITE in SaveImportConvertOptions_Lightwave(): "
                       "cannot open the Lightwave .INI file \"" +
                           path + "\" for writing\n");
}

TEST_F(OptionsFile, FailedWriteIsNotReportedAsWritten) {
  // /dev/full opens, but every write to it fails.
  EXPECT_FALSE(save("/dev/full"));
}

} // namespace
