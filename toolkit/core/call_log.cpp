#include "toolkit/core/call_log.h"

#include "toolkit/core/checked_file.h"
#include "toolkit/core/tokens.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace kl {
namespace {
Checked_File g_log;
std::string g_failure;
} // namespace

bool call_log_open(const char* path) {
  const bool whole = call_log_close();
  if (!path)
    return whole;
  g_failure.clear();
  if (g_log.open(path))
    return true;
  g_failure = g_log.reason();
  return false;
}

bool call_log_close() {
  if (!g_log.is_open())
    return g_failure.empty();
  if (!g_log.close())
    g_failure = g_log.reason();
  return g_failure.empty();
}

const std::string& call_log_failure() { return g_failure; }

bool call_log_enabled() { return g_log.is_open(); }

void call_log_write(const std::string& line) {
  if (!g_log.is_open())
    return;
  // Each line reaches the system at once, so a crash keeps the log so far.
  if (!(g_log.write(line) && g_log.write("\n") && g_log.flush()) && g_failure.empty())
    g_failure = g_log.reason();
}

std::string log_string(const char* s) {
  if (!s)
    return "null";
  // Plug-ins may hand over any bytes; invalid UTF-8 is replaced, not thrown.
  return nlohmann::json(std::string(s))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string log_float(double f) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", f);
  return buf;
}

std::string log_token(Kv_Token t) {
  std::string_view w = word_of(t);
  if (w.empty())
    return "<token " + std::to_string(t.id) + ">";
  return std::string(w);
}

LogLine& LogLine::raw(const std::string& text) {
  if (!first_)
    line_ += ", ";
  first_ = false;
  line_ += text;
  return *this;
}

LogLine& LogLine::floats(const float* v, int n) {
  if (!v)
    return raw("null");
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    if (i)
      s += ", ";
    s += log_float(v[i]);
  }
  s += ']';
  return raw(s);
}

void LogLine::write() {
  if (!call_log_enabled())
    return;
  call_log_write(line_ + ')');
}

} // namespace kl
