// lwimport: a command-line host for the LightWave import plug-in.  It loads
// the plug-in by path and drives it through its exported entry exactly as a
// host application does, over our own scene database.
#include "app/batch.h"
#include "app/command_line.h"
#include "app/export_option.h"
#include "app/interrupt.h"
#include "app/plugin_loader.h"
#include "app/safe_output.h"
#include "app/terminal.h"
#include "app/verbose_tries.h"
#include "toolkit/host_control.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

// One call of the entry: command words with their value slots.  Texts are
// kept in writable storage, since the plug-in edits some in place.
class Command_List {
public:
  void add_null(const char* word) { add(word, nullptr); }
  void add_integer(const char* word, long value) {
    add(word, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
  }
  void add_text(const std::string& word, const std::string& text) {
    texts_.push_back(text);
    add(word, &texts_.back()[0]);
  }
  int32_t send(Plugin_Entry entry) {
    std::vector<const char*> keywords;
    for (const std::string& w : words_)
      keywords.push_back(w.c_str());
    keywords.push_back(nullptr);
    std::vector<void*> values = values_;
    values.push_back(nullptr);
    int32_t result = 0;
    entry(keywords.data(), values.data(), &result, nullptr);
    return result;
  }

private:
  void add(const std::string& word, void* value) {
    words_.push_back(word);
    values_.push_back(value);
  }
  std::deque<std::string> words_;
  std::deque<std::string> texts_; // stable addresses
  std::vector<void*> values_;
};

bool same_ignoring_case(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

// A scene inside a folder named Scenes, at any depth ("Content/Scenes/Farm/
// farm.lws"), lives in a LightWave content folder: the folder above the
// nearest such folder.  Empty when the file is in none.
std::string content_dir_of(const std::string& file) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(file, ec);
  if (ec)
    return "";
  for (std::filesystem::path folder = p.parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    if (same_ignoring_case(folder.filename().string(), "scenes"))
      return with_trailing_separator(folder.parent_path().string());
  }
  return "";
}

int usage_error(const std::string& message) {
  terminal_note(message);
  std::fputs("Try 'lwimport --help'.\n", stderr);
  return 2;
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "3 errors and 1000 warnings reported"; empty when there were none.
std::string reported_line() {
  int32_t errors = 0, warnings = 0;
  Kl_Host_Reported_Counts(&errors, &warnings);
  if (errors == 0 && warnings == 0)
    return "";
  std::string line;
  if (errors)
    line = plural(errors, "error", "errors");
  if (errors && warnings)
    line += " and ";
  if (warnings)
    line += plural(warnings, "warning", "warnings");
  return line + " reported";
}

// The outputs of a run, each reserved before the import starts.
struct Output {
  std::string path;
  Output_Slot slot = -1;
};

// The existing file a name the plug-in opens stands for (it matches names
// as Windows does), or the name itself.
std::string as_opened(const std::string& name) {
  char found[4096];
  return Kl_Host_Find_File(name.c_str(), found, sizeof found) ? std::string(found) : name;
}

#if LW_EXPORT
bool stop_requested() { return interrupt_signal() != 0; }
#endif

// One FILE (or none) from its command line to its exit status.
struct Run {
  Lwimport_Options o;
  Export_Request export_request;
  std::string plugin;
  std::string plugin_dir;
  std::string content; // the newtek_root_directory sent, or empty
  std::vector<Output> outputs;
  std::vector<std::string> output_paths;
  // What the run read or writes itself: no output may replace one of them.
  std::vector<std::string> read;
  Plugin_Entry entry = nullptr;

  Output_Slot slot_of(const std::string& path) const {
    for (const Output& out : outputs)
      if (out.path == path)
        return out.slot;
    return -1;
  }
};

// How a run ends.  Every ending after the outputs are reserved goes
// through settle(), which commits them or discards them.
struct Ending {
  int code = 0;
  bool commit = false;        // the outputs are whole: rename them over their targets
  std::string message;        // its own line, once the outputs are settled; empty for none
  bool usage = false;         // the message is a usage error: the hint to --help follows
  bool closing_notes = false; // the scene's missing objects and the reported counts follow
};

Ending usage_ending(const std::string& message) { return {2, false, message, true, false}; }
// A write failed: the run ends with 1, the reason on its own line.
Ending write_failure(const std::string& message) { return {1, false, message, false, false}; }
Ending interrupted() { return {128 + interrupt_signal(), false, "interrupted", false, false}; }

// Ends the run before any output is reserved: the exit status, or -1 to go
// on.  Help, version, the dialogs outside Windows, the content folder, a
// batch, and a FILE that cannot be imported end it here.
int take_command_line(int argc, char** argv, Run& r) {
  Lwimport_Options& o = r.o;
  std::string error;
  if (!take_export_options(argc, argv, r.export_request, error))
    return usage_error(error);
  if (!parse_command_line(argc, argv, o, error))
    return usage_error(error);
  if (o.help) {
    std::fputs(lwimport_help_text(), stdout);
    std::fputs(export_help_text(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s\n", lwimport_version());
    return 0;
  }
#if !defined(_WIN32)
  // The dialogs are Win32 dialogs of the plug-in's resources; winlite only
  // stands in for them in tests, without a screen to show them on.
  if (o.options_dialog || o.about_dialog)
    return usage_error(std::string(o.options_dialog ? "--options" : "--about") +
                       " shows a dialog of the plug-in and is for the Windows build only");
#endif
  std::error_code ec;
  if (o.has_content_dir && !std::filesystem::is_directory(as_opened(o.content_dir), ec))
    return usage_error("--content-dir " + o.content_dir + " is not a folder");
  if (o.files.size() > 1)
    return run_batch(o, r.export_request, argv[0]);
  Export_Request& request = r.export_request;
  if (request.wanted && request.folder) {
    // One FILE into a folder: FOLDER/NAME.glb, as in a batch.
    if (o.file.empty())
      return usage_error("-o " + request.target + " needs a FILE");
    const std::string folder = request.target;
    if (!std::filesystem::is_directory(folder, ec) &&
        !std::filesystem::create_directories(folder, ec) && ec)
      return usage_error("cannot write " + folder + ": " + ec.message());
    request.target = export_target(request, o.file);
    request.folder = false;
  }
  if (!o.file.empty() && !o.probe && std::filesystem::is_directory(o.file, ec)) {
    terminal_note("cannot import " + o.file + ": it is a directory");
    return 1;
  }
  if (!o.file.empty() && !o.probe && std::filesystem::exists(o.file, ec) &&
      !std::filesystem::is_regular_file(o.file, ec)) {
    terminal_note("cannot import " + o.file + ": it is not a regular file");
    return 1;
  }
  r.plugin = o.plugin_path.empty() ? default_plugin_path() : o.plugin_path;
  r.plugin_dir =
      o.plugin_dir.empty() ? directory_of(r.plugin) : with_trailing_separator(o.plugin_dir);
  return -1;
}

// Lists the outputs and the files the run reads before it starts (the
// input as the plug-in opens it, its settings file, the trace file); false
// with a usage error when an output is one of those or another output.
bool plan_outputs(Run& r, std::string& error) {
  const Lwimport_Options& o = r.o;
  const Export_Request& request = r.export_request;
  if (!o.call_log_path.empty())
    r.outputs.push_back({o.call_log_path});
  if (!o.dump_path.empty())
    r.outputs.push_back({o.dump_path});
  if (request.wanted)
    r.outputs.push_back({request.target});
  for (const Output& out : r.outputs)
    r.output_paths.push_back(out.path);
  const std::vector<std::string>& paths = r.output_paths;
  std::vector<std::string> inputs;
  if (!o.file.empty()) {
    inputs.push_back(o.file);
    if (as_opened(o.file) != o.file)
      inputs.push_back(as_opened(o.file));
  }
  if (!output_check_distinct(inputs, paths, error))
    return false;
  // A .gltf's buffer beside it is an output as well.
  if (request.wanted && export_has_side_files(request.target)) {
    const std::string buffer = export_buffer_path(request.target);
    std::vector<std::string> others = paths;
    others.insert(others.end(), inputs.begin(), inputs.end());
    for (const std::string& p : others)
      if (!output_check_distinct({p}, {buffer}, error)) {
        error = "the buffer " + buffer + " of " + request.target + " is " + p;
        return false;
      }
  }
  r.read = inputs;
  r.read.push_back(as_opened(r.plugin_dir + "imp_lw.ini"));
  bool tracing = false;
  for (const Converter_Word& w : o.words)
    if (w.word == "output_debug_info")
      tracing = w.value != 0;
  if (tracing && !o.file.empty()) {
    // The plug-in writes WORKING_DIR\debuglw.txt, matching an existing
    // file's name as Windows does.
    std::string trace =
        as_opened(o.has_working_dir && !o.working_dir.empty() ? o.working_dir + "\\debuglw.txt"
                                                              : "debuglw.txt");
#if !defined(_WIN32)
    for (char& c : trace)
      if (c == '\\')
        c = '/';
#endif
    for (const std::string& in : inputs)
      if (!output_check_distinct({in}, {trace}, error)) {
        error = "the trace file " + trace + " is the input " + in;
        return false;
      }
    if (!output_check_not_read(paths, {trace}, error))
      return false;
    r.read.push_back(trace);
  }
  return output_check_not_read(paths, r.read, error);
}

// Makes each output's temporary file, so a bad place fails at once and
// nothing of the input is lost.
bool reserve_outputs(Run& r, Ending& end) {
  for (Output& out : r.outputs) {
    std::string error;
    const bool side_files = r.export_request.wanted && out.path == r.export_request.target &&
                            export_has_side_files(out.path);
    out.slot = side_files ? output_reserve_with_side_files(out.path, error)
                          : output_reserve(out.path, error);
    if (out.slot < 0) {
      end = usage_ending("cannot write " + error);
      return false;
    }
  }
  return true;
}

// Sets up the host, loads the plug-in and initializes it; shows the dialogs asked for.
bool start_plugin(Run& r, Ending& end) {
  const Lwimport_Options& o = r.o;
  // The call log starts before the plug-in is loaded, so every call is in it.
  if (!o.call_log_path.empty() &&
      !Kl_Host_Set_Call_Log(output_temp_path(r.slot_of(o.call_log_path)))) {
    end = write_failure("cannot write the call log " + o.call_log_path + ": " +
                        Kl_Host_Write_Failure());
    return false;
  }
  if (o.has_working_dir)
    Kl_Host_Set_Environment("KL_WORKING_DIR", o.working_dir.c_str());
  if (o.has_search_path)
    Kl_Host_Set_Search_Path("KL_SEARCHPATH_DEFAULT", o.search_path.c_str());
  Kl_Host_Set_Error_Reasons(1);

  std::string error;
  r.entry = load_plugin(r.plugin, error);
  if (!r.entry) {
    end = usage_ending(error);
    return false;
  }

  terminal_start();
  Command_List start;
  start.add_null("parent_hWnd");
  start.add_text("initialize", r.plugin_dir);
  start.send(r.entry);

  if (o.options_dialog) {
    Command_List c;
    c.add_null("show_options_dialog");
    std::printf("%d\n", static_cast<int>(c.send(r.entry)));
  }
  if (o.about_dialog) {
    Command_List c;
    c.add_null("show_about_dialog");
    std::printf("%d\n", static_cast<int>(c.send(r.entry)));
  }
  return true;
}

// No FILE, or --probe: the header check alone.
Ending probe(Run& r) {
  int32_t value = 0;
  if (r.o.probe) {
    Command_List c;
    c.add_text("validate_header", r.o.file);
    value = c.send(r.entry);
    std::printf("%d\n", static_cast<int>(value));
  }
  terminal_finish();
  std::fflush(stdout);
  // Scripts test the exit status: 0 only for a LightWave file.
  return {!r.o.probe || value == 1 ? 0 : 1, true, "", false, false};
}

// The conversion; true when it succeeded and the outputs are to be written.
bool convert(Run& r, Ending& end) {
  const Lwimport_Options& o = r.o;
  Command_List run;
  run.add_null("execute_geometry_converter");
  run.add_text("filename", o.file);
  r.content = o.has_content_dir ? o.content_dir : content_dir_of(o.file);
  if (!r.content.empty())
    run.add_text("newtek_root_directory", r.content);
  for (const Converter_Word& w : o.words) {
    if (w.is_integer)
      run.add_integer(w.word.c_str(), w.value);
    else
      run.add_text(w.word, w.text);
  }

  object_files_start(o.verbose, o.file);
  Kl_Host_Set_Fail_Alloc(o.fail_alloc);
  Kl_Host_Set_Abort_After(o.abort_after);
  const auto started = std::chrono::steady_clock::now();
  const int32_t result = run.send(r.entry);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  Kl_Host_Set_Fail_Alloc(0);
  object_files_stop();
  terminal_finish();
  std::fflush(stdout);

  char timing[64];
  std::snprintf(timing, sizeof timing, " in %.3f s (result %d)", seconds, static_cast<int>(result));
  terminal_note(Kl_Host_Summary());
  terminal_note(o.file + timing);
  object_files_notes();

  // A stopped run has rolled the database back: an output would mislead.
  if (interrupt_signal()) {
    end = interrupted();
    return false;
  }
  if (result != 0 && Kl_Host_Stop_Answered()) {
    end = {1, false, "stopped", false, false};
    return false;
  }
  // A failed import writes nothing: every earlier output stays as it was.
  if (result != 0) {
    const std::string message = r.export_request.wanted
                                    ? r.export_request.target + " is not written: the import failed"
                                    : "";
    end = {1, false, message, false, true};
    return false;
  }
  // No output may replace a file the run read: the scene's objects and
  // images as they were opened.
  for (const std::string& path : object_files_opened())
    r.read.push_back(as_opened(path));
  for (int32_t i = 0; i < Kl_Host_Files_Read_Count(); ++i)
    r.read.push_back(Kl_Host_File_Read(i));
  std::string error;
  if (!output_check_not_read(r.output_paths, r.read, error)) {
    end = usage_ending(error);
    return false;
  }
  return true;
}

bool write_dump(const Run& r, Ending& end) {
  const std::string& path = r.o.dump_path;
  if (path.empty() || Kl_Host_Write_Dump(output_temp_path(r.slot_of(path))) != 0)
    return true;
  end = interrupt_signal()
            ? interrupted()
            : write_failure("cannot write the dump " + path + ": " + Kl_Host_Write_Failure());
  return false;
}

bool write_export(Run& r, Ending& end) {
  const Export_Request& request = r.export_request;
  if (!request.wanted)
    return true;
  const Output_Slot slot = r.slot_of(request.target);
  Export_Outcome done;
#if LW_EXPORT
  done.stop = stop_requested;
#endif
  done.progress = terminal_export_progress;
  run_export(request, output_temp_path(slot), r.o.file, r.content, r.o.search_path, done);
  if (done.stopped || interrupt_signal()) {
    end = interrupted();
    return false;
  }
  if (!done.ok) {
    end = write_failure("the export failed: " + done.error);
    return false;
  }
  // Its side files land beside the target: none may be a file read or
  // another output.
  r.read.insert(r.read.end(), done.images_read.begin(), done.images_read.end());
  const std::vector<std::string> side_files = output_side_files(slot);
  std::string error;
  if (!output_check_not_read(side_files, r.read, error)) {
    end = usage_ending(error);
    return false;
  }
  for (const std::string& side : side_files)
    for (const std::string& other : r.output_paths)
      if (other != request.target && !output_check_distinct({other}, {side}, error)) {
        end = usage_ending("the file " + side + " of " + request.target + " is " + other);
        return false;
      }
  return true;
}

// The one place the outputs end: an ending that commits closes the call log
// and renames each output over its target (a failure there turns it into a
// write failure); every other ending removes them, leaving the targets as
// they were.  Then its message, and the closing notes.
int settle(const Run& r, Ending end) {
  if (end.commit) {
    std::string error;
    // The log is closed before the commit; closing tells whether it was written whole.
    if (!Kl_Host_Set_Call_Log(nullptr) && !r.o.call_log_path.empty())
      end = write_failure("cannot write the call log " + r.o.call_log_path + ": " +
                          Kl_Host_Write_Failure());
    for (const Output& out : r.outputs)
      if (end.commit && !output_commit(out.slot, error))
        end = write_failure("cannot write " + error);
  }
  if (!end.commit) {
    Kl_Host_Set_Call_Log(nullptr);
    for (const Output& out : r.outputs)
      output_discard(out.slot);
  }
  if (end.usage)
    return usage_error(end.message);
  if (!end.message.empty())
    terminal_note(end.message);
  if (!end.closing_notes)
    return end.code;

  const int missing = terminal_missing_objects();
  if (missing > 0)
    terminal_note(
        plural(missing, "object file of the scene was", "object files of the scene were") +
        " not found; " +
        (r.content.empty() ? std::string("no content directory was given")
                           : "the content directory was " + r.content) +
        " (give one with --content-dir DIR)");
  const std::string reported = reported_line();
  if (!reported.empty())
    terminal_note(reported);
  return end.code == 0 && r.o.strict && !reported.empty() ? 3 : end.code;
}

int run(int argc, char** argv) {
  Run r;
  const int ended = take_command_line(argc, argv, r);
  if (ended >= 0)
    return ended;
  std::string error;
  if (!plan_outputs(r, error))
    return usage_error(error);
  interrupt_install();

  Ending end;
  if (!reserve_outputs(r, end) || !start_plugin(r, end))
    return settle(r, end);
  if (r.o.file.empty() || r.o.probe)
    return settle(r, probe(r));
  if (!convert(r, end) || !write_dump(r, end) || !write_export(r, end))
    return settle(r, end);
  // Ctrl-C while the dump or the export was written stops it as it stops the import.
  if (interrupt_signal())
    return settle(r, interrupted());
  const std::string exported = r.export_request.wanted ? "exported " + r.export_request.target : "";
  return settle(r, {0, true, exported, false, true});
}

} // namespace

int main(int argc, char** argv) {
  int code = 1;
  try {
    code = run(argc, argv);
  } catch (const std::bad_alloc&) {
    output_discard_all();
    terminal_note("out of memory");
    code = 1;
  } catch (const std::exception& e) {
    output_discard_all();
    terminal_note(std::string("internal error: ") + e.what());
    code = 1;
  }
  terminal_close();
  return code;
}
