// The call log: one line per call a plug-in makes into the host, in call
// order, "Name(arg, arg, ...)".
#pragma once

#include "host/kv_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kl {

// Opening (or a null path) first closes the log before, with the result of
// call_log_close.
bool call_log_open(const char* path);
// False when any write, flush or close of the log failed.
bool call_log_close();
// The system's reason for the log's first failure, empty when none.
const std::string& call_log_failure();
bool call_log_enabled();
void call_log_write(const std::string& line);

// Pieces of a line.
std::string log_string(const char* s); // "text" with JSON escapes, or null
std::string log_float(double f);       // %.9g
std::string log_token(Kv_Token t);     // the token's word

// Builds the line of a call with fixed arguments.
class LogLine {
public:
  explicit LogLine(const char* function) : line_(function) { line_ += '('; }
  LogLine& raw(const std::string& text);
  LogLine& str(const char* s) { return raw(log_string(s)); }
  LogLine& tok(Kv_Token t) { return raw(log_token(t)); }
  LogLine& num(int64_t i) { return raw(std::to_string(i)); }
  LogLine& flt(double f) { return raw(log_float(f)); }
  LogLine& floats(const float* v, int n);
  LogLine& out() { return raw("out"); }
  LogLine& ptr(const void* p) { return raw(p ? "ptr" : "null"); }
  void write();

private:
  std::string line_;
  bool first_ = true;
};

} // namespace kl
