#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kIntegerWords[] = {
    "compute_normals",  "make_surface_names_unique", "import_keyframe0_only",     "print_warnings",
    "print_statistics", "output_debug_info",         "explode_obj_by_surf_names",
};

bool parse_long(const std::string& text, long& out) {
  if (text.empty())
    return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0')
    return false;
  out = v;
  return true;
}

bool parse_count(const std::string& text, int& out) {
  long v = 0;
  if (!parse_long(text, v) || v < 0 || v > 2147483647L)
    return false;
  out = static_cast<int>(v);
  return true;
}

// A decimal number as the plug-in reads smoothing_angle: the whole text.
bool is_number(const std::string& text, double& v) {
  if (text.empty())
    return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(v);
}

Converter_Word integer_word(const char* word, long value) {
  Converter_Word w;
  w.word = word;
  w.is_integer = true;
  w.value = value;
  return w;
}

Converter_Word text_word(std::string word, std::string text) {
  Converter_Word w;
  w.word = std::move(word);
  w.text = std::move(text);
  return w;
}

// --set WORD=VALUE: integers for the integer words, text for all others
// (unknown words too, so that the plug-in's answer to them can be seen).
bool set_word(const std::string& assignment, Lwimport_Options& o, std::string& error) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = "--set needs WORD=VALUE, got '" + assignment + "'";
    return false;
  }
  std::string word = assignment.substr(0, eq);
  std::string value = assignment.substr(eq + 1);
  if (is_integer_word(word)) {
    long v = 0;
    if (!parse_long(value, v)) {
      error = "--set " + word + " needs an integer value, got '" + value + "'";
      return false;
    }
    o.words.push_back(integer_word(word.c_str(), v));
  } else {
    o.words.push_back(text_word(word, value));
  }
  return true;
}

// What an option's handler works on: the option as written (--jobs or
// -j), its value, and where its result goes.
struct Step {
  const std::string& arg;
  const std::string& value;
  Lwimport_Options& o;
  std::vector<std::string>& files;
  std::string& error;

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }
  bool set(bool& flag) {
    flag = true;
    return true;
  }
  bool send(const char* word, long v) {
    o.words.push_back(integer_word(word, v));
    return true;
  }
  bool text(std::string& out, bool* given = nullptr) {
    out = value;
    if (given)
      *given = true;
    return true;
  }
  bool file_name(std::string& out) {
    out = value;
    return !value.empty() || fail(arg + " needs a file name");
  }
  bool count(int& out) {
    return parse_count(value, out) || fail(arg + " needs a count, got '" + value + "'");
  }
};

enum class Value {
  none,    // --option=VALUE is refused
  needed,  // from --option=VALUE or the next argument
  ignored, // --help: whatever follows, the help is printed
};

struct Option {
  std::string_view name;
  std::string_view short_name; // empty for none
  Value value;
  bool passed_on; // handed on to a batch's children
  bool (*apply)(Step&);
};

constexpr bool kPass = true;

