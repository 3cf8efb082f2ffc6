// lwimport end to end: the program loads the plug-in by path and drives it
// as a host application does.
#include "tests/support/basics.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Outcome lwimport(const std::vector<std::string>& args, const std::string& cwd = "") {
  const std::string err_path = harness::temp_dir("lwimport_err") + "stderr.txt";
  std::string command = cwd.empty() ? "" : "cd " + quoted(cwd) + " && ";
  command += quoted(LW_LWIMPORT_PATH);
  for (const std::string& a : args)
    command += " " + quoted(a);
  command += " 2>" + quoted(err_path);
  Outcome o;
  FILE* p = popen(command.c_str(), "r");
  if (!p)
    return o;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
    o.out.append(buffer, n);
  int status = pclose(p);
  o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.err = harness::read_file(err_path);
  return o;
}

const std::string kExample = std::string(LW_SOURCE_DIR) + "/examples/house.lwo";

TEST(Lwimport, ImportsAndExitsWithTheResult) {
  Outcome ok = lwimport({kExample});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.out, "\nLightwave import parsing statistics:\n"
                    "\tPolygons            = 10\n"
                    "\tVertex coordinates  = 14\n"
                    "\tVertex indices      = 38\n"
                    "\tSurface definitions = 3\n");
  EXPECT_NE(ok.err.find("3 surfaces"), std::string::npos) << ok.err;

  const std::string dir = harness::temp_dir("lwimport");
  const std::string plain = harness::write_file(dir + "plain.txt", "hello");
  Outcome failed = lwimport({plain});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out, "File '" + plain + "' is not in the IFF format.");
}

TEST(Lwimport, ProbePrintsTheHeaderCode) {
  const std::string dir = harness::temp_dir("lwimport");
  const std::string plain = harness::write_file(dir + "plain.txt", "hello");
  const std::pair<std::string, std::string> cases[] = {
      {kExample, "1\n"}, {plain, "-2\n"}, {dir + "missing.lwo", "-1\n"}};
  for (const auto& [file, printed] : cases) {
    SCOPED_TRACE(file);
    Outcome o = lwimport({"--probe", file});
    // The exit status tells scripts whether the file is a LightWave file.
    EXPECT_EQ(o.exit_code, printed == "1\n" ? 0 : 1);
    EXPECT_EQ(o.out, printed);
  }
}

TEST(Lwimport, UsageErrorsExitWith2) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"--set", "compute_normals=yes", kExample},
                                             {"--set", "novalue", kExample},
                                             {"--frobnicate", kExample},
                                             {kExample, kExample},
                                             {"--plugin", "/no/such/imp_lw.so", kExample}}) {
    Outcome o = lwimport(args);
    EXPECT_EQ(o.exit_code, 2) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("lwimport: ", 0), 0u) << o.err;
  }
  Outcome help = lwimport({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: lwimport [options] FILE", 0), 0u);
}

// Each option --help lists (its long and short name) is one the parser
// knows: its table and the help text are written apart.
TEST(Lwimport, EveryOptionTheHelpListsIsKnown) {
  const std::string help = lwimport({"--help"}).out;
  const std::regex listed(R"(^ +(-[A-Za-z], )?--[A-Za-z0-9-]+)");
  const std::regex name(R"(--?[A-Za-z0-9-]+)");
  std::set<std::string> options;
  for (const std::string& line : lines_of(help)) {
    std::smatch m;
    if (!std::regex_search(line, m, listed))
      continue;
    const std::string head = m.str();
    for (auto it = std::sregex_iterator(head.begin(), head.end(), name);
         it != std::sregex_iterator(); ++it)
      options.insert(it->str());
  }
  EXPECT_GT(options.size(), 20u) << help;
  for (const std::string& option : options) {
    const Outcome o = lwimport({option});
    EXPECT_EQ(o.err.find("unknown option"), std::string::npos) << option << ": " << o.err;
  }
}

TEST(Lwimport, WordsDumpCallLogAndPluginDirectory) {
  const std::string dir = harness::temp_dir("lwimport");
  harness::write_file(dir + "plugdir/imp_lw.ini", "[Preferences]\nprint_statistics = 0\n");
  Outcome o = lwimport({"--set", "bogus=7", "--no-split", "--plugin", LW_PLUGIN_PATH,
                        "--plugin-dir", dir + "plugdir", "--dump", dir + "db.json", "--call-log",
                        dir + "calls.txt", kExample});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  // Unknown words go through as text; the options file turned statistics off.
  EXPECT_EQ(o.out, "Error ERR_GEOM_IMPORT_BAD_TOKEN in ImportConverter_Lightwave(): "
                   "unrecognised argument word \"bogus\"\n");
  auto db = nlohmann::json::parse(harness::read_file(dir + "db.json"));
  EXPECT_EQ(db["surfaces"].size(), 3u);
  const std::string calls = harness::read_file(dir + "calls.txt");
  // initialize is in the log: the options path has the separator added.
  EXPECT_EQ(calls.rfind("Kv_Convert_Pathname(\"" + dir + "plugdir/imp_lw.ini\")\n", 0), 0u)
      << calls;
  EXPECT_NE(calls.find("Kv_Report_Error(4, \"ERR_GEOM_IMPORT_BAD_TOKEN\", "
                       "\"ImportConverter_Lightwave()\", \"bogus\", 0)\n"),
            std::string::npos);
}

TEST(Lwimport, SceneInAScenesFolderFindsItsContentDirectory) {
  const std::string dir = harness::temp_dir("lwimport");
  harness::write_file(dir + "Content/Objects/House.LWO", harness::read_file(kExample));
  const std::string scene = harness::write_file(dir + "Content/SCENES/Farm.lws",
                                                "LWSC\n1\n\nLoadObject Objects\\House.lwo\n");
  const std::string elsewhere = harness::temp_dir("elsewhere");
  Outcome found = lwimport({"--no-statistics", scene}, elsewhere);
  EXPECT_EQ(found.exit_code, 0) << found.out << found.err;
  EXPECT_EQ(found.out, "");
  // An explicit content directory wins over the rule.
  Outcome missing = lwimport({"--no-statistics", "--content-dir", elsewhere, scene}, elsewhere);
  EXPECT_NE(missing.out.find("Could not locate Lightwave object file 'house.lwo'"),
            std::string::npos)
      << missing.out;
}

TEST(Lwimport, FaultInjectionAndAbort) {
  // The first allocation of the run is the read buffer.
  Outcome o = lwimport({"--fail-alloc", "1", kExample});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "lw_io_alloc_file_read_buffer(): Could not allocate read buffer memory.");
  // The object reader stops at its first poll, without a message.
  o = lwimport({"--abort-after", "1", kExample});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
}

} // namespace
