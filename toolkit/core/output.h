// Where the host's printed text goes: the plug-in's Import_IO_printf text
// and the worded toolkit errors.
#pragma once

#include <string>
#include <string_view>

namespace kl {

void host_print(std::string_view text);

// A reported message is shown whole on its own line: the run's callback
// prints it between report_shown_begin and report_shown_end (a fatal one
// leaves through longjmp and never reaches the end).  When its text leaves
// the line open, the next text printed starts on a new line unless it
// starts with a line end itself.
void report_shown_begin();
void report_shown_end();
// Forgets an open line of a report (a new run, a reset host).
void report_shown_reset();

// Words a toolkit error: "Error ERR_CODE in function: detail\n", printed
// through host_print.
void report_toolkit_error(int severity, const char* code, const char* function,
                          const std::string& detail);

} // namespace kl
