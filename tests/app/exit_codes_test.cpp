// lwimport's exit codes, its own lines on stderr and the command-line checks.
#include "app/formats.h"
#include "tests/app/process.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using app_test::lwimport;
using app_test::Outcome;

const std::string kHouse = std::string(LW_SOURCE_DIR) + "/examples/house.lwo";

// The last line of a text, without its line feed.
std::string last_line(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n')
    t.pop_back();
  return t.substr(t.rfind('\n') + 1);
}

TEST(ExitCodes, ProbeExitsZeroOnlyForALightWaveFile) {
  const std::string dir = harness::temp_dir("exit");
  const std::string plain = harness::write_file(dir + "plain.txt", "hello");
  const struct {
    std::string file;
    std::string printed;
    int code;
  } cases[] = {{kHouse, "1\n", 0}, {plain, "-2\n", 1}, {dir + "missing.lwo", "-1\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Outcome o = lwimport({"--probe", c.file});
    EXPECT_EQ(o.exit_code, c.code);
    EXPECT_EQ(o.out, c.printed);
  }
}

TEST(ExitCodes, ReportedErrorsAreCountedAndStrictMakesThemFail) {
  const std::string dir = harness::temp_dir("exit");
  const std::string scene = harness::write_file(
      dir + "scene.lws", "LWSC\n1\n\nLoadObject gone1.lwo\nLoadObject gone2.lwo\n");
  // last: the count line, or "" when nothing was reported and no count
  // line may be printed.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string last;
  } cases[] = {
      {{kHouse}, 0, ""},
      {{"--strict", kHouse}, 0, ""},
      {{"--set", "bogus=1", kHouse}, 0, "lwimport: 1 error reported"},
      {{"--strict", "--set", "bogus=1", kHouse}, 3, "lwimport: 1 error reported"},
      {{"--no-statistics", scene}, 0, "lwimport: 2 errors reported"},
      // A trace file that cannot be made is a warning.
      {{"--debug-trace", "--working-dir", dir + "none", "--set", "bogus=1", kHouse},
       0,
       "lwimport: 1 error and 1 warning reported"},
      {{"--strict", "--debug-trace", "--working-dir", dir + "none", kHouse},
       3,
       "lwimport: 1 warning reported"},
      {{"--strict", "--set", "a=1", "--set", "b=2", "--set", "c=3", scene},
       3,
       "lwimport: 5 errors reported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
    Outcome o = lwimport(c.args, dir);
    EXPECT_EQ(o.exit_code, c.code) << o.err;
    if (c.last.empty())
      EXPECT_EQ(o.err.find("reported"), std::string::npos) << o.err;
    else
      EXPECT_EQ(last_line(o.err), c.last) << o.err;
  }
}

TEST(ExitCodes, FailedOpensSayWhy) {
  const std::string dir = harness::temp_dir("exit");
  Outcome missing = lwimport({dir + "missing.lwo"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "Error ERR_FILE_OPEN_READ in ImportConverter_Lightwave(): cannot open the "
                         "Lightwave file \"" +
                             dir + "missing.lwo\" for reading: No such file or directory\n");
  Outcome folder = lwimport({dir});
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, "lwimport: cannot import " + dir + ": it is a directory\n");
}

TEST(ExitCodes, UsageErrorsAndVersion) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--smoothing-angle", "abc", kHouse},
       "--smoothing-angle needs a number of degrees, got 'abc'"},
      {{"--smoothing-angle=", kHouse}, "--smoothing-angle needs a number of degrees, got ''"},
      {{"--dump=", kHouse}, "--dump needs a file name"},
      {{"--call-log=", kHouse}, "--call-log needs a file name"},
      {{"--strict=1", kHouse}, "--strict takes no value"},
      {{"--options"}, "--options shows a dialog of the plug-in and is for the Windows build only"},
      {{"--about"}, "--about shows a dialog of the plug-in and is for the Windows build only"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    Outcome o = lwimport(args);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "lwimport: " + message + "\nTry 'lwimport --help'.\n");
  }
  Outcome ok = lwimport({"--smoothing-angle", "44.5", kHouse});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  Outcome version = lwimport({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The version, the commit the program was built from, each format read.
  EXPECT_TRUE(std::regex_search(
      version.out,
      std::regex("^lwimport 1\\.0\\.0 \\(commit ([0-9a-f]{12}(-dirty)?|unknown)\\)\nReads:\n")))
      << version.out;
  for (std::string_view format : kReadFormats)
    EXPECT_NE(version.out.find("\n  " + std::string(format) + "\n"), std::string::npos) << format;
  Outcome help = lwimport({"--help"});
  for (const char* code : {"  0 ", "  1 ", "  2 ", "  3 ", "  130 ", "  143 "})
    EXPECT_NE(help.out.find(code), std::string::npos) << code;
}

TEST(ExitCodes, MessagesInAPipeEachHaveTheirOwnLine) {
  const std::string dir = harness::temp_dir("exit");
  const std::string plain = harness::write_file(dir + "plain.txt", "hello");
  Outcome o = lwimport({plain}, "", true);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out.rfind("File '" + plain + "' is not in the IFF format.\nlwimport: 0 objects", 0),
            0u)
      << o.out;
  // Into a stream of its own, stdout keeps the plug-in's bytes as they are.
  Outcome apart = lwimport({plain});
  EXPECT_EQ(apart.out, "File '" + plain + "' is not in the IFF format.");
}

} // namespace
