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

void discard(std::vector<Output>& outputs) {
  Kl_Host_Set_Call_Log(nullptr);
  for (Output& o : outputs)
    output_discard(o.slot);
}

// The existing file a name the plug-in opens stands for (it matches names
// as Windows does), or the name itself.
std::string as_opened(const std::string& name) {
  char found[4096];
  return Kl_Host_Find_File(name.c_str(), found, sizeof found) ? std::string(found) : name;
}

// A write failed: the run ends with 1, the reason on its own line.
int write_failed(std::vector<Output>& outputs, const std::string& message) {
  discard(outputs);
  terminal_note(message);
  return 1;
}

int interrupted(std::vector<Output>& outputs) {
  discard(outputs);
  terminal_note("interrupted");
  return 128 + interrupt_signal();
}

#if LW_EXPORT
bool stop_requested() { return interrupt_signal() != 0; }
#endif

int run(int argc, char** argv) {
  Lwimport_Options o;
  std::string error;
  Export_Request export_request;
  if (!take_export_options(argc, argv, export_request, error))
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
    return run_batch(o, export_request, argv[0]);
  if (export_request.wanted && export_request.folder) {
    // One FILE into a folder: FOLDER/NAME.glb, as in a batch.
    if (o.file.empty())
      return usage_error("-o " + export_request.target + " needs a FILE");
    const std::string folder = export_request.target;
    if (!std::filesystem::is_directory(folder, ec) &&
        !std::filesystem::create_directories(folder, ec) && ec)
      return usage_error("cannot write " + folder + ": " + ec.message());
    export_request.target = export_target(export_request, o.file);
    export_request.folder = false;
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

  const std::string plugin = o.plugin_path.empty() ? default_plugin_path() : o.plugin_path;
  const std::string plugin_dir =
      o.plugin_dir.empty() ? directory_of(plugin) : with_trailing_separator(o.plugin_dir);

  // Outputs are checked and their temporary files made before anything is
  // opened, so a bad place fails at once and nothing of the input is lost.
  std::vector<Output> outputs;
  if (!o.call_log_path.empty())
    outputs.push_back({o.call_log_path});
  if (!o.dump_path.empty())
    outputs.push_back({o.dump_path});
  if (export_request.wanted)
    outputs.push_back({export_request.target});
  // What the run reads, or writes itself: the input as the plug-in opens
  // it, its settings file, and the trace file.
  std::vector<std::string> read;
  {
    std::vector<std::string> paths;
    for (const Output& out : outputs)
      paths.push_back(out.path);
    std::vector<std::string> inputs;
    if (!o.file.empty()) {
      inputs.push_back(o.file);
      if (as_opened(o.file) != o.file)
        inputs.push_back(as_opened(o.file));
    }
    if (!output_check_distinct(inputs, paths, error))
      return usage_error(error);
    // A .gltf's buffer beside it is an output as well.
    if (export_request.wanted && export_has_side_files(export_request.target)) {
      const std::string buffer = export_buffer_path(export_request.target);
      std::vector<std::string> others = paths;
      others.insert(others.end(), inputs.begin(), inputs.end());
      for (const std::string& p : others)
        if (!output_check_distinct({p}, {buffer}, error))
          return usage_error("the buffer " + buffer + " of " + export_request.target + " is " + p);
    }
    read = inputs;
    read.push_back(as_opened(plugin_dir + "imp_lw.ini"));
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
        if (!output_check_distinct({in}, {trace}, error))
          return usage_error("the trace file " + trace + " is the input " + in);
      if (!output_check_not_read(paths, {trace}, error))
        return usage_error(error);
      read.push_back(trace);
    }
    if (!output_check_not_read(paths, read, error))
      return usage_error(error);
  }
  interrupt_install();
  for (Output& out : outputs) {
    const bool side_files = export_request.wanted && out.path == export_request.target &&
                            export_has_side_files(out.path);
    out.slot = side_files ? output_reserve_with_side_files(out.path, error)
                          : output_reserve(out.path, error);
    if (out.slot < 0) {
      discard(outputs);
      return usage_error("cannot write " + error);
    }
  }
  auto slot_of = [&](const std::string& path) {
    for (const Output& out : outputs)
      if (out.path == path)
        return out.slot;
    return Output_Slot(-1);
  };
  std::vector<std::string> output_paths;
  for (const Output& out : outputs)
    output_paths.push_back(out.path);

  // The call log starts before the plug-in is loaded, so every call is in it.
  if (!o.call_log_path.empty() &&
      !Kl_Host_Set_Call_Log(output_temp_path(slot_of(o.call_log_path)))) {
    const std::string why = Kl_Host_Write_Failure();
    return write_failed(outputs, "cannot write the call log " + o.call_log_path + ": " + why);
  }
  // The log is closed before the commit; false when it was not written whole.
  auto close_call_log = [&]() {
    if (o.call_log_path.empty()) {
      Kl_Host_Set_Call_Log(nullptr);
      return true;
    }
    if (Kl_Host_Set_Call_Log(nullptr))
      return true;
    error = "cannot write the call log " + o.call_log_path + ": " + Kl_Host_Write_Failure();
    return false;
  };
  if (o.has_working_dir)
    Kl_Host_Set_Environment("KL_WORKING_DIR", o.working_dir.c_str());
  if (o.has_search_path)
    Kl_Host_Set_Search_Path("KL_SEARCHPATH_DEFAULT", o.search_path.c_str());
  Kl_Host_Set_Error_Reasons(1);

  Plugin_Entry entry = load_plugin(plugin, error);
  if (!entry) {
    discard(outputs);
    return usage_error(error);
  }

  terminal_start();
  Command_List start;
  start.add_null("parent_hWnd");
  start.add_text("initialize", plugin_dir);
  start.send(entry);

  if (o.options_dialog) {
    Command_List c;
    c.add_null("show_options_dialog");
    std::printf("%d\n", static_cast<int>(c.send(entry)));
  }
  if (o.about_dialog) {
    Command_List c;
    c.add_null("show_about_dialog");
    std::printf("%d\n", static_cast<int>(c.send(entry)));
  }
  if (o.file.empty() || o.probe) {
    int32_t value = 0;
    if (o.probe) {
      Command_List c;
      c.add_text("validate_header", o.file);
      value = c.send(entry);
      std::printf("%d\n", static_cast<int>(value));
    }
    terminal_finish();
    std::fflush(stdout);
    if (!close_call_log())
      return write_failed(outputs, error);
    for (const Output& out : outputs)
      if (!output_commit(out.slot, error))
        return write_failed(outputs, "cannot write " + error);
    // Scripts test the exit status: 0 only for a LightWave file.
    return !o.probe || value == 1 ? 0 : 1;
  }

  Command_List run;
  run.add_null("execute_geometry_converter");
  run.add_text("filename", o.file);
  const std::string content = o.has_content_dir ? o.content_dir : content_dir_of(o.file);
  if (!content.empty())
    run.add_text("newtek_root_directory", content);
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
  const int32_t result = run.send(entry);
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
  if (interrupt_signal())
    return interrupted(outputs);
  if (result != 0 && Kl_Host_Stop_Answered()) {
    discard(outputs);
    terminal_note("stopped");
    return 1;
  }
  // A failed import writes nothing: every earlier output stays as it was.
  if (result != 0) {
    discard(outputs);
    if (export_request.wanted)
      terminal_note(export_request.target + " is not written: the import failed");
  }

  if (result == 0) {
    // No output may replace a file the run read: the scene's objects and
    // images as they were opened.
    for (const std::string& path : object_files_opened())
      read.push_back(as_opened(path));
    for (int32_t i = 0; i < Kl_Host_Files_Read_Count(); ++i)
      read.push_back(Kl_Host_File_Read(i));
    if (!output_check_not_read(output_paths, read, error)) {
      discard(outputs);
      return usage_error(error);
    }
    if (!o.dump_path.empty()) {
      const Output_Slot slot = slot_of(o.dump_path);
      if (Kl_Host_Write_Dump(output_temp_path(slot)) == 0) {
        if (interrupt_signal())
          return interrupted(outputs);
        return write_failed(outputs, "cannot write the dump " + o.dump_path + ": " +
                                         Kl_Host_Write_Failure());
      }
    }
    if (export_request.wanted) {
      const Output_Slot slot = slot_of(export_request.target);
      Export_Outcome done;
#if LW_EXPORT
      done.stop = stop_requested;
#endif
      done.progress = terminal_export_progress;
      run_export(export_request, output_temp_path(slot), o.file, content, o.search_path, done);
      if (done.stopped || interrupt_signal())
        return interrupted(outputs);
      if (!done.ok)
        return write_failed(outputs, "the export failed: " + done.error);
      // Its side files land beside the target: none may be a file read or
      // another output.
      read.insert(read.end(), done.images_read.begin(), done.images_read.end());
      const std::vector<std::string> side_files = output_side_files(slot);
      if (!output_check_not_read(side_files, read, error)) {
        discard(outputs);
        return usage_error(error);
      }
      for (const std::string& side : side_files)
        for (const std::string& other : output_paths)
          if (other != export_request.target && !output_check_distinct({other}, {side}, error)) {
            discard(outputs);
            return usage_error("the file " + side + " of " + export_request.target + " is " +
                               other);
          }
    }
    // Ctrl-C while the dump or the export was written stops it as it stops the import.
    if (interrupt_signal())
      return interrupted(outputs);
    if (!close_call_log())
      return write_failed(outputs, error);
    for (const Output& out : outputs)
      if (!output_commit(out.slot, error))
        return write_failed(outputs, "cannot write " + error);
    if (export_request.wanted)
      terminal_note("exported " + export_request.target);
  }

  const int missing = terminal_missing_objects();
  if (missing > 0)
    terminal_note(
        plural(missing, "object file of the scene was", "object files of the scene were") +
        " not found; " +
        (content.empty() ? std::string("no content directory was given")
                         : "the content directory was " + content) +
        " (give one with --content-dir DIR)");
  const std::string reported = reported_line();
  if (!reported.empty())
    terminal_note(reported);
  if (result != 0)
    return 1;
  return o.strict && !reported.empty() ? 3 : 0;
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
