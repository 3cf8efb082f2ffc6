// Where the host's printed text goes: the plug-in's Import_IO_printf text
// and the worded toolkit errors.
#pragma once

#include <string>
#include <string_view>

namespace kl {

void host_print(std::string_view text);

// Words a toolkit error: "Error ERR_CODE in function: detail\n", printed
// through host_print.
void report_toolkit_error(int severity, const char* code, const char* function,
                          const std::string& detail);

} // namespace kl
