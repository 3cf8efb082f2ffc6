// Where lwimport finds the plug-in without --plugin: beside itself (a build
// folder), else in the installed plug-in folder relative to its real path.
#include "tests/support/run_harness.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Ran {
  int exit_code = -1;
  std::string text; // stdout and stderr
};

Ran run(const fs::path& program, const std::string& args) {
  Ran r;
  const std::string command = "'" + program.string() + "' " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    r.text.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  return r;
}

// An installed tree below root: bin/lwimport and lib/lwimport/imp_lw.so.
void install_tree(const fs::path& root) {
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lib" / "lwimport");
  fs::copy_file(LW_LWIMPORT_PATH, root / "bin" / "lwimport");
  fs::copy_file(LW_PLUGIN_PATH, root / "lib" / "lwimport" / "imp_lw.so");
}

} // namespace

TEST(PluginLocation, BesideTheProgramElseInTheInstalledFolderOfItsRealPath) {
  const fs::path root = harness::temp_dir("plugin_location");
  const std::string probe = "--probe '" + std::string(LW_SOURCE_DIR) + "/examples/house.lwo'";

  install_tree(root / "installed");
  fs::create_directories(root / "path");
  fs::create_symlink(root / "installed" / "bin" / "lwimport", root / "path" / "lwimport");
  // A plug-in beside the program comes first, even with one installed.
  install_tree(root / "both");
  harness::write_file((root / "both" / "bin" / "imp_lw.so").string(), "not a library");
  fs::create_directories(root / "alone");
  fs::copy_file(LW_LWIMPORT_PATH, root / "alone" / "lwimport");

  const struct {
    const char* what;
    fs::path program;
    int exit_code;
    std::string output; // the start of what it prints
  } cases[] = {
      {"installed", root / "installed" / "bin" / "lwimport", 0, "1\n"},
      {"through a symbolic link", root / "path" / "lwimport", 0, "1\n"},
      {"beside first", root / "both" / "bin" / "lwimport", 2,
       "lwimport: cannot load the plug-in " + (root / "both" / "bin" / "imp_lw.so").string()},
      {"none: the error names the place beside", root / "alone" / "lwimport", 2,
       "lwimport: cannot load the plug-in " + (root / "alone" / "imp_lw.so").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran r = run(c.program, probe);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.text;
    EXPECT_EQ(r.text.rfind(c.output, 0), 0u) << r.text;
  }
}

#if defined(LW_EXPORT_MODULE_PATH)
// The export module is found as the plug-in is, and loaded only by a run
// that exports: without it every other run works, and an export says why
// it cannot.
TEST(PluginLocation, TheExportModuleBesideThePlugInOnlyWhenExporting) {
  const fs::path root = harness::temp_dir("export_module_location");
  const std::string example = "'" + std::string(LW_SOURCE_DIR) + "/examples/house.lwo'";
  install_tree(root / "with");
  fs::copy_file(LW_EXPORT_MODULE_PATH, root / "with" / "lib" / "lwimport" / "lwimport_export.so");
  install_tree(root / "without");

  const Ran exported =
      run(root / "with" / "bin" / "lwimport", example + " -o '" + (root / "a.glb").string() + "'");
  EXPECT_EQ(exported.exit_code, 0) << exported.text;
  EXPECT_GT(fs::file_size(root / "a.glb"), 0u);

  const Ran imported = run(root / "without" / "bin" / "lwimport", example);
  EXPECT_EQ(imported.exit_code, 0) << imported.text;
  const Ran refused = run(root / "without" / "bin" / "lwimport",
                          example + " -o '" + (root / "b.glb").string() + "'");
  EXPECT_EQ(refused.exit_code, 1) << refused.text;
  EXPECT_NE(refused.text.find("the export failed: cannot load the export module " +
                              (root / "without" / "bin" / "lwimport_export.so").string()),
            std::string::npos)
      << refused.text;
  EXPECT_FALSE(fs::exists(root / "b.glb"));
}
#endif
