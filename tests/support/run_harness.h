// Whole converter runs in-process, through the plug-in's exported entry, as
// a host application makes them.
//
//   auto run = harness::convert(path, {harness::integer("compute_normals", 0)});
//   EXPECT_EQ(run.result, 0);
//   EXPECT_EQ(run.dump["objects"].size(), 1u);
//
// Each run resets the host (Kl_Host_Reset) and, unless told otherwise, puts
// the import options back to their defaults first.  Text printed during the
// run is captured in Run::printed; afterwards the host's text sink is back
// on stdout.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// One command or argument word and its value slot.
struct Word {
  std::string word;
  enum Kind { Integer, Text, Null } kind = Null;
  intptr_t number = 0; // Integer: sent as (void*)(intptr_t)number
  std::string text;    // Text: sent as a writable char* (the plug-in may edit it)
};
Word integer(std::string word, intptr_t value);
Word text(std::string word, std::string value);
Word null(std::string word); // a null value slot

struct Run {
  int32_t result = 0;
  std::string printed;
  nlohmann::json dump;            // the database after the run
  std::vector<std::string> calls; // call log lines, when asked for
  std::vector<std::string> texts; // the Text values as the plug-in left them
};

struct Settings {
  bool call_log = false;       // record the call log of the run
  bool reset_host = true;      // Kl_Host_Reset before the run
  bool default_options = true; // options back to their defaults before the run
  // Runs after the reset, just before the entry is called: environment
  // values, search paths, fault injection.
  std::function<void()> setup;
  bool dump = true; // the database into Run::dump (a large one takes seconds)
};

// execute_geometry_converter, filename, then words.
Run convert(const std::string& path, const std::vector<Word>& words = {},
            const Settings& settings = {});
// Any list of command words through Kelvra_Plugin_EntryPoint.
Run entry(const std::vector<Word>& commands, const Settings& settings = {});

// The import options back to their first-time defaults.
void restore_default_options();

// A fresh, empty directory under the test's temporary directory; the path
// ends with '/'.
std::string temp_dir(std::string_view name);
// Writes bytes to path (creating its directories); returns path.
std::string write_file(const std::string& path, std::string_view bytes);
// The whole file, or "" when it cannot be read.
std::string read_file(const std::string& path);

} // namespace harness