constexpr Option kOptions[] = {
    {"--help", "-h", Value::ignored, kPass, [](Step& s) { return s.set(s.o.help); }},
    {"--version", "", Value::none, kPass, [](Step& s) { return s.set(s.o.version); }},
    {"--strict", "", Value::none, kPass, [](Step& s) { return s.set(s.o.strict); }},
    {"--verbose", "", Value::none, kPass, [](Step& s) { return s.set(s.o.verbose); }},
    {"--probe", "", Value::needed, kPass,
     [](Step& s) {
       s.files.push_back(s.value);
       return s.set(s.o.probe);
     }},
    {"--jobs", "-j", Value::needed, !kPass,
     [](Step& s) {
       return (parse_count(s.value, s.o.jobs) && s.o.jobs >= 1 && s.o.jobs <= kMaxJobs) ||
              s.fail(s.arg + " needs a count from 1 to " + std::to_string(kMaxJobs) + ", got '" +
                     s.value + "'");
     }},
    {"--set", "", Value::needed, kPass, [](Step& s) { return set_word(s.value, s.o, s.error); }},
    {"--no-normals", "", Value::none, kPass, [](Step& s) { return s.send("compute_normals", 0); }},
    {"--smoothing-angle", "", Value::needed, kPass,
     [](Step& s) {
       double degrees = 0;
       if (!is_number(s.value, degrees))
         return s.fail(s.arg + " needs a number of degrees, got '" + s.value + "'");
       if (degrees < 0 || degrees > 180)
         return s.fail(s.arg + " takes 0 to 180 degrees, got '" + s.value + "'");
       s.o.words.push_back(text_word("smoothing_angle", s.value));
       return true;
     }},
    {"--keyframe0-only", "", Value::none, kPass,
     [](Step& s) { return s.send("import_keyframe0_only", 1); }},
    {"--warnings", "", Value::none, kPass, [](Step& s) { return s.send("print_warnings", 1); }},
    {"--no-statistics", "", Value::none, kPass,
     [](Step& s) { return s.send("print_statistics", 0); }},
    {"--debug-trace", "", Value::none, kPass,
     [](Step& s) { return s.send("output_debug_info", 1); }},
    {"--no-split", "", Value::none, kPass,
     [](Step& s) { return s.send("explode_obj_by_surf_names", 0); }},
    {"--no-unique-surfaces", "", Value::none, kPass,
     [](Step& s) { return s.send("make_surface_names_unique", 0); }},
    {"--dump", "", Value::needed, kPass, [](Step& s) { return s.file_name(s.o.dump_path); }},
    {"--call-log", "", Value::needed, kPass,
     [](Step& s) { return s.file_name(s.o.call_log_path); }},
    {"--plugin", "", Value::needed, kPass, [](Step& s) { return s.text(s.o.plugin_path); }},
    {"--plugin-dir", "", Value::needed, kPass, [](Step& s) { return s.text(s.o.plugin_dir); }},
    {"--working-dir", "", Value::needed, kPass,
     [](Step& s) { return s.text(s.o.working_dir, &s.o.has_working_dir); }},
    {"--search-path", "", Value::needed, kPass,
     [](Step& s) { return s.text(s.o.search_path, &s.o.has_search_path); }},
    {"--content-dir", "", Value::needed, kPass,
     [](Step& s) { return s.text(s.o.content_dir, &s.o.has_content_dir); }},
    {"--fail-alloc", "", Value::needed, kPass, [](Step& s) { return s.count(s.o.fail_alloc); }},
    {"--abort-after", "", Value::needed, kPass, [](Step& s) { return s.count(s.o.abort_after); }},
    {"--options", "", Value::none, kPass, [](Step& s) { return s.set(s.o.options_dialog); }},
    {"--about", "", Value::none, kPass, [](Step& s) { return s.set(s.o.about_dialog); }},
};

const Option* option_named(const std::string& arg) {
  for (const Option& option : kOptions)
    if (arg == option.name || (!option.short_name.empty() && arg == option.short_name))
      return &option;
  return nullptr;
}

} // namespace

bool is_integer_word(const std::string& word) {
  for (std::string_view w : kIntegerWords)
    if (word == w)
      return true;
  return false;
}

bool parse_command_line(int argc, char** argv, Lwimport_Options& o, std::string& error) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const int first = i;
    bool pass = true; // handed on to a batch's children
    std::string arg = argv[i];
    std::string value;
    bool inline_value = false;
    // --option=value is accepted as well as --option value.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inline_value = true;
      }
    }
    // -jN as well as -j N.
    if (arg.size() > 2 && arg.compare(0, 2, "-j") == 0 && arg[2] != '-') {
      value = arg.substr(2);
      arg = "-j";
      inline_value = true;
    }
    if (const Option* option = option_named(arg)) {
      pass = option->passed_on;
      if (option->value == Value::none && inline_value) {
        error = arg + " takes no value";
        return false;
      }
      if (option->value == Value::needed && !inline_value) {
        if (i + 1 >= argc) {
          error = arg + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      Step step{arg, value, o, files, error};
      if (!option->apply(step))
        return false;
    } else if (arg == "--") {
      pass = false;
      for (++i; i < argc; ++i)
        files.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      pass = false;
      files.push_back(arg);
    }
    if (pass)
      for (int k = first; k <= i; ++k)
        o.pass_on.push_back(argv[k]);
  }
  if (o.help || o.version)
    return true;
  if (files.size() > 1) {
    // A batch converts each FILE in a run of its own.
    const char* single = o.probe                    ? "--probe"
                         : !o.dump_path.empty()     ? "--dump"
                         : !o.call_log_path.empty() ? "--call-log"
                         : o.options_dialog         ? "--options"
                         : o.about_dialog           ? "--about"
                                                    : nullptr;
    if (single) {
      error = std::string(single) + " takes one FILE";
      return false;
    }
  }
  if (files.empty() && !o.options_dialog && !o.about_dialog) {
    error = "no FILE given";
    return false;
  }
  if (!files.empty())
    o.file = files.front();
  o.files = files;
  return true;
}

