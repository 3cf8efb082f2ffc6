#include "toolkit/core/call_log.h"

#include "toolkit/core/tokens.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace kl {
namespace {
FILE* g_log = nullptr;
} // namespace

bool call_log_open(const char* path) {
  call_log_close();
  if (!path)
    return true;
  g_log = std::fopen(path, "w");
  return g_log != nullptr;
}

void call_log_close() {
  if (g_log)
    std::fclose(g_log);
  g_log = nullptr;
}

bool call_log_enabled() { return g_log != nullptr; }

void call_log_write(const std::string& line) {
  if (!g_log)
    return;
  std::fputs(line.c_str(), g_log);
  std::fputc('\n', g_log);
  std::fflush(g_log);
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
