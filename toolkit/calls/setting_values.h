// Value checks and JSON forms shared by the light, camera and scene
// environment calls.
#pragma once

#include "toolkit/core/arg_cursor.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kl {

// Fails the list at the argument just read when one of its n floats is
// infinite or not a number, so no undefined value is stored.
inline bool finite_values(ArgCursor& c, const float* v, int32_t n, const char* what) {
  if (!c.ok())
    return false;
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) {
      c.fail_at(c.position() - 1, std::string(what) + " is not a finite number");
      return false;
    }
  return true;
}

// Reads a pointer to n finite floats.
inline bool finite_floats(ArgCursor& c, const float** out, int32_t n, const char* what) {
  return c.floats_in(out, n) && finite_values(c, *out, n, what);
}

// Reads one finite float, given by value or by address.
inline bool finite_number(ArgCursor& c, float* out, const char* what) {
  return c.number(out) && finite_values(c, out, 1, what);
}

// A float as the shortest decimal that reads back as the same float, as the
// dump writes floats.
inline nlohmann::json float_json(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return std::strtod(buf, nullptr);
}

inline nlohmann::json floats_json(const float* v, int32_t n) {
  nlohmann::json a = nlohmann::json::array();
  for (int32_t i = 0; i < n; ++i)
    a.push_back(float_json(v[i]));
  return a;
}

} // namespace kl