const char* lwimport_help_text() {
  return R"(Usage: lwimport [options] FILE [-o OUT.glb|OUT.gltf]
       lwimport [options] FILE... [-o DIR/] [--jobs N]
       lwimport --probe FILE

Imports a LightWave object (.lwo) or scene (.lws) file with the imp_lw
plug-in into the in-memory scene database.  Text the plug-in prints goes to
stdout; a summary of the database and the time taken go to stderr, with a
progress bar when stderr is a terminal.

Exit status:
  0    imported (errors the plug-in reported are counted on the last line)
  1    the import or the export failed, it was stopped by --abort-after,
       a write failed (the system's reason is on the last line), or a file
       of a batch failed
  2    usage error, or an output that cannot be made (a read-only file, a
       folder that cannot be written), or that would overwrite the input, a
       file the run reads or another output
  3    --strict, and the run reported errors or warnings
  129  ended by SIGHUP (the terminal closed)
  130  interrupted by Ctrl-C (SIGINT)
  141  ended by SIGPIPE (the reader of stdout went away)
  143  terminated by SIGTERM

Converter options:
  --set WORD=VALUE       send a converter argument word (repeatable); the
                         integer words compute_normals, make_surface_names_unique,
                         import_keyframe0_only, print_warnings, print_statistics,
                         output_debug_info and explode_obj_by_surf_names take
                         integers, every other word is sent as text
  --no-normals           compute_normals=0
  --smoothing-angle DEG  smoothing_angle=DEG (0 to 180)
  --keyframe0-only       import_keyframe0_only=1
  --warnings             print_warnings=1
  --no-statistics        print_statistics=0
  --debug-trace          output_debug_info=1 (debuglw.txt in the working dir)
  --no-split             explode_obj_by_surf_names=0
  --no-unique-surfaces   make_surface_names_unique=0
  --content-dir DIR      newtek_root_directory=DIR (an existing folder);
                         without it, a FILE in a folder named Scenes (any
                         case) sends the folder above

Host options:
  --probe FILE           header check only: prints 1 (LightWave), -2 (not
                         LightWave) or -1 (cannot be opened)
  --dump FILE            write the database as JSON after the run
  --call-log FILE        write every call the plug-in makes into the host
  --strict               exit 3 when the run reported errors or warnings
  --verbose              list, per object file of a scene, each path tried
                         in order and the one opened (or "not found")
  --plugin PATH          the plug-in to load (default: imp_lw beside lwimport,
                         else in ../lib/lwimport/ of its real folder)
  --plugin-dir DIR       directory sent with initialize, where imp_lw.ini is
                         read (default: the plug-in's own directory)
  --working-dir DIR      the host value KL_WORKING_DIR
  --search-path DIRS     the host search path KL_SEARCHPATH_DEFAULT, DIRS
                         separated by ':' (';' on Windows)
  --fail-alloc N         the N-th toolkit allocation of the run fails
  --abort-after N        abort polls answer "stop" from the N-th poll on
  --options              show the options dialog and print its end code
  --about                show the About box
                         (both only in the Windows build; elsewhere they
                         are refused with a usage error)
  --version              print the version
  --help                 this text

Options that take a value also accept --option=VALUE.

Outputs (--dump, --call-log, -o and the files beside a .gltf) are written
to temporary files beside the target, every write checked, and renamed over
it only when complete; a failed, stopped or interrupted run leaves every
earlier file there as it was, and no temporary file.  An output that names
the input, a file the run reads (a scene's object or image, imp_lw.ini, the
trace file) or another output is refused; so is a read-only target.  A
symbolic link as target stays: the file it points to is replaced.

Ctrl-C, SIGTERM, SIGHUP or SIGPIPE asks the running import or export to
stop at its next abort poll; no output is written.  A second signal ends
lwimport at once.
)";
}
