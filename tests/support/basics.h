// The two helpers nearly every test uses: a text sink that collects what
// the host prints, and the token of a word.
#pragma once

#include "host/kv_toolkit.h"

#include <string>
#include <string_view>
#include <vector>

// For Kl_Host_Set_Text_Sink: appends each text to the std::string at user.
inline void capture(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

inline Kv_Token tok(const char* word) { return Kv_Inquire_Token(word); }

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
// The lines that begin with prefix, in their order.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        std::string_view prefix);
// The call-log lines that begin with prefix, of any run record that keeps
// its call log as `calls` (an object read, a surface parse, a harness run).
template <typename Run>
std::vector<std::string> calls_starting(const Run& run, std::string_view prefix) {
  return lines_starting(run.calls, prefix);
}
