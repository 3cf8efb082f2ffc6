// lwimport's command line: what to run and how the host is set up for it.
#pragma once

#include <string>
#include <vector>

struct Converter_Word {
  std::string word;
  bool is_integer = false;
  long value = 0;   // integer words: sent as a pointer-sized integer
  std::string text; // every other word: sent as a string
};

struct Lwimport_Options {
  std::string file;                 // the file to convert (or to probe): the first FILE
  std::vector<std::string> files;   // every FILE; more than one makes a batch
  int jobs = 1;                     // --jobs N: files of a batch converted side by side
  std::vector<std::string> pass_on; // the arguments but FILEs and --jobs, for a batch's children
  bool probe = false;               // --probe: header check only
  bool help = false;
  bool version = false;
  bool strict = false; // --strict: a run that reported errors or warnings exits 3
  // --verbose: list where each object file of a scene was looked for
  bool verbose = false;
  bool options_dialog = false;
  bool about_dialog = false;
  std::vector<Converter_Word> words; // argument words in command-line order
  std::string dump_path;
  std::string call_log_path;
  std::string plugin_path; // empty: the plug-in beside lwimport, else the installed one
  std::string plugin_dir;  // empty: the plug-in's own directory
  std::string working_dir; // KL_WORKING_DIR, when given
  bool has_working_dir = false;
  std::string search_path; // KL_SEARCHPATH_DEFAULT, when given
  bool has_search_path = false;
  std::string content_dir; // newtek_root_directory, when given
  bool has_content_dir = false;
  int fail_alloc = 0;
  int abort_after = 0;
};

// The most --jobs takes.
constexpr int kMaxJobs = 256;

// Parses argv; false with a message in error for a usage error.
bool parse_command_line(int argc, char** argv, Lwimport_Options& options, std::string& error);

// The version --version prints.
const char* lwimport_version();

// The text of --help.
const char* lwimport_help_text();

// True for the converter words whose value is an integer.
bool is_integer_word(const std::string& word);
